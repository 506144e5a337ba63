// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "access/PrintChecks.h"

namespace zel {

class CMainFrame;

// The program's one print operation on the active tab of frame, for every way of printing
// (the print command and Ctrl+P, the print button, the page command), in this order:
//  1. the printer list (CheckPrintRequest): a refusal shows [Printer] CheckPrinterMessage in
//     the message dialog with the address and ends it;
//  2. [Printer] ShowPrintingDialog: the printing notice; Cancel ends it;
//  3. the active tab prints: a Chromium tab through the print dialog (CZELCEFView::PrintPage;
//     the request's flags do not change that), an IE tab with the command ChooseIEPrintCommand
//     makes of the request (CZELHtmlView::ExecPrintCommand: the dialog, the default printer
//     without one, or the preview);
//  4. the history line "<p>" with the request's address (as the IE command has it).
// Returns true when printing was started, false when it was refused or not possible (no tab,
// no page, the window gone during a dialog, a print of that tab already under way).
//
// Runs nested event loops for its dialogs: never call it from inside an engine callback.
bool RunPrintOperation(CMainFrame &frame, const PrintRequest &request);

} // namespace zel
