// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The decisions of the program's one print operation, shared by every way of printing (the
// print command and Ctrl+P, the print button, the window menu, the page command): who asks
// with which flags and address, the checks before anything is printed, the command the other
// engine's tabs run. The window carries them out (src/frame/PrintOperation). UI thread.

#include "access/AccessDecision.h"

#include <optional>
#include <string>
#include <string_view>

namespace zel {

class CZELConfiguration;

// One call of the print operation: preview asked for, the print dialog asked for, and the
// text that stands for the page (its address, or "JavaScript" for the page command).
struct PrintRequest {
    bool Preview = false;
    bool Prompt = false;
    std::string Address;
    bool operator==(const PrintRequest &) const = default;
};

// The print command, Ctrl+P, the print button and the window menu's Print: no preview, the
// dialog as [Printer] ShowPrintButtonDialog says, the address of the page on show.
PrintRequest PrintCommandRequest(const CZELConfiguration &config, const std::string &address);
// The page command that prints: both flags off and the text "JavaScript" for the address, so
// that the history tells such prints apart.
PrintRequest PageCommandPrintRequest();

// The history tag of a page that was printed.
inline constexpr std::string_view kPrintedTag = "<p>";

// Whether the printer list lets the page at address print: [Printer] CheckPrinterAccess off, an
// empty [Printer] CheckPrinterFile (no list configured) or a list that allows the address.
// The check writes the list's access-log lines through context.History.
bool PrinterListAllows(const AccessContext &context, const std::string &address);

// What the print operation does before it prints, in this order:
//  1. with [Printer] CheckPrinterAccess and a printer list that does not allow the address:
//     refused; the message dialog shows RefusalSource ([Printer] CheckPrinterMessage with every
//     "[URL]" replaced by the address, percent-encoded as for the access message, so that the
//     address cannot add parameters or path parts to the administrator's page) with the address
//     as its text, auto-closing; an empty message gives the dialog an empty source;
//  2. with [Printer] ShowPrintingDialog: the printing notice ([Printer] PrintingMessageFile,
//     auto-closing, no text) is shown first and Cancel refuses.
struct PrintCheck {
    std::optional<std::string> RefusalSource; // set: refused by the printer list
    std::optional<std::string> NoticeSource; // set: the notice to show before printing
    bool refused() const { return RefusalSource.has_value(); }
    bool operator==(const PrintCheck &) const = default;
};
PrintCheck CheckPrintRequest(const AccessContext &context, const std::string &address);

// The WebBrowser command an IE tab runs for a request, and the address its history line
// names. Without [Printer] ForcePrintPreview and without preview: print, with the printer
// dialog when the request prompts (otherwise none), the address as given. Otherwise the
// address is lowered: a ".doc" or ".pdf" document is printed with the dialog (the preview has
// nothing to show for it), anything else is previewed with the control's default.
struct IEPrintCommand {
    static constexpr int Print = 6;
    static constexpr int PrintPreview = 7;
    static constexpr int OptionDefault = 0;
    static constexpr int OptionPromptUser = 1;
    static constexpr int OptionDontPromptUser = 2;

    int Command = Print;
    int Option = OptionDefault;
    std::string Address;
    bool operator==(const IEPrintCommand &) const = default;
};
IEPrintCommand ChooseIEPrintCommand(const CZELConfiguration &config, const PrintRequest &request);

// The file the print preview of a Chromium tab is written to: "preview.pdf" in CachePath,
// the same file for every preview.
std::string PreviewFilePath(const CZELConfiguration &config);

} // namespace zel
