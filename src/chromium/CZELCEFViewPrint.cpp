// SPDX-License-Identifier: GPL-3.0-or-later
// Printing a Chromium tab: the engine's print through the print dialog, and the print preview
// rendered to a PDF file and shown in a viewer window.
#include "chromium/CZELCEFView.h"

#include "access/FilterList.h"
#include "access/PrintChecks.h"
#include "access/PrintSpool.h"
#include "chromium/ClientApp.h"
#include "chromium/PdfSpooler.h"
#include "config/Configuration.h"
#include "config/SessionState.h"
#include "dialogs/MessageBoxes.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QUrl>
#include <QWebEngineView>

#include <memory>

namespace zel {

namespace {

// One print: the printer the dialog fills in, then the engine's PDF of the page with the
// dialog's page layout and range, handed to the queue chosen or written into the file chosen.
// The engine's own print onto a QPrinter is not used: it draws every page of that PDF as one
// picture at the printer's resolution (an A4 page at 1200 dpi is a 9816 x 14033 picture, over
// 500 MB while it is drawn) and sends the picture, so no text reaches the printer.
class PrintJob : public QObject {
public:
    std::unique_ptr<QPrinter> printer;

    PrintJob(QObject *parent, bool toFileOffered)
        : QObject(parent)
        , printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
        , m_toFileOffered(toFileOffered)
    {
    }

    // The dialog's answer was Print: the engine renders the page on page.
    void start(QWebEnginePage &page)
    {
        if (printer->outputFormat() == QPrinter::PdfFormat
            && (!m_toFileOffered || printer->outputFileName().isEmpty())) {
            // The dialog offered no file; whatever asked for one prints nothing.
            qWarning("zel: printing into a file is not offered; nothing printed");
            deleteLater();
            return;
        }
        QPointer<PrintJob> alive(this);
        page.printToPdf(
            [alive](const QByteArray &pdf) {
                if (alive)
                    alive->rendered(pdf);
            },
            printer->pageLayout(), printer->pageRanges());
    }

private:
    void rendered(const QByteArray &pdf)
    {
        if (pdf.isEmpty()) {
            qWarning("zel: the page could not be rendered for printing");
            deleteLater();
            return;
        }
        if (printer->outputFormat() == QPrinter::PdfFormat) {
            QSaveFile file(printer->outputFileName());
            if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit())
                qWarning("zel: the printed page could not be written to %s",
                    qPrintable(printer->outputFileName()));
            deleteLater();
            return;
        }
        // The spooler belongs to the application: a tab closed now still prints what the
        // person sent to the printer.
        auto *spooler = new PdfSpooler(QCoreApplication::instance());
        connect(spooler, &PdfSpooler::finished, spooler, &QObject::deleteLater);
        connect(spooler, &PdfSpooler::finished, this, [this](bool accepted, const QString &said) {
            if (!accepted)
                qWarning("zel: the print system refused the print: %s", qPrintable(said));
            deleteLater();
        });
        if (!spooler->start(pdf, spoolRequest())) {
            qWarning("zel: the print could not be handed to the print system");
            spooler->deleteLater();
            deleteLater();
        }
    }

    SpoolRequest spoolRequest() const
    {
        SpoolRequest request;
        request.Queue = printer->printerName().toStdString();
        request.Copies = printer->copyCount();
        request.Collate = printer->collateCopies();
        request.Grayscale = printer->colorMode() == QPrinter::GrayScale;
        switch (printer->duplex()) {
        case QPrinter::DuplexNone:
            request.TwoSided = SpoolRequest::Sides::OneSided;
            break;
        case QPrinter::DuplexAuto:
            // The binding edge follows the paper's long side as the page is read.
            request.TwoSided = printer->pageLayout().orientation() == QPageLayout::Landscape
                ? SpoolRequest::Sides::TwoSidedShortEdge
                : SpoolRequest::Sides::TwoSidedLongEdge;
            break;
        case QPrinter::DuplexLongSide:
            request.TwoSided = SpoolRequest::Sides::TwoSidedLongEdge;
            break;
        case QPrinter::DuplexShortSide:
            request.TwoSided = SpoolRequest::Sides::TwoSidedShortEdge;
            break;
        }
        return request;
    }

    bool m_toFileOffered;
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
    if (!m_browser || !m_page || m_printJob)
        return false;
    const bool toFileOffered = PrintToFileOffered(m_handler.config());
    auto *job = new PrintJob(m_browser, toFileOffered);
    m_printJob = job;
    // The dialog belongs to the window, so that it is modal for it and goes with it.
    auto *dialog = new QPrintDialog(job->printer.get(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Printing into a file opens a file browser on the terminal's folders.
    if (!toFileOffered)
        dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    // The job is a child of the browser: a tab closed while the dialog is open takes it along,
    // and the answer then prints nothing.
    QPointer<PrintJob> alive(job);
    QPointer<QWebEnginePage> page(m_page);
    connect(dialog, &QDialog::finished, job, [alive, page](int result) {
        if (!alive)
            return;
        if (result != QDialog::Accepted || !page) {
            alive->deleteLater();
            return;
        }
        alive->start(*page);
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
