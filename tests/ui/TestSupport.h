// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <utility>

namespace zel::test {

// Runs the event loop until pred() holds or the deadline passes; returns pred().
inline bool waitUntil(const std::function<bool()> &pred, int milliseconds = 15000)
{
    QDeadlineTimer deadline(milliseconds);
    // Sleeps until the next event instead of spinning (the timer wakes it at least every 10 ms):
    // a spinning test takes the processor from the engine's own threads and processes, which a
    // busy machine then starves for many seconds.
    QTimer wake;
    wake.start(10);
    while (!pred()) {
        if (deadline.hasExpired())
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs f from the event loop once the caller has entered one (a modal dialog's, say). A real
// timer, not a zero one: newer Qt delivers zero timers as posted events, and a wait nested in a
// posted event's handler holds the engine's own queued work back until the handler returns
// (a dialog's page then never starts loading).
inline void runSoon(std::function<void()> f)
{
    QTimer::singleShot(1, std::move(f));
}

// Runs what the program has queued until now (queued calls, zero timers) and then the
// deletions they asked for: a close posted by the program has happened when this returns.
// Waits for that event instead of for a span of time.
inline void settle()
{
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    waitUntil([&] { return reached; });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A tiny HTTP/1.0 server on 127.0.0.1 for the tests: fixed pages by path, every request
// recorded (path and User-Agent header).
class TestServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray path;
        QByteArray userAgent;
    };

    TestServer();
    ~TestServer() override;
    // Serves body (text/html) at path ("/a.html").
    void page(const QByteArray &path, const QByteArray &body, int status = 200);
    // Requests of path are recorded and left without an answer while the server lives.
    void holdAnswers(const QByteArray &path) { m_held.insert(path); }
    QUrl url(const QString &path) const;
    QString base() const; // "http://127.0.0.1:<port>"
    QList<Request> requests() const { return m_requests; }
    bool wasRequested(const QByteArray &path) const;
    void clearRequests() { m_requests.clear(); }

private:
    void serve(class QTcpSocket *socket);

    QTcpServer m_server;
    struct Page {
        QByteArray body;
        int status = 200;
    };
    QHash<QByteArray, Page> m_pages;
    QSet<QByteArray> m_held;
    QList<Request> m_requests;
    QHash<class QTcpSocket *, QByteArray> m_buffers;
};

} // namespace zel::test

#include <QPointer>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zel {
class CZELConfiguration;
class CHistoryLog;
class ClientApp;
class CMainFrame;
class CZELCEFView;
class FrameRegistry;
struct SessionState;
} // namespace zel
class QWebEnginePage;

namespace zel::test {

// One browser session for a test: a configuration read from an INI text (every key not in it
// has its default) in a temporary folder without registry overlay, an off-the-record engine
// profile, and the frames the test opens. Everything is torn down in the program's order.
class Session {
public:
    using Files = std::vector<std::pair<QString, QByteArray>>;
    // files are written into the session folder before the INI is read.
    explicit Session(const std::string &iniText = {}, const Files &files = {});
    ~Session();

    CZELConfiguration &config() { return *m_config; }
    SessionState &state() { return *m_state; }
    FrameRegistry &frames() { return *m_frames; }
    ClientApp &engine() { return *m_engine; }
    QString dir() const { return m_dir.path(); }
    // Writes a file into the session folder; returns its path.
    std::string writeFile(const QString &name, const QByteArray &contents) const;
    QByteArray readFile(const QString &name) const;

    // A main frame (not shown) whose first tab has no page yet.
    CMainFrame *openFrame();
    // Opens url in the frame's first tab and waits until that main-frame load has ended.
    bool load(CZELCEFView *view, const QUrl &url);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<CZELConfiguration> m_config;
    std::unique_ptr<CHistoryLog> m_history;
    std::unique_ptr<SessionState> m_state;
    std::unique_ptr<FrameRegistry> m_frames;
    std::unique_ptr<ClientApp> m_engine;
};

// Runs a script in the page's main world and waits for its result, as text.
std::string evaluate(QWebEnginePage *page, const QString &script);
std::string evaluate(CZELCEFView *view, const QString &script);

} // namespace zel::test
