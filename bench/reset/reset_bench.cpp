// SPDX-License-Identifier: GPL-3.0-or-later
// One side of the clean-terminal benchmark (bench/reset/run.sh). The script starts both sides
// and has them take turns, one cycle at a time, by writing "cycle" lines on their stdin; both
// keep running their event loops in between, so the engine's own work (deleting a retired
// profile, ending a renderer) goes on as it would in the program.
//
//   reset_bench zel INI STORE_ADDRESS
//       The program's session as runBrowser builds it (configuration from INI, ClientApp,
//       FrameRegistry, the main window on the home page). A cycle: the tab loads STORE_ADDRESS,
//       a page that leaves every kind of state behind and then titles itself "stored" (or
//       "failed ..."); then the home action runs. Measured: from the start of the home action
//       to the main-frame load end of the new home tab.
//   reset_bench minimal HOME_ADDRESS [STORE_ADDRESS]
//       The least a Qt WebEngine program does to start over: one shown view; a cycle gives it a
//       new off-the-record profile with a new page, deletes the previous page and profile and
//       loads HOME_ADDRESS. Measured: from the start of the cycle to the page's loadFinished.
//       With STORE_ADDRESS, each cycle first has the page store its state there, as in the
//       session (not measured), to tell the engine's own memory for stored state from ours.
//
// Writes on stdout "ready" once the first page has loaded, "cycle MS" after each cycle (the
// measured time in milliseconds, fractional), or "error TEXT" before it ends with status 1.
// The end of stdin ends the program.
#include "access/HistoryLog.h"
#include "app/Startup.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/EngineProcess.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "platform/Paths.h"
#include "tabs/CZELView.h"
#include "ui/GoHome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Longest a cycle (or the first page) may take before the benchmark gives up.
constexpr int kCycleTimeoutMs = 120000;

void say(const std::string &line)
{
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void fail(const QString &why)
{
    say("error " + why.toStdString());
    std::_Exit(1);
}

// Calls cycle() for every "cycle" line on stdin, one at a time: the next line is read only once
// the cycle has called done(). The end of stdin quits the application.
class CommandReader {
public:
    explicit CommandReader(std::function<void()> cycle)
        : m_notifier(STDIN_FILENO, QSocketNotifier::Read)
        , m_cycle(std::move(cycle))
    {
        m_watchdog.setSingleShot(true);
        QObject::connect(&m_watchdog, &QTimer::timeout, [] { fail("the cycle did not end"); });
        QObject::connect(&m_notifier, &QSocketNotifier::activated, [this] { readInput(); });
        m_notifier.setEnabled(false);
    }

    void start()
    {
        say("ready");
        m_notifier.setEnabled(true);
    }

    void done(double milliseconds)
    {
        m_watchdog.stop();
        char line[64];
        std::snprintf(line, sizeof line, "cycle %.3f", milliseconds);
        say(line);
        if (!runBufferedLine())
            m_notifier.setEnabled(true);
    }

private:
    void readInput()
    {
        char chunk[256];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            m_notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_buffer.append(chunk, static_cast<size_t>(got));
        if (runBufferedLine())
            m_notifier.setEnabled(false);
    }

    // Starts the cycle of the first whole line in the buffer; false when there is none.
    bool runBufferedLine()
    {
        const size_t end = m_buffer.find('\n');
        if (end == std::string::npos)
            return false;
        const std::string line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        if (line != "cycle")
            fail(QStringLiteral("unknown command: %1").arg(QString::fromStdString(line)));
        m_watchdog.start(kCycleTimeoutMs);
        m_cycle();
        return true;
    }

    QSocketNotifier m_notifier;
    QTimer m_watchdog;
    std::string m_buffer;
    std::function<void()> m_cycle;
};

double elapsedMs(const QElapsedTimer &timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

int runSession(int argc, char **argv)
{
    zel::prepareEngineProcess(argc, argv);
    if (argc != 4)
        fail("usage: reset_bench zel INI STORE_ADDRESS");
    const QUrl store(QString::fromLocal8Bit(argv[3]));

    zel::CZELConfiguration config;
    zel::StartupState state;
    if (!zel::prepareSession(
            config, state, zel::platform::appPath(), { std::string("-ini=") + argv[2] }))
        fail("the configuration was refused");
    if (!config.Security.ClearCacheOnClose)
        fail("the configuration must set [Security] ClearCacheOnClose");

    zel::applySandboxRule();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZEL"));
    QApplication::setQuitOnLastWindowClosed(false);
    zel::ClientApp::checkEngineVersionRecord(config);
    config.LoadFilterLists();

    const zel::CZELConfiguration &settings = config;
    zel::SessionState session;
    session.FilterLists = settings.FilterLists;
    zel::CHistoryLog history(settings);
    zel::ClientApp engine(settings, session, &history);
    if (!engine.start())
        fail("the engine did not start");
    zel::FrameRegistry frames;
    auto *main = new zel::CMainFrame(engine, frames);
    main->applyMainWindowAppearance();

    QElapsedTimer timer;
    CommandReader *reader = nullptr;

    // The home tab of this cycle has loaded: the end of the measured span.
    auto awaitHome = [&] {
        zel::CZELCEFView *home = main->activeView();
        if (!home)
            fail("the home action left no tab");
        QObject::connect(
            home, &zel::CZELCEFView::mainFrameLoadEnded, home,
            [&] { reader->done(elapsedMs(timer)); }, Qt::SingleShotConnection);
    };
    auto reset = [&] {
        timer.start();
        zel::ui::goHomeAction(settings, engine, frames);
        awaitHome();
    };
    CommandReader commands([&] {
        zel::CZELCEFView *view = main->activeView();
        if (!view || !view->page())
            fail("no tab to load the store page in");
        auto *page = view->page();
        auto *stored = new QObject(page);
        QObject::connect(
            page, &QWebEnginePage::titleChanged, stored, [&, stored](const QString &t) {
                if (t == QLatin1String("stored")) {
                    delete stored;
                    // Not inside the engine's callback: the action deletes this page.
                    QTimer::singleShot(0, main, reset);
                } else if (t.startsWith(QLatin1String("failed"))) {
                    fail(QStringLiteral("the store page %1").arg(t));
                }
            });
        view->LoadAddress(store.toString());
    });
    reader = &commands;

    const std::string address = settings.Browser.HomePage;
    if (address.empty())
        fail("the configuration has no home page");
    zel::CZELCEFView *first = main->activeView();
    QObject::connect(
        first, &zel::CZELCEFView::mainFrameLoadEnded, first, [&] { commands.start(); },
        Qt::SingleShotConnection);
    first->OpenBrowser(QString::fromStdString(address));

    app.exec();
    frames.destroyAll();
    engine.shutdown();
    return 0;
}

int runMinimal(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
        fail("usage: reset_bench minimal HOME_ADDRESS [STORE_ADDRESS]");
    const QUrl home(QString::fromLocal8Bit(argv[2]));
    const QUrl store(argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    zel::applySandboxRule();
    QApplication app(argc, argv);

    QWebEngineView view;
    view.resize(1280, 800);
    view.show();
    QWebEngineProfile *profile = nullptr;
    QWebEnginePage *page = nullptr;
    QElapsedTimer timer;
    CommandReader *reader = nullptr;
    bool ready = false;
    bool storing = false;

    // A new profile and page; the previous ones go as a program lets them go: the page first,
    // the profile after it once control is back in the event loop.
    std::function<void()> startOver;
    startOver = [&] {
        timer.start();
        QWebEngineProfile *oldProfile = profile;
        QWebEnginePage *oldPage = page;
        profile = new QWebEngineProfile(); // off the record
        page = new QWebEnginePage(profile);
        view.setPage(page);
        delete oldPage;
        if (oldProfile)
            oldProfile->deleteLater();
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [&](bool ok) {
            if (storing)
                return;
            if (!ok)
                fail("the home page did not load");
            if (!ready) {
                ready = true;
                reader->start();
            } else {
                reader->done(elapsedMs(timer));
            }
        });
        QObject::connect(page, &QWebEnginePage::titleChanged, page, [&](const QString &t) {
            if (!storing)
                return;
            if (t == QLatin1String("stored")) {
                storing = false;
                // Not inside the engine's callback: the page goes.
                QTimer::singleShot(0, &view, startOver);
            } else if (t.startsWith(QLatin1String("failed"))) {
                fail(QStringLiteral("the store page %1").arg(t));
            }
        });
        page->load(home);
    };
    // With a store page, the page stores its state first (not measured), as in the session.
    CommandReader commands([&] {
        if (store.isEmpty()) {
            startOver();
            return;
        }
        storing = true;
        page->load(store);
    });
    reader = &commands;
    startOver();

    app.exec();
    delete page;
    delete profile;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "zel") == 0)
        return runSession(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "minimal") == 0)
        return runMinimal(argc, argv);
    std::fputs("usage: reset_bench zel INI STORE_ADDRESS | reset_bench minimal HOME_ADDRESS "
               "[STORE_ADDRESS]\n",
        stderr);
    return 2;
}
