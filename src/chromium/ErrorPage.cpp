// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/ErrorPage.h"

#include "access/LoadError.h"
#include "chromium/ClientHandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace zel {

void registerErrorPageScheme()
{
    // fromRawData wraps the characters of kErrorPageScheme without copying them, and the size is
    // passed explicitly, so the text needs no terminating null.
    const QByteArray name = QByteArray::fromRawData(
        kErrorPageScheme.data(), static_cast<qsizetype>(kErrorPageScheme.size()));
    // An unknown name yields a scheme with an empty name, so this test only returns when the
    // scheme is already registered; calling the function twice does not register it twice.
    if (QWebEngineUrlScheme::schemeByName(name).name() == name)
        return;
    QWebEngineUrlScheme scheme(name);
    // Path syntax: the scheme's addresses carry no host or port.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

ErrorPageSchemeHandler::ErrorPageSchemeHandler(ClientHandler &handler, QObject *parent)
    : QWebEngineUrlSchemeHandler(parent)
    , m_handler(handler)
{
}

void ErrorPageSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    // The last error may name another tab's address: only the program's own load of the page
    // (no initiating content) gets it.
    const bool ours = job->initiator().isEmpty() && job->requestMethod() == "GET"
        && job->requestUrl().toString(QUrl::FullyEncoded).toStdString() == kBuiltInErrorAddress;
    // Requests started by web content, other methods and any other address of the scheme are
    // refused.
    if (!ours) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    // The buffer is a child of the job, so it is deleted with the job.
    auto *body = new QBuffer(job);
    // Per the class rule, the handler forgets its last error once it hands the page over.
    body->setData(QByteArray::fromStdString(m_handler.takeBuiltInErrorPage()));
    body->open(QIODevice::ReadOnly);
    job->reply("text/html", body);
}

} // namespace zel
