// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CZELConfiguration;

// How the external PDF viewer of [PDFViewer] PDFViewerPath is started for one file.
struct PdfViewerCommand {
    std::string Program; // PDFViewerPath as configured
    // The arguments after the program: PDFViewerArguments split into words by the Windows
    // rules first, then every "%1" in a word replaced by the file, so that the file is always
    // (part of) one argument whatever characters its name holds. Without "%1" the file is
    // not passed.
    std::vector<std::string> Arguments;
    std::string QuotedFile; // the file between double quotation marks, for the "<pv>" line
    bool WaitForExit = false; // [PDFViewer] ShowModal
    bool Maximized = false; // [PDFViewer] ShowMaximized
};

// The command for file; none when PDFViewerPath is empty or there is no file.
std::optional<PdfViewerCommand> PdfViewerCommandFor(
    const CZELConfiguration &config, const std::string &file);

// The text of the box shown when the viewer cannot be started:
// "ERROR Starting PDF Viewer:\n <PDFViewerPath>".
std::string PdfViewerStartError(const CZELConfiguration &config);

} // namespace zel
