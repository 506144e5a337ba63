// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a Chromium tab: the engine's print through the print dialog, and the print preview
// rendered to a PDF file and shown in a viewer window.
#include "chromium/CZELCEFView.h"

#include "access/FilterList.h"
#include "access/PrintChecks.h"
#include "chromium/ClientApp.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>
#include <QUrl>
#include <QWebEngineView>

#include <memory>

namespace zel {

namespace {

// The printer of one print: made for the dialog, kept until the engine has printed on it.
class PrintJob : public QObject {
public:
    explicit PrintJob(QObject *parent)
        : QObject(parent)
        , printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
    {
    }
    std::unique_ptr<QPrinter> printer;
};

} // namespace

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
    const CZELConfiguration &config = m_handler.config();
    auto *job = new PrintJob(m_browser);
    m_printJob = job;
    // The dialog belongs to the window, so that it is modal for it and goes with it.
    auto *dialog = new QPrintDialog(job->printer.get(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // A configured printer list keeps printing on the printers: no file browser to a folder.
    if (config.Printer.CheckPrinterAccess && !config.Printer.CheckPrinterFile.empty())
        dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    // The job is a child of the browser: a tab closed while the dialog is open takes it along,
    // and the answer then prints nothing.
    QPointer<PrintJob> alive(job);
    QPointer<QWebEngineView> browser(m_browser);
    connect(dialog, &QDialog::finished, job, [alive, browser](int result) {
        if (!alive)
            return;
        if (result != QDialog::Accepted || !browser) {
            alive->deleteLater();
            return;
        }
        QObject::connect(
            browser, &QWebEngineView::printFinished, alive,
            [alive](bool) {
                if (alive)
                    alive->deleteLater();
            },
            Qt::SingleShotConnection);
        browser->print(alive->printer.get());
    });
    // The dialog must not outlive the printer it shows.
    connect(job, &QObject::destroyed, dialog, &QWidget::close);
    dialog->open();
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
