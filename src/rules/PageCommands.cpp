// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/PageCommands.h"

#include "platform/Paths.h"
#include "platform/Text.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>

namespace zel {

namespace {

using Read = PageArgumentRead;

// Chromium's dispatcher order.
constexpr std::array<PageCommandInfo, 25> kCommands { {
    { PageCommand::Exit, "JavaExit", &JavaKeys::JavaExit, Read::Nothing, Read::Nothing, 12001 },
    { PageCommand::Activity, "JavaActivity", &JavaKeys::JavaActivity, Read::Number, Read::Nothing,
        12002 },
    { PageCommand::SetActivity, "JavaSetActivity", &JavaKeys::JavaSetActivity, Read::Text,
        Read::Nothing, 120022 },
    { PageCommand::GetActivity, "JavaGetActivity", &JavaKeys::JavaGetActivity, Read::Nothing,
        Read::Nothing, 120021 },
    { PageCommand::Execute, "JavaExecute", &JavaKeys::JavaExecute, Read::Text, Read::Text, 12006 },
    { PageCommand::ReadINIFile, "JavaReadINIFile", &JavaKeys::JavaReadINIFile, Read::Nothing,
        Read::Nothing, 12004 },
    { PageCommand::Print, "JavaPrint", &JavaKeys::JavaPrint, Read::Nothing, Read::Nothing, 12007 },
    { PageCommand::Logoff, "JavaLogoff", &JavaKeys::JavaLogoff, Read::Nothing, Read::Nothing,
        12010 },
    { PageCommand::Reboot, "JavaReboot", &JavaKeys::JavaReboot, Read::Nothing, Read::Nothing,
        12011 },
    { PageCommand::Shutdown, "JavaShutdown", &JavaKeys::JavaShutdown, Read::Nothing, Read::Nothing,
        12012 },
    { PageCommand::HideToolbar, "JavaHideToolbar", &JavaKeys::JavaHideToolbar, Read::Text,
        Read::Nothing, 12005 },
    { PageCommand::HideAddressBar, "JavaHideAddressBar", &JavaKeys::JavaHideAddressBar, Read::Text,
        Read::Nothing, 12013 },
    { PageCommand::Overrides, "JavaOverrides", &JavaKeys::JavaOverrides, Read::Nothing,
        Read::Nothing, 12015 },
    { PageCommand::Close, "JavaClose", &JavaKeys::JavaClose, Read::Nothing, Read::Nothing, 12016 },
    { PageCommand::Open, "JavaOpen", &JavaKeys::JavaOpen, Read::Text, Read::Nothing, 120161 },
    { PageCommand::StartApp, "JavaStartApp", &JavaKeys::JavaStartApp, Read::Text, Read::Text,
        12017 },
    { PageCommand::HideNavbar, "JavaHideNavbar", &JavaKeys::JavaHideNavbar, Read::Text,
        Read::Nothing, 12018 },
    { PageCommand::HideShellbar, "JavaHideShellbar", &JavaKeys::JavaHideShellbar, Read::Text,
        Read::Nothing, 12019 },
    { PageCommand::HideRebar, "JavaHideRebar", &JavaKeys::JavaHideRebar, Read::Text, Read::Nothing,
        12020 },
    { PageCommand::HideKioskBar, "JavaHideKioskBar", &JavaKeys::JavaHideKioskBar, Read::Text,
        Read::Nothing, 12021 },
    // Its text is read and ignored: there is only one way, read-only.
    { PageCommand::AddressBarReadOnly, "JavaAddressBarReadOnly", &JavaKeys::JavaAddressBarReadOnly,
        Read::Text, Read::Nothing, 12022 },
    { PageCommand::HomePage, "JavaHomePage", &JavaKeys::JavaHomePage, Read::Text, Read::Nothing,
        12023 },
    { PageCommand::HistoryFile, "JavaHistoryFile", &JavaKeys::JavaHistoryFile, Read::Text,
        Read::Nothing, 12024 },
    { PageCommand::AccessMessageFile, "JavaAccessMessageFile", &JavaKeys::JavaAccessMessageFile,
        Read::Text, Read::Nothing, 12025 },
    { PageCommand::CheckURLFile, "JavaCheckURLFile", &JavaKeys::JavaCheckURLFile, Read::Text,
        Read::Nothing, 12026 },
} };

// The publishing order of the Chromium tabs (without the three session-ending commands).
constexpr std::array<PageCommand, 22> kPublishingOrder { PageCommand::Exit, PageCommand::Activity,
    PageCommand::HideToolbar, PageCommand::Execute, PageCommand::ReadINIFile, PageCommand::Print,
    PageCommand::HideAddressBar, PageCommand::Overrides, PageCommand::StartApp,
    PageCommand::SetActivity, PageCommand::GetActivity, PageCommand::HideNavbar,
    PageCommand::HideShellbar, PageCommand::HideRebar, PageCommand::HideKioskBar,
    PageCommand::AddressBarReadOnly, PageCommand::HomePage, PageCommand::HistoryFile,
    PageCommand::AccessMessageFile, PageCommand::CheckURLFile, PageCommand::Close,
    PageCommand::Open };

// The other engine compares the tool bar's name before the program's.
constexpr std::array<PageCommand, 25> kIeOrder { PageCommand::Exit, PageCommand::Activity,
    PageCommand::SetActivity, PageCommand::GetActivity, PageCommand::HideToolbar,
    PageCommand::Execute, PageCommand::ReadINIFile, PageCommand::Print, PageCommand::Logoff,
    PageCommand::Reboot, PageCommand::Shutdown, PageCommand::HideAddressBar, PageCommand::Overrides,
    PageCommand::Close, PageCommand::Open, PageCommand::StartApp, PageCommand::HideNavbar,
    PageCommand::HideShellbar, PageCommand::HideRebar, PageCommand::HideKioskBar,
    PageCommand::AddressBarReadOnly, PageCommand::HomePage, PageCommand::HistoryFile,
    PageCommand::AccessMessageFile, PageCommand::CheckURLFile };

// These are the six characters that isspace accepts in the C locale, tested directly so the result
// never depends on the current locale.
bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The components of a "/"-separated path, empty ones (doubled separators) left out.
std::vector<std::string_view> pathParts(std::string_view path)
{
    std::vector<std::string_view> parts;
    size_t at = 0;
    // The loop runs up to at == size so that the part after the last slash is taken too. For
    // "/a//b" the parts are "a" and "b"; the empty part between the doubled slashes fails end > at
    // and is skipped.
    while (at <= path.size()) {
        // find returns npos once no slash is left. min turns that into the end of the text, and at
        // then steps one past it, which ends the loop.
        const size_t end = std::min(path.find('/', at), path.size());
        if (end > at)
            parts.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    return parts;
}

// An absolute folder with "." and ".." resolved by their text, ending in "/".
std::string normalFolder(std::string_view folder)
{
    // lexically_normal resolves "." and ".." by text alone, without looking at the disk, so
    // "/data/x/../ini" becomes "/data/ini".
    std::string normal = std::filesystem::path(std::string(folder)).lexically_normal().string();
    // The trailing slash makes each folder comparable, as plain text, with the folder that
    // pageFileAccepted builds, which also ends in "/".
    if (normal.empty() || normal.back() != '/')
        normal.push_back('/');
    return normal;
}

// The other engine converts between text and numbers where the command reads the other kind.
std::string ieTextArgument(std::span<const PageArgument> arguments, size_t position)
{
    // A missing argument reads as empty text, as an Empty one does.
    if (position >= arguments.size())
        return {};
    const PageArgument &argument = arguments[position];
    switch (argument.Type) {
    case PageArgument::Kind::Text:
        return argument.Text;
    case PageArgument::Kind::Number:
        // A number passed where text is read becomes its decimal digits, so 42 becomes "42".
        return std::to_string(argument.Number);
    case PageArgument::Kind::Empty:
        break;
    }
    return {};
}

int32_t ieNumberArgument(std::span<const PageArgument> arguments, size_t position)
{
    if (position >= arguments.size())
        return 0;
    const PageArgument &argument = arguments[position];
    switch (argument.Type) {
    case PageArgument::Kind::Number:
        return argument.Number;
    case PageArgument::Kind::Text:
        // Text passed where a number is read is parsed by wideTextToLong, so " 30s" gives 30 and
        // "abc" gives 0.
        return wideTextToLong(argument.Text);
    case PageArgument::Kind::Empty:
        break;
    }
    return 0;
}

// A file command's file: taken when pageFileAccepted takes it, else the call is refused.
void takePageFile(
    const CZELConfiguration &config, const std::string &file, PageCommandDecision &decision)
{
    // The folders are computed again on each call, so a file command is checked against the
    // configuration as it stands now.
    const std::vector<std::string> folders = pageFileFolders(config);
    std::optional<std::string> accepted = pageFileAccepted(config, file, folders);
    if (!accepted) {
        decision.Outcome = PageCommandOutcome::Refused;
        // The refusal names the command by its key without the first four characters, so
        // "JavaHistoryFile" appears as "HistoryFile".
        decision.Refusal = "a page may not make \"" + file + "\" its "
            + std::string(pageCommandInfo(decision.Action.Command).Key.substr(4))
            + ": only files in the folders of the configured files and of the INI file";
        return;
    }
    // The action carries the resolved path that was checked, not the text the page sent.
    decision.Action.Text = std::move(*accepted);
}

} // namespace

std::span<const PageCommandInfo> pageCommandTable()
{
    return kCommands;
}

const PageCommandInfo &pageCommandInfo(PageCommand command)
{
    // Works only while kCommands holds each command at the index equal to its enumerator's value.
    return kCommands[static_cast<size_t>(command)];
}

const std::string &pageCommandName(const CZELConfiguration &config, PageCommand command)
{
    // Name is a pointer to a JavaKeys member, so the configured name is read out of config.Java
    // through it.
    return config.Java.*(pageCommandInfo(command).Name);
}

std::optional<PageCommand> matchPageCommand(const CZELConfiguration &config, std::string_view name)
{
    // While external page commands are disabled, no name matches, whatever the keys hold.
    if (!config.Java.EnableExternalJava)
        return std::nullopt;
    for (const PageCommandInfo &info : kCommands) {
        const std::string &configured = config.Java.*info.Name;
        // Names are compared exactly, letter case included, and an unset name never matches. When
        // two keys hold the same name, the first entry of kCommands wins.
        if (!configured.empty() && configured == name)
            return info.Command;
    }
    return std::nullopt;
}

std::vector<std::string> publishedPageCommandNames(const CZELConfiguration &config)
{
    std::vector<std::string> names;
    if (!config.Java.EnableExternalJava)
        return names;
    // Names are published in kPublishingOrder, which leaves out Logoff, Reboot and Shutdown. A
    // name that two keys share is published once for each of them.
    for (PageCommand command : kPublishingOrder) {
        const std::string &name = pageCommandName(config, command);
        if (!name.empty())
            names.push_back(name);
    }
    return names;
}

std::optional<int> ieDispatchId(const CZELConfiguration &config, std::string_view name)
{
    if (!config.Java.EnableExternalJava)
        return std::nullopt;
    // The search follows kIeOrder, so when two keys share a name, the command earlier in that
    // order supplies the id.
    for (PageCommand command : kIeOrder) {
        const std::string &configured = pageCommandName(config, command);
        if (!configured.empty() && configured == name)
            return pageCommandInfo(command).IeId;
    }
    return std::nullopt;
}

std::optional<PageCommand> pageCommandOfIeId(int id)
{
    // A linear search of the table; an id that no entry holds gives nullopt.
    for (const PageCommandInfo &info : kCommands)
        if (info.IeId == id)
            return info.Command;
    return std::nullopt;
}

std::string pageArgumentText(std::span<const PageArgument> arguments, size_t position)
{
    // Only a Text argument counts: a Number at that position gives empty text, whereas
    // ieTextArgument would convert it.
    if (position >= arguments.size() || arguments[position].Type != PageArgument::Kind::Text)
        return {};
    return arguments[position].Text;
}

int32_t pageArgumentNumber(std::span<const PageArgument> arguments, size_t position)
{
    // Likewise, a Text argument reads as 0 here and is not parsed.
    if (position >= arguments.size() || arguments[position].Type != PageArgument::Kind::Number)
        return 0;
    return arguments[position].Number;
}

int32_t wideTextToLong(std::string_view text)
{
    // White space is skipped first, then one optional sign, then digits up to the first non-digit.
    // "  -12ab" gives -12, and "" or "x" gives 0.
    size_t at = 0;
    while (at < text.size() && isWhiteSpace(text[at]))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Accumulated as a magnitude up to one past the largest, which is as far as either limit
    // needs.
    constexpr int64_t kLimit = int64_t { std::numeric_limits<int32_t>::max() } + 1;
    int64_t magnitude = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        magnitude = std::min(magnitude * 10 + (text[at] - '0'), kLimit);
    if (negative)
        return static_cast<int32_t>(-magnitude);
    // A positive value is held to 2147483647, so "3000000000" gives 2147483647.
    return static_cast<int32_t>(std::min(magnitude, kLimit - 1));
}

bool pageBarShown(std::string_view text)
{
    // The argument says whether to hide the bar, so only "FALSE", in any letter case, shows it.
    // Any other text, the empty text included, hides it.
    return platform::equalsIgnoreCase(text, "FALSE");
}

std::vector<std::string> pageFileFolders(const CZELConfiguration &config)
{
    std::vector<std::string> folders;
    const auto add = [&folders](const std::string &file) {
        if (!platform::isAbsolutePath(file))
            return; // an address, a relative name or nothing
        const std::string folder = normalFolder(platform::folderOf(file));
        // A folder is listed once however many of the files lie in it.
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    add(config.Files.HistoryFile);
    add(config.Files.AccessMessageFile);
    add(config.Files.CheckURLFile);
    // The INI file's folder is a permitted folder as well, so a page may point at files next to
    // the INI file.
    add(config.IniPath);
    return folders;
}

std::optional<std::string> pageFileAccepted(
    const CZELConfiguration &config, std::string_view file, std::span<const std::string> folders)
{
    std::string resolved(file);
    // The page's name is first passed through the configuration's own path resolution, and every
    // check below applies to the result.
    config.ResolveFilePath(resolved, false);
    // A path ending in "/" names a folder rather than a file and is refused.
    if (!platform::isAbsolutePath(resolved) || resolved.back() == '/')
        return std::nullopt;
    const std::vector<std::string_view> parts = pathParts(resolved);
    std::string folder = "/";
    // The folder is built from every part but the last. "/data/ini/history.txt" gives
    // "/data/ini/", which must equal one of the folders exactly.
    for (size_t i = 0; i < parts.size(); ++i) {
        // Taken by their text, "." and ".." could mean another folder once a link is followed.
        if (parts[i] == "." || parts[i] == "..")
            return std::nullopt;
        if (i + 1 < parts.size()) {
            folder += parts[i];
            folder += '/';
        }
    }
    // A path with no parts is refused. Since the comparison is by exact text, a file in a
    // subfolder of a permitted folder is refused too.
    if (parts.empty() || std::find(folders.begin(), folders.end(), folder) == folders.end())
        return std::nullopt;
    return resolved;
}

PageCommandDecision decideChromiumPageCommand(
    const CZELConfiguration &config, std::string_view name, std::span<const PageArgument> arguments)
{
    // When no name matches, the decision is returned as it was constructed.
    PageCommandDecision decision;
    const std::optional<PageCommand> command = matchPageCommand(config, name);
    if (!command)
        return decision;
    PageCommandAction &action = decision.Action;
    action.Command = *command;
    // Run is the starting outcome for every match; the cases below lower it to Nothing or leave it
    // as it is.
    decision.Outcome = PageCommandOutcome::Run;
    switch (*command) {
    case PageCommand::Exit:
    case PageCommand::ReadINIFile:
    case PageCommand::Print:
    case PageCommand::Overrides:
    case PageCommand::Close:
    case PageCommand::AddressBarReadOnly:
        break;
    case PageCommand::GetActivity:
        // A call cannot return a value here: recognised, and nothing else.
    case PageCommand::Logoff:
    case PageCommand::Reboot:
    case PageCommand::Shutdown:
        // Ending the desktop session is for the other engine's pages only.
        decision.Outcome = PageCommandOutcome::Nothing;
        break;
    case PageCommand::Activity:
        // Activity reads only a Number argument, so text or a missing argument gives 0 seconds.
        action.Seconds = pageArgumentNumber(arguments, 0);
        break;
    case PageCommand::SetActivity:
        // SetActivity reads text and parses it, so "120" gives 120 seconds, while a Number
        // argument gives 0.
        action.Seconds = wideTextToLong(pageArgumentText(arguments, 0));
        break;
    case PageCommand::Execute:
    case PageCommand::StartApp:
        action.Text = pageArgumentText(arguments, 0);
        action.Arguments = pageArgumentText(arguments, 1);
        // Without a program to start, the call does nothing, although the command was recognised.
        if (action.Text.empty())
            decision.Outcome = PageCommandOutcome::Nothing;
        break;
    case PageCommand::HideToolbar:
    case PageCommand::HideAddressBar:
    case PageCommand::HideNavbar:
    case PageCommand::HideShellbar:
    case PageCommand::HideRebar:
    case PageCommand::HideKioskBar:
        // Every bar command reads its first argument the same way, through pageBarShown.
        action.Show = pageBarShown(pageArgumentText(arguments, 0));
        break;
    case PageCommand::Open:
    case PageCommand::HomePage:
        // Open and HomePage carry the page's text unchanged; unlike the file commands, they are
        // not checked against any folder.
        action.Text = pageArgumentText(arguments, 0);
        break;
    case PageCommand::HistoryFile:
    case PageCommand::AccessMessageFile:
    case PageCommand::CheckURLFile:
        // takePageFile may turn the outcome into Refused and fill Refusal; when it accepts the
        // file, the outcome stays Run.
        takePageFile(config, pageArgumentText(arguments, 0), decision);
        break;
    }
    return decision;
}

std::vector<std::string> publishedIEPageCommandNames(const CZELConfiguration &config)
{
    std::vector<std::string> names;
    if (!config.Java.EnableExternalJava)
        return names;
    for (PageCommand command : kIeOrder) {
        const std::string &name = pageCommandName(config, command);
        // Unlike publishedPageCommandNames, this list includes the session-ending commands and
        // lists a name shared by two keys only once.
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    }
    return names;
}

int32_t ieActivityValue(int countdown)
{
    // A negative countdown is reported as 0.
    return countdown < 0 ? 0 : static_cast<int32_t>(countdown);
}

PageCommandDecision decideIEPageCommand(
    const CZELConfiguration &config, std::string_view name, std::span<const PageArgument> arguments)
{
    PageCommandDecision decision;
    const std::optional<int> id = ieDispatchId(config, name);
    // A name must map to an id and the id back to a command. An unknown name fails the call with
    // Succeeded false, whereas the Chromium path leaves the decision at its default.
    const std::optional<PageCommand> command = id ? pageCommandOfIeId(*id) : std::nullopt;
    if (!command) {
        decision.Succeeded = false;
        return decision;
    }
    PageCommandAction &action = decision.Action;
    action.Command = *command;
    decision.Outcome = PageCommandOutcome::Run;
    switch (*command) {
    case PageCommand::Exit:
    case PageCommand::ReadINIFile:
    case PageCommand::Print:
    case PageCommand::Close:
    case PageCommand::AddressBarReadOnly:
    case PageCommand::Logoff:
    case PageCommand::Reboot:
    case PageCommand::Shutdown:
        break;
    case PageCommand::Overrides:
        // Overrides is recognised but reported as a failed call, while its outcome stays Run.
        decision.Succeeded = false;
        break;
    case PageCommand::GetActivity:
        // GetActivity runs nothing; ReturnsActivity tells the caller to hand a value back, which
        // this engine's calls can do.
        decision.Outcome = PageCommandOutcome::Nothing;
        decision.ReturnsActivity = true;
        break;
    case PageCommand::Open:
        // Open is recognised on this engine but runs nothing.
        decision.Outcome = PageCommandOutcome::Nothing;
        break;
    case PageCommand::Activity:
    case PageCommand::SetActivity:
        // Both activity commands accept a number or text here, converted by ieNumberArgument, so
        // "45" and 45 both give 45 seconds.
        action.Seconds = ieNumberArgument(arguments, 0);
        break;
    case PageCommand::Execute:
    case PageCommand::StartApp:
        // One or two arguments are required. None, or three and more, fail the call and run
        // nothing.
        if (arguments.empty() || arguments.size() > 2) {
            decision.Outcome = PageCommandOutcome::Nothing;
            decision.Succeeded = false;
            break;
        }
        action.Text = ieTextArgument(arguments, 0);
        action.Arguments = ieTextArgument(arguments, 1);
        if (action.Text.empty())
            decision.Outcome = PageCommandOutcome::Nothing;
        break;
    case PageCommand::HideToolbar:
    case PageCommand::HideAddressBar:
    case PageCommand::HideNavbar:
    case PageCommand::HideShellbar:
    case PageCommand::HideRebar:
    case PageCommand::HideKioskBar:
        action.Show = pageBarShown(ieTextArgument(arguments, 0));
        break;
    case PageCommand::HomePage:
        action.Text = ieTextArgument(arguments, 0);
        break;
    case PageCommand::HistoryFile:
    case PageCommand::AccessMessageFile:
    case PageCommand::CheckURLFile:
        // As on the Chromium path, a text or number argument is taken as the file, and a file
        // outside the permitted folders is refused.
        takePageFile(config, ieTextArgument(arguments, 0), decision);
        break;
    }
    return decision;
}

} // namespace zel
