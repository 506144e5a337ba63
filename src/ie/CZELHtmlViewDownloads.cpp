// SPDX-License-Identifier: GPL-3.0-or-later
// The downloads of an IE tab (its side of the download handler) and the hand-overs of its
// access decision: the external PDF viewer and the download-and-open dialog.
#include "ie/CZELHtmlView.h"

#include "access/FilterList.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/COpenFileDlg.h"
#include "dialogs/ExternalPdfViewer.h"
#include "ie/IeViewHost.h"
#include "platform/Paths.h"
#include "tabs/contract/TabEffects.h"

namespace zel {

DownloadDecision CZELHtmlView::checkDownload(const DownloadRequest &request)
{
    m_access.Engine = BrowserEngine::IE;
    m_access.FrameOrdinal = m_window ? m_window->frameOrdinal() : 0;
    const CFileAccess files = m_session.fileAccess ? m_session.fileAccess(m_session.history)
                                                   : CFileAccess(m_config, m_session.history);
    DownloadDecision decision
        = DecideDownload(accessContext(files), m_access, request, platform::documentsFolder());
    m_access = decision.View;
    runAccessEffectsLater(*this, decision.Effects);
    return decision;
}

void CZELHtmlView::downloadStatusText(const QString &text)
{
    if (m_window)
        m_window->tabStatusText(this, text);
}

void CZELHtmlView::showDownloadInViewer(const QString &address)
{
    if (m_window)
        m_window->showInViewerWindow(address);
}

void CZELHtmlView::loadDownloadInTab(const QString &address)
{
    m_control->Navigate2(QUrl(address));
}

std::string CZELHtmlView::downloadTabAddress() const
{
    const QUrl url = m_control->locationUrl();
    return url.isEmpty() ? std::string("about:blank") : url.toString().toStdString();
}

void CZELHtmlView::closeDownloadTab()
{
    if (m_tabHost)
        m_tabHost->closeHtmlViewTab(this);
}

void CZELHtmlView::showPdfInViewer(const std::string &url)
{
    if (!m_session.state)
        return;
    launchExternalPdfViewer(this, m_config, *m_session.state, m_session.history, url, true);
}

void CZELHtmlView::openFileDialog(const std::string &url)
{
    // On the heap: the tab may go while the dialog is open, and the dialog with it.
    QPointer<COpenFileDlg> dialog = new COpenFileDlg(QString::fromStdString(m_config.CachePath),
        m_session.desktopOpener ? m_session.desktopOpener() : DesktopOpener(), this);
    dialog->DownloadUrl = QString::fromStdString(url);
    dialog->exec();
    delete dialog.data();
}

} // namespace zel
