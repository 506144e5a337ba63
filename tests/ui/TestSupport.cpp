// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include <QSet>
#include <QTcpSocket>

#include <utility>

namespace zel::test {

// The destructor of a test's TestServer must run before the QApplication goes; every socket it
// hands out is wired here so that it cleans up after itself and feeds serve() as bytes arrive.
TestServer::TestServer()
{
    // Port 0 lets the system pick a free port; base() reads it back with serverPort(), so test
    // processes running side by side never share a fixed port.
    m_server.listen(QHostAddress::LocalHost, 0);
    // One newConnection signal can stand for several waiting sockets, so the loop drains
    // nextPendingConnection() until it returns null.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // A socket deletes itself once the peer or serve()'s disconnectFromHost closes it, and
            // its destroyed signal then drops its entry from m_buffers, so the hash never keeps a
            // pointer to a freed socket.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(
                socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

TestServer::~TestServer()
{
    // Connections still open go first, while the buffers their end removes itself from exist.
    QSet<QTcpSocket *> sockets;
    // Both searches go into one set so that a socket found by both is deleted once.
    for (QTcpSocket *socket : findChildren<QTcpSocket *>())
        sockets.insert(socket);
    for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
        sockets.insert(socket);
    for (QTcpSocket *socket : std::as_const(sockets)) {
        // Cutting the connections to this first means the delete runs neither the destroyed lambda
        // nor a readyRead lambda against members that are already being destroyed.
        socket->disconnect(this);
        delete socket;
    }
}

void TestServer::page(const QByteArray &path, const QByteArray &body, int status)
{
    // insert replaces a page already registered at the same path, so a test can change a body or
    // status between loads.
    m_pages.insert(path, Page { body, status });
}

QString TestServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

QUrl TestServer::url(const QString &path) const
{
    return QUrl(base() + path);
}

// Request.path keeps the query string, so "/a.html" does not match a recorded "/a.html?x=1".
bool TestServer::wasRequested(const QByteArray &path) const
{
    for (const Request &r : m_requests)
        if (r.path == path)
            return true;
    return false;
}

void TestServer::serve(QTcpSocket *socket)
{
    // A request may arrive in several pieces, so bytes pile up per socket across readyRead
    // signals; operator[] creates an empty buffer for a new socket.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Nothing is answered until the blank line that ends the headers has arrived; any request body
    // is never read.
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // The buffer is cleared here because the reply below closes the connection, so a connection
    // carries one request only.
    buffer.clear();
    // "GET /a.html?x=1 HTTP/1.1" splits into method, target and version; value(1) gives
    // "/a.html?x=1", or an empty path when the line has no second part.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    Request request;
    request.path = first.value(1);
    // Header names are matched in any case; 11 is the length of "user-agent:", and the last such
    // header wins.
    for (const QByteArray &line : lines)
        if (line.toLower().startsWith("user-agent:"))
            request.userAgent = line.mid(11).trimmed();
    // The request is recorded before the hold and page lookup, so held and unknown paths also show
    // up in requests().
    m_requests.append(request);

    // The query string is cut off for the lookup: "/a.html?x=1" looks up "/a.html".
    const QByteArray path = request.path.left(
        request.path.indexOf('?') < 0 ? request.path.size() : request.path.indexOf('?'));
    // A held request gets no reply and its socket stays open, so the client's load stays pending.
    if (m_held.contains(path))
        return;
    const auto it = m_pages.constFind(path);
    QByteArray body
        = it != m_pages.constEnd() ? it->body : QByteArray("<html><title>404</title></html>");
    const int status = it != m_pages.constEnd() ? it->status : 404;
    // Content-Length and Connection: close tell the client where the body ends; the reason phrase
    // is a fixed word.
    QByteArray response = "HTTP/1.0 " + QByteArray::number(status)
        + " X\r\n"
          "Content-Type: text/html; charset=utf-8\r\n"
          "Content-Length: "
        + QByteArray::number(body.size())
        + "\r\n"
          "Connection: close\r\n\r\n"
        + body;
    socket->write(response);
    // The connection is closed after the reply, so each connection serves exactly one request.
    socket->disconnectFromHost();
}

} // namespace zel::test

#include "access/HistoryLog.h"
#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "frame/CMainFrame.h"
#include "frame/FrameRegistry.h"
#include "platform/Environment.h"

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QWebEnginePage>

namespace zel::test {

// Order matters: the listed files exist before ReadINI, so INI keys that name them find them, and
// ZEL.ini is written after them, so iniText wins over a file of that name.
Session::Session(const std::string &iniText, const Files &files)
{
    for (const auto &[name, contents] : files)
        writeFile(name, contents);
    // The trailing slash lets file names be appended directly below.
    const std::string folder = m_dir.path().toStdString() + "/";
    ConfigEnvironment environment;
    environment.environment = platform::processEnvironment();
    environment.fileExists
        = [](const std::string &path) { return QFile::exists(QString::fromStdString(path)); };
    environment.programFolder = folder;
    // Warnings from reading the configuration are dropped.
    environment.warning = [](const std::string &) {};
    m_config = std::make_unique<CZELConfiguration>(std::move(environment));
    writeFile("ZEL.ini", QByteArray::fromStdString(iniText));
    // These paths are set after construction but before ReadINI, which reads the file at IniPath.
    m_config->AppFolder = folder;
    m_config->AppPath = folder + "zel";
    m_config->IniPath = folder + "ZEL.ini";
    m_config->ReadINI();
    // Nothing of a test session reaches the disk.
    m_config->Browser.UseRAMCache = true;
    // Lists load after ReadINI because their file names come from the INI; the same store is then
    // shared with the session state.
    m_config->LoadFilterLists();
    m_history = std::make_unique<CHistoryLog>(*m_config);
    m_state = std::make_unique<SessionState>();
    m_state->FilterLists = m_config->FilterLists;
    m_frames = std::make_unique<FrameRegistry>();
    // The engine comes last because it holds references to the configuration, state and history
    // log made above.
    m_engine = std::make_unique<ClientApp>(*m_config, *m_state, m_history.get());
    m_engine->start();
}

Session::~Session()
{
    // Frames go before the engine shuts down; the members then die in reverse order of
    // declaration, the temporary folder last.
    m_frames->destroyAll();
    m_engine->shutdown();
}

std::string Session::writeFile(const QString &name, const QByteArray &contents) const
{
    QFile file(m_dir.filePath(name));
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(contents);
    // The path is returned even when the file could not be opened.
    return file.fileName().toStdString();
}

QByteArray Session::readFile(const QString &name) const
{
    QFile file(m_dir.filePath(name));
    // A missing or unreadable file reads as an empty array, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CMainFrame *Session::openFrame()
{
    // The frame gets the engine and the frame registry; Session keeps no pointer to it.
    return new CMainFrame(*m_engine, *m_frames);
}

bool Session::load(CZELCEFView *view, const QUrl &url)
{
    // The spy is attached before the navigation starts, so a load that ends at once is still
    // counted.
    QSignalSpy ended(view, &CZELCEFView::mainFrameLoadEnded);
    // A view without a browser yet needs OpenBrowser for its first page; later loads use Navigate.
    if (view->hasBrowser())
        view->Navigate(url.toString().toStdString());
    else
        view->OpenBrowser(url.toString());
    // False when no main-frame load has ended within waitUntil's default of 15 seconds.
    return waitUntil([&] { return ended.count() > 0; });
}

std::string evaluate(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    bool done = false;
    // The callback runs later from the event loop; waitUntil keeps processing events until it has
    // set done.
    page->runJavaScript(script, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    waitUntil([&] { return done; });
    // A result that never arrived leaves the QVariant empty, which gives an empty string.
    return result.toString().toStdString();
}

std::string evaluate(CZELCEFView *view, const QString &script)
{
    return evaluate(view->page(), script);
}

} // namespace zel::test
