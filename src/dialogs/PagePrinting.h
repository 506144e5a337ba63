// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QObject;
class QWebEngineView;
class QWidget;

namespace zel {

// Printing the page of an engine view on a printer, for the tabs of both engines. The printer
// belongs to a small job object, a child of the engine view, kept until the engine has printed
// on it: a view that goes (its tab closed) takes the job along, an open print dialog with it,
// and nothing is printed. The job is the caller's sign that a print is under way (hold it in a
// QPointer). UI thread only.

// Opens the print dialog for browser's page, modal for dialogParent's window; on OK the engine
// renders the page as a PDF with the dialog's page layout and range, which goes to the chosen
// queue through the print system's lp (or into the chosen file). offerFile: printing into a file
// of the person's choosing is offered (the lockdown gate's PrintToFile decision). Returns the job;
// it goes when the dialog is cancelled or the PDF was handed on.
QObject *printPageWithDialog(QWebEngineView *browser, QWidget *dialogParent, bool offerFile);

// Prints browser's page on the system's default printer without asking, the same way. Returns
// the job, or null (nothing printed) when the system has no default printer.
QObject *printPageOnDefaultPrinter(QWebEngineView *browser);

} // namespace zel
