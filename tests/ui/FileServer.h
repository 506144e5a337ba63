// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A local server for the download tests of both engines' tabs.

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

namespace zel::test {

// Serves files as downloads (Content-Disposition: attachment) with their MIME type; a slow
// file goes out in chunks of 64 KB every 20 ms, so that a download takes a while and reports
// its progress several times.
class FileServer : public QObject {
public:
    // One servable file: mime fills Content-Type, body is sent whole with its length in
    // Content-Length, slow switches to the timed chunks, and attachment adds the
    // Content-Disposition header.
    struct File {
        QByteArray mime;
        QByteArray body;
        bool slow = false;
        bool attachment = true;
    };

    FileServer()
    {
        // Port 0 lets the system choose a free port; url() reads the chosen one back through
        // serverPort().
        m_server.listen(QHostAddress::LocalHost, 0);
        // Every pending socket is taken in the loop, since one newConnection signal can stand for
        // several connections.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        });
    }
    // Registers or replaces the file under its exact request path; the path must start with "/",
    // since url() appends it straight after the port.
    void file(const QByteArray &path, File file) { m_files.insert(path, std::move(file)); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    // Counts every request for the path, 404 answers included; a path never asked for gives 0.
    int requests(const QByteArray &path) const { return m_requests.value(path); }
    // Connections that went before their file had been sent whole.
    int dropped() const { return m_dropped; }

private:
    void serve(QTcpSocket *socket)
    {
        // A request may arrive over several reads, so its bytes build up per socket until the
        // blank line that ends the headers has come.
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        // The path is the second space-separated word of the request line: "GET /a.bin HTTP/1.1"
        // gives "/a.bin", and a query string stays part of it.
        const QByteArray path = buffer.split(' ').value(1);
        m_buffers.remove(socket);
        ++m_requests[path];
        if (!m_files.contains(path)) {
            socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        const File &file = m_files[path];
        QByteArray head = "HTTP/1.0 200 OK\r\nContent-Type: " + file.mime
            + "\r\nContent-Length: " + QByteArray::number(file.body.size()) + "\r\n";
        if (file.attachment)
            head += "Content-Disposition: attachment\r\n";
        socket->write(head + "\r\n");
        if (!file.slow) {
            socket->write(file.body);
            socket->disconnectFromHost();
            return;
        }
        // The timer is the socket's child, so it goes when the socket is destroyed.
        auto *timer = new QTimer(socket);
        // The lambda's captures are const inside it, so the sent offset lives in a shared counter
        // that every tick can advance.
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = file.body;
        connect(timer, &QTimer::timeout, socket, [this, socket, timer, sent, body] {
            // A client that closed before the end is counted once in m_dropped, and the timer
            // stops so it is not counted again.
            if (socket->state() != QAbstractSocket::ConnectedState) {
                ++m_dropped;
                timer->stop();
                return;
            }
            // For a 150000-byte body the ticks send 65536, 65536, then the 18928 that mid()
            // leaves, about 60 ms in all.
            socket->write(body.mid(*sent, 65536));
            *sent += 65536;
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        timer->start(20);
    }

    QTcpServer m_server;
    QHash<QByteArray, File> m_files;
    QHash<QByteArray, int> m_requests;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    int m_dropped = 0;
};

// Fills with a repeating 'a' to 'z' pattern so the body is not all zeros; bigBody(28) ends in
// "ab".
inline QByteArray bigBody(int bytes)
{
    QByteArray body(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        body[i] = static_cast<char>('a' + i % 26);
    return body;
}

} // namespace zel::test
