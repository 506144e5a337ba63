// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

class QWidget;

namespace zel {

class CZELConfiguration;
class HistorySink;
struct SessionState;

// How a hand-over to the external PDF viewer ended.
enum class PdfViewerLaunch {
    NotConfigured, // [PDFViewer] PDFViewerPath is empty, or there was no file to show
    Started, // the viewer was started (with ShowModal it has ended again)
    StartFailed, // the viewer could not be started; the error box has been shown
};

// Shows a PDF in the program of [PDFViewer] PDFViewerPath, in this order:
//  1. PDFViewerPath empty: NotConfigured.
//  2. The file is source itself, or for an address (isAddress) a new temporary file
//     "ZEL_XXXXXX" in the temporary folder that the address is downloaded into (http, https
//     or file; with the downloader's time limit); none to be had, or a failed download:
//     NotConfigured.
//  3. The "<pv>" history line with the file in double quotation marks.
//  4. The viewer is started with the arguments of PdfViewerCommandFor (an argument vector,
//     never a shell). With [PDFViewer] ShowModal the call waits until the viewer has ended;
//     the event loop runs meanwhile with owner's window disabled, so the program repaints
//     but takes no input.
//  5. Started: with ShowModal the file is deleted; otherwise it is added to the session's
//     TempFiles, deleted at the end of the session.
//  6. Not started: "ERROR Starting PDF Viewer:\n <PDFViewerPath>" in a plain box; the
//     temporary file of an address is deleted, a local file given as source is left for the
//     caller (who opens it otherwise).
// history may be null. Runs nested event loops: never call it inside an engine callback.
PdfViewerLaunch launchExternalPdfViewer(QWidget *owner, const CZELConfiguration &config,
    SessionState &session, const HistorySink *history, const std::string &source, bool isAddress);

} // namespace zel
