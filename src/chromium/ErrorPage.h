// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWebEngineUrlSchemeHandler>

namespace zel {

class ClientHandler;

// The program's own error scheme (kErrorPageScheme): must be known to the engine before the
// QApplication exists. Web content may neither link to nor embed its addresses (it is a local
// scheme, as file: is); only the program loads it.
void registerErrorPageScheme();

// Serves the built-in error page for the last load error of the ClientHandler, which forgets
// that error once the page has been produced. Requests that web content started, and any
// address but kBuiltInErrorAddress, are refused.
class ErrorPageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    ErrorPageSchemeHandler(ClientHandler &handler, QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    ClientHandler &m_handler;
};

} // namespace zel
