// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a printed page goes after the print dialog: what the dialog may offer, and how the PDF
// the engine made of the page is handed to the print system. The Chromium view carries it out
// (src/dialogs/PagePrinting, src/dialogs/PdfSpooler). UI thread.

#include <string>
#include <string_view>
#include <vector>

namespace zel {

class CZELConfiguration;

// The print system's submit command; the PDF is given to it as an argument, never through a
// shell.
inline constexpr std::string_view kSpoolProgram = "/usr/bin/lp";

// One print handed to the print system. The page range, the paper and the orientation the
// person chose are in the PDF already; these are the choices it cannot carry.
struct SpoolRequest {
    enum class Sides { Default, OneSided, TwoSidedLongEdge, TwoSidedShortEdge };

    std::string Queue; // empty: the print system's default destination
    std::string File; // the PDF
    int Copies = 1;
    bool Collate = true;
    bool Grayscale = false;
    Sides TwoSided = Sides::Default;
};

// The arguments of kSpoolProgram (without the program) for a request: the queue, the number of
// copies (at least 1) and the options that are not the print system's defaults, then "--" and
// the file, so that neither a queue's nor a file's name is read as an option.
std::vector<std::string> SpoolArguments(const SpoolRequest &request);

} // namespace zel
