// SPDX-License-Identifier: GPL-3.0-or-later
#include "access/PrintChecks.h"

#include "access/FilterList.h"
#include "config/Configuration.h"
#include "platform/Text.h"

namespace zel {

// Builds the print operation's requests, runs the printer-list check before anything prints, picks
// the WebBrowser command an IE tab runs, and names the preview file. CheckPrintRequest calls
// PrinterListAllows first and returns at once when it refuses, so a refused check never carries a
// notice. ChooseIEPrintCommand reads only the configuration and the request, not the access
// context.
PrintRequest PrintCommandRequest(const CZELConfiguration &config, const std::string &address)
{
    return PrintRequest { false, config.Printer.ShowPrintButtonDialog, address };
}

PrintRequest PageCommandPrintRequest()
{
    return PrintRequest { false, false, "JavaScript" };
}

bool PrinterListAllows(const AccessContext &context, const std::string &address)
{
    const CZELConfiguration &config = context.Config;
    if (!config.Printer.CheckPrinterAccess)
        return true;
    // Only an exact FilterAllow counts as allowed; any other answer from CheckFilterList refuses
    // the print.
    return context.Files.CheckFilterList(PrinterList, config.Printer.CheckPrinterFile, address)
        == FilterAllow;
}

PrintCheck CheckPrintRequest(const AccessContext &context, const std::string &address)
{
    const CZELConfiguration &config = context.Config;
    PrintCheck check;
    if (!PrinterListAllows(context, address)) {
        check.RefusalSource = AccessMessageSource(config.Printer.CheckPrinterMessage, address);
        return check;
    }
    if (config.Printer.ShowPrintingDialog)
        check.NoticeSource = config.Printer.PrintingMessageFile;
    return check;
}

IEPrintCommand ChooseIEPrintCommand(const CZELConfiguration &config, const PrintRequest &request)
{
    IEPrintCommand command;
    if (!config.Printer.ForcePrintPreview && !request.Preview) {
        command.Command = IEPrintCommand::Print;
        command.Option = request.Prompt ? IEPrintCommand::OptionPromptUser
                                        : IEPrintCommand::OptionDontPromptUser;
        command.Address = request.Address;
        return command;
    }
    // The address is lowered before the suffix test so that ".PDF" or ".Doc" also count, and the
    // command keeps this lowered form for its history line.
    command.Address = platform::toLowerAscii(request.Address);
    const std::string_view address = command.Address;
    // The size check keeps substr in range; for "a.pdf" (size 5), substr(1) gives ".pdf".
    const bool document = address.size() >= 4
        && (address.substr(address.size() - 4) == ".doc"
            || address.substr(address.size() - 4) == ".pdf");
    if (document) {
        command.Command = IEPrintCommand::Print;
        command.Option = IEPrintCommand::OptionPromptUser;
    } else {
        command.Command = IEPrintCommand::PrintPreview;
        command.Option = IEPrintCommand::OptionDefault;
    }
    return command;
}

std::string PreviewFilePath(const CZELConfiguration &config)
{
    std::string folder = config.CachePath;
    // A slash is added only when missing: CachePath "/tmp/c" gives "/tmp/c/preview.pdf", while an
    // empty CachePath gives the relative path "preview.pdf".
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + "preview.pdf";
}

} // namespace zel
