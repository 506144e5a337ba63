// SPDX-License-Identifier: GPL-3.0-or-later
// Printing an IE tab: the WebBrowser command the print operation chose, carried out on the
// engine of the tab: the print dialog, the default printer, or the preview as a PDF file shown
// in a viewer window.
#include "ie/CZELHtmlView.h"

#include "access/PrintChecks.h"
#include "access/PrintSpool.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/PagePrinting.h"
#include "ie/IeViewHost.h"
#include "rules/LockdownGate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace zel {

bool CZELHtmlView::ExecPrintCommand(const IEPrintCommand &command)
{
    if (command.Command == IEPrintCommand::PrintPreview) {
        if (!m_previewFile.isEmpty())
            return false;
        m_previewFile = QString::fromStdString(PreviewFilePath(m_config));
        // The cache folder does not exist when the profile keeps everything in memory.
        QDir().mkpath(QFileInfo(m_previewFile).absolutePath());
        QWebEnginePage *page = m_control->page();
        connect(page, &QWebEnginePage::pdfPrintingFinished, this, &CZELHtmlView::onPreviewWritten,
            Qt::UniqueConnection);
        page->printToPdf(m_previewFile);
        return true;
    }
    if (m_printJob)
        return false;
    QWebEngineView *browser = m_control->browser();
    if (command.Option == IEPrintCommand::OptionDontPromptUser) {
        m_printJob = printPageOnDefaultPrinter(browser);
        return !m_printJob.isNull();
    }
    m_printJob = printPageWithDialog(
        browser, this, decideFileDialog(m_config, FileDialogKind::PrintToFile).allowed());
    return true;
}

void CZELHtmlView::onPreviewWritten(const QString &filePath, bool success)
{
    if (m_previewFile.isEmpty() || filePath != m_previewFile)
        return;
    m_previewFile.clear();
    if (success && m_window
        && m_window->showInViewerWindow(QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded)))
        return;
    // A window closing for good does not stop to say so.
    if (!m_session.state || m_session.state->CloseReason == 0)
        showOwnedMessageBox(this, "This page is not available for Print Preview",
            QApplication::applicationDisplayName().toStdString());
}

} // namespace zel
