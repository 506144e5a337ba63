// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/PagePrinting.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWebEngineView>

#include <memory>

namespace zel {

namespace {

// The printer of one print: made for the dialog (or the default printer), kept until the
// engine has printed on it.
class PrintJob : public QObject {
public:
    explicit PrintJob(QObject *parent)
        : QObject(parent)
        , printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
    {
    }
    std::unique_ptr<QPrinter> printer;
};

void printOn(const QPointer<PrintJob> &job, const QPointer<QWebEngineView> &browser)
{
    if (!job)
        return;
    if (!browser) {
        job->deleteLater();
        return;
    }
    QObject::connect(
        browser, &QWebEngineView::printFinished, job,
        [job](bool) {
            if (job)
                job->deleteLater();
        },
        Qt::SingleShotConnection);
    browser->print(job->printer.get());
}

} // namespace

QObject *printPageWithDialog(QWebEngineView *browser, QWidget *dialogParent, bool offerFile)
{
    auto *job = new PrintJob(browser);
    // The dialog belongs to the window, so that it is modal for it and goes with it.
    auto *dialog
        = new QPrintDialog(job->printer.get(), dialogParent ? dialogParent->window() : nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (!offerFile)
        dialog->setOption(QAbstractPrintDialog::PrintToFile, false);
    QPointer<PrintJob> alive(job);
    QPointer<QWebEngineView> view(browser);
    QObject::connect(dialog, &QDialog::finished, job, [alive, view](int result) {
        if (!alive)
            return;
        if (result != QDialog::Accepted) {
            alive->deleteLater();
            return;
        }
        printOn(alive, view);
    });
    // The dialog must not outlive the printer it shows.
    QObject::connect(job, &QObject::destroyed, dialog, &QWidget::close);
    dialog->open();
    return job;
}

QObject *printPageOnDefaultPrinter(QWebEngineView *browser)
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull())
        return nullptr;
    auto *job = new PrintJob(browser);
    job->printer->setPrinterName(printer.printerName());
    printOn(QPointer<PrintJob>(job), QPointer<QWebEngineView>(browser));
    return job;
}

} // namespace zel
