// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PagePrinting.h"

#include "access/PrintSpool.h"
#include "dialogs/PdfSpooler.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace zel {

namespace {

// One print: the printer the dialog fills in (or the default printer), then the engine's PDF of
// the page with that printer's page layout and range, handed to the queue chosen or written into
// the file chosen. The engine's own print onto a QPrinter is not used: it draws every page of
// that PDF as one picture at the printer's resolution (an A4 page at 1200 dpi is a 9816 x 14033
// picture, over 500 MB while it is drawn) and sends the picture, so no text reaches the printer.
class PrintJob : public QObject {
public:
    std::unique_ptr<QPrinter> printer;

    PrintJob(QObject *parent, bool toFileOffered)
        : QObject(parent)
        , printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
        , m_toFileOffered(toFileOffered)
    {
    }

    // The print was asked for: the engine renders the page on page.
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

QObject *printPageWithDialog(QWebEngineView *browser, QWidget *dialogParent, bool offerFile)
{
    auto *job = new PrintJob(browser, offerFile);
    // The dialog belongs to the window, so that it is modal for it and goes with it.
    auto *dialog
        = new QPrintDialog(job->printer.get(), dialogParent ? dialogParent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Printing into a file opens a file browser on the terminal's folders.
    if (!offerFile)
        dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    // The job is a child of the view: a tab closed while the dialog is open takes it along, and
    // the answer then prints nothing.
    QPointer<PrintJob> alive(job);
    QPointer<QWebEngineView> view(browser);
    QObject::connect(dialog, &QDialog::finished, job, [alive, view](int result) {
        if (!alive)
            return;
        if (result != QDialog::Accepted || !view || !view->page()) {
            alive->deleteLater();
            return;
        }
        alive->start(*view->page());
    });
    // The dialog must not outlive the printer it shows.
    QObject::connect(job, &QObject::destroyed, dialog, &QWidget::close);
    dialog->open();
    return job;
}

QObject *printPageOnDefaultPrinter(QWebEngineView *browser)
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull() || !browser || !browser->page())
        return nullptr;
    auto *job = new PrintJob(browser, false);
    job->printer->setPrinterName(printer.printerName());
    job->start(*browser->page());
    return job;
}

} // namespace zel
