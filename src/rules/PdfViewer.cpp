// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/PdfViewer.h"

#include "config/Configuration.h"
#include "platform/CommandLine.h"
#include "platform/Text.h"

namespace zel {

std::optional<PdfViewerCommand> PdfViewerCommandFor(
    const CZELConfiguration &config, const std::string &file)
{
    if (config.PDFViewer.PDFViewerPath.empty() || file.empty())
        return std::nullopt;
    PdfViewerCommand command;
    command.Program = config.PDFViewer.PDFViewerPath;
    command.QuotedFile = "\"" + file + "\"";
    // Split before the file goes in: a name with blanks or quotes stays one argument and
    // cannot add arguments of its own.
    command.Arguments = platform::splitCommandLine(config.PDFViewer.PDFViewerArguments);
    for (std::string &argument : command.Arguments)
        platform::replaceAll(argument, "%1", file);
    command.WaitForExit = config.PDFViewer.ShowModal;
    command.Maximized = config.PDFViewer.ShowMaximized;
    return command;
}

std::string PdfViewerStartError(const CZELConfiguration &config)
{
    return "ERROR Starting PDF Viewer:\n " + config.PDFViewer.PDFViewerPath;
}

} // namespace zel
