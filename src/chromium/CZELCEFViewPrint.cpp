// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a Chromium tab: the engine's print through the print dialog, and the print preview
// rendered to a PDF file and shown in a viewer window.
#include "chromium/CZELCEFView.h"

#include "access/FilterList.h"
#include "access/PrintChecks.h"
#include "access/PrintSpool.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/MessageBoxes.h"
#include "dialogs/PagePrinting.h"
#include "rules/LockdownGate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebEngineView>

namespace zel {

void CZELCEFView::connectPrinting()
{
    connect(m_browser, &QWebEngineView::printRequested, this, [this] { onPrintRequested(true); });
    connect(m_page, &QWebEnginePage::pdfPrintingFinished, this, &CZELCEFView::onPreviewWritten);
}

void CZELCEFView::onPrintRequested(bool byScript)
{
    if (byScript) {
        // The rule of the page on show, not of one still loading.
        const QString &rule = m_pendingPrintRule ? m_shownPrintScript : m_printScript;
        if (!rule.isEmpty())
            return;
    } else {
        const CFileAccess files = m_handler.app().fileAccess(nullptr);
        AccessContext quiet = accessContext(files);
        quiet.History = nullptr;
        if (!PrinterListAllows(quiet, m_currentAddress))
            return;
    }
    PrintPage();
}

bool CZELCEFView::PrintPage()
{
    if (!m_browser || m_printJob)
        return false;
    m_printJob = printPageWithDialog(m_browser, this,
        decideFileDialog(m_handler.config(), FileDialogKind::PrintToFile).allowed());
    return true;
}

bool CZELCEFView::PrintPreview()
{
    if (!m_page)
        return false;
    const CZELConfiguration &config = m_handler.config();
    m_previewFile = QString::fromStdString(PreviewFilePath(config));
    // The cache folder does not exist when the profile keeps everything in memory.
    QDir().mkpath(QFileInfo(m_previewFile).absolutePath());
    m_page->printToPdf(m_previewFile);
    return true;
}

void CZELCEFView::onPreviewWritten(const QString &filePath, bool success)
{
    if (m_previewFile.isEmpty() || filePath != m_previewFile)
        return;
    m_previewFile.clear();
    if (success) {
        OpenViewerWindow(QUrl::fromLocalFile(filePath).toString(QUrl::FullyEncoded));
        return;
    }
    // A window closing for good does not stop to say so.
    if (m_handler.app().session().CloseReason == 0)
        showOwnedMessageBox(this, "This page is not available for Print Preview",
            QApplication::applicationDisplayName().toStdString());
}

} // namespace zel
