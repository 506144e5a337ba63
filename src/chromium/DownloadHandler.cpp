// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/DownloadHandler.h"

#include "chromium/CZELCEFView.h"
#include "chromium/ClientApp.h"
#include "chromium/ClientHandler.h"
#include "config/Configuration.h"
#include "dialogs/ExternalPdfViewer.h"
#include "dialogs/HtmlMessageDialog.h"
#include "dialogs/MessageBoxes.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>

#include <algorithm>
#include <cstdio>

namespace zel {

namespace {

// The engine's report in the record the progress text is made from. The engine reports no
// speed; an unknown total is 0, as the engine's own download items give it.
DownloadProgress progressOf(const QWebEngineDownloadRequest *download)
{
    DownloadProgress progress;
    progress.Valid = true;
    switch (download->state()) {
    case QWebEngineDownloadRequest::DownloadRequested:
        break;
    case QWebEngineDownloadRequest::DownloadInProgress:
        progress.InProgress = true;
        break;
    case QWebEngineDownloadRequest::DownloadCompleted:
        progress.Complete = true;
        break;
    case QWebEngineDownloadRequest::DownloadCancelled:
        progress.Canceled = true;
        break;
    case QWebEngineDownloadRequest::DownloadInterrupted:
        // Ended without its file (the network, the disk): no further report comes, so the
        // status bar must not keep showing it under way.
        progress.Canceled = true;
        break;
    }
    progress.Received = std::max<qint64>(0, download->receivedBytes());
    progress.Total = std::max<qint64>(0, download->totalBytes());
    progress.Percent
        = progress.Total > 0 ? static_cast<int>(progress.Received * 100 / progress.Total) : -1;
    return progress;
}

QString targetOf(const QWebEngineDownloadRequest *download)
{
    return QDir(download->downloadDirectory()).filePath(download->downloadFileName());
}

} // namespace

DownloadHandler::DownloadHandler(ClientApp &app, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_opener(&openWithDesktopHandler)
{
}

void DownloadHandler::watch(QWebEngineProfile *profile)
{
    connect(profile, &QWebEngineProfile::downloadRequested, this,
        &DownloadHandler::onDownloadRequested);
}

DownloadSite *DownloadHandler::siteOf(QWebEnginePage *page)
{
    if (auto *chromium = qobject_cast<CZELCEFPage *>(page))
        return chromium->view();
    for (QObject *owner = page ? page->parent() : nullptr; owner; owner = owner->parent())
        if (auto *site = dynamic_cast<DownloadSite *>(owner))
            return site;
    return nullptr;
}

void DownloadHandler::onDownloadRequested(QWebEngineDownloadRequest *download)
{
    // Only a tab's download is decided; anything else (a page without a tab) never starts.
    DownloadSite *tab = siteOf(download->page());
    const Site site { tab ? tab->downloadWidget() : nullptr, tab };
    if (!site.get()) {
        download->cancel();
        return;
    }
    // The page's own Save has accepted it already, with the file the person chose.
    if (download->state() != QWebEngineDownloadRequest::DownloadRequested) {
        track(download, site, DownloadDisposition::Keep);
        return;
    }

    DownloadRequest request;
    request.Url = download->url().toString(QUrl::FullyEncoded).toStdString();
    request.MimeType = download->mimeType().toStdString();
    request.SuggestedName = download->suggestedFileName().toStdString();
    const DownloadDecision decision = tab->checkDownload(request);

    if (!decision.starts()) {
        download->cancel();
        if (decision.AlertText.empty() && decision.MessageFile.empty())
            return;
        // Not inside the engine's report.
        QTimer::singleShot(0, site.widget.data(), [this, site, decision] {
            if (!decision.AlertText.empty() && site.widget)
                showOwnedMessageBox(
                    site.widget->window(), decision.AlertText, std::string(kDownloadAlertCaption));
            if (site.widget && !decision.MessageFile.empty())
                runHtmlMessageDialog(site.widget, m_app.config(), decision.MessageFile, true, {},
                    false, m_app.dialogSession());
        });
        return;
    }

    const QFileInfo target(QString::fromStdString(decision.TargetPath));
    // A local file is never downloaded onto itself (view.pdf shown again would be emptied and
    // open one more viewer window).
    if (download->url().isLocalFile()
        && QFileInfo(download->url().toLocalFile()).absoluteFilePath()
            == target.absoluteFilePath()) {
        download->cancel();
        return;
    }
    if (decision.Disposition != DownloadDisposition::Keep) {
        // The cache folder may not exist yet (a profile that keeps nothing on disk).
        QDir().mkpath(target.absolutePath());
        // view.pdf is the same file for every such download: the new one replaces it.
        if (decision.Disposition == DownloadDisposition::ShowInViewer)
            QFile::remove(target.absoluteFilePath());
    }
    download->setDownloadDirectory(target.absolutePath());
    download->setDownloadFileName(target.fileName());
    download->accept();
    track(download, site, decision.Disposition);
}

void DownloadHandler::track(
    QWebEngineDownloadRequest *download, const Site &site, DownloadDisposition disposition)
{
    auto update = [this, download, site] { report(download, site); };
    connect(download, &QWebEngineDownloadRequest::receivedBytesChanged, this, update);
    connect(download, &QWebEngineDownloadRequest::totalBytesChanged, this, update);
    connect(download, &QWebEngineDownloadRequest::stateChanged, this,
        [this, download, site, disposition](QWebEngineDownloadRequest::DownloadState state) {
            report(download, site);
            if (state != QWebEngineDownloadRequest::DownloadCompleted)
                return;
            const QString path = targetOf(download);
            // What follows may open windows and dialogs: not inside the engine's report.
            QTimer::singleShot(
                0, this, [this, path, site, disposition] { complete(path, site, disposition); });
        });
    report(download, site);
}

void DownloadHandler::report(QWebEngineDownloadRequest *download, const Site &site)
{
    if (DownloadSite *tab = site.get())
        tab->downloadStatusText(QString::fromStdString(DownloadProgressText(progressOf(download))));
}

void DownloadHandler::complete(
    const QString &path, const Site &site, DownloadDisposition disposition)
{
    DownloadSite *const tab = site.get();
    const std::string mainFrameUrl = tab ? tab->downloadTabAddress() : std::string();
    const DownloadCompletion completion
        = DecideDownloadCompletion(m_app.config(), disposition, path.toStdString(), mainFrameUrl);
    const QString fileAddress = QUrl::fromLocalFile(path).toString();
    switch (completion.What) {
    case DownloadCompletion::Action::None:
        break;
    case DownloadCompletion::Action::ShowInViewer:
        if (DownloadSite *tab = site.get())
            tab->showDownloadInViewer(fileAddress);
        break;
    case DownloadCompletion::Action::LoadInTab:
        if (DownloadSite *tab = site.get())
            tab->loadDownloadInTab(fileAddress);
        break;
    case DownloadCompletion::Action::Open:
        if (completion.TryPdfViewer
            && launchExternalPdfViewer(site.widget, m_app.config(), m_app.session(),
                   m_app.historyLog(), path.toStdString(), false)
                == PdfViewerLaunch::Started)
            break;
        if (!m_opener(path))
            std::fprintf(stderr, "ZEL: no program opens %s\n", path.toLocal8Bit().constData());
        if (completion.CloseBlankTab)
            if (DownloadSite *tab = site.get())
                tab->closeDownloadTab();
        break;
    }
}

} // namespace zel
