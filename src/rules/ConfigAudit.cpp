// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/ConfigAudit.h"

#include "access/FilterList.h"
#include "config/Configuration.h"
#include "platform/Text.h"
#include "rules/LockdownGate.h"
#include "rules/MediaCapture.h"
#include "rules/PageCommands.h"

namespace zel {

namespace {

// More tabs or windows than any limit an administrator writes.
constexpr int kEndlessCount = 1 << 30;

// The URL list counts as in force only when CheckURLAccess is on and CheckURLFile names a file.
// CheckURLAccess with an empty file name counts as no list for every route below.
bool urlListInForce(const CZELConfiguration &config)
{
    return config.Security.CheckURLAccess && !config.Files.CheckURLFile.empty();
}

// The 1-based numbers of the lines of a loaded list that answer "!" (a file opened with the
// desktop's handler).
std::vector<size_t> bangLines(const CZELConfiguration &config, FilterListKind kind)
{
    std::vector<size_t> found;
    // There is nothing to report when no lists were loaded (FilterLists is null) or when this kind
    // has no compiled list. Either case returns an empty vector.
    const CompiledFilterList *list = config.FilterLists ? config.FilterLists->list(kind) : nullptr;
    if (!list)
        return found;
    for (size_t i = 0; i < list->size(); ++i) {
        const FilterLine &line = list->line(i);
        // Only pattern lines whose result is "!" count. The index is 0-based and the report is
        // 1-based, so "!" on indices 0 and 4 gives {1, 5}.
        if (line.type == FilterLine::Type::Pattern && line.result == FilterBang)
            found.push_back(i + 1);
    }
    return found;
}

// Joins the numbers with ", ". {3, 7, 12} gives "3, 7, 12", and an empty vector gives "".
std::string lineNumbers(const std::vector<size_t> &lines)
{
    std::string text;
    for (size_t n : lines)
        text += (text.empty() ? "" : ", ") + std::to_string(n);
    return text;
}

void addressBox(const CZELConfiguration &config, std::vector<AuditFinding> &out)
{
    // A URL list in force checks what any address box takes, so this route is closed whatever the
    // boxes show.
    if (urlListInForce(config))
        return;
    const bool mainBox = config.Browser.ShowAddressBar && !config.Browser.AddressBarReadOnly;
    // The counts are 0, so this asks whether a first second window may open at all, either from a
    // page or from the New Window command. It does not ask whether a limit has been reached.
    const bool secondWindows = decideOpen(config, { OpenKind::PageWindow, 0, 0 }).allowed()
        || decideOpen(config, { OpenKind::NewWindowCommand, 0, 0 }).allowed();
    const bool secondBox = secondWindows && config.SecondWindow.ShowAddressBar;
    if (!mainBox && !secondBox)
        return;
    // The parentheses name the open boxes. Main box only gives "(main window)", second windows
    // only gives "(second windows)", and both give "(main window, second windows)".
    AuditFinding f { EscapeRoute::AddressWithoutList,
        std::string("an address box (") + (mainBox ? "main window" : "")
            + (mainBox && secondBox ? ", " : "") + (secondBox ? "second windows" : "")
            + ") takes any address and no URL list checks it",
        { "[Security] CheckURLAccess=TRUE with a list in [Files] CheckURLFile" } };
    // The main window's box closes either by hiding it or by making it read-only. The second
    // windows' key is added only when their box is open.
    if (mainBox) {
        f.ClosingKeys.emplace_back("[Browser] ShowAddressBar=FALSE");
        f.ClosingKeys.emplace_back("[Browser] AddressBarReadOnly=TRUE");
    }
    if (secondBox)
        f.ClosingKeys.emplace_back("[SecondWindow] ShowAddressBar=FALSE (for the second windows)");
    out.push_back(std::move(f));
}

void fileDialogs(const CZELConfiguration &config, std::vector<AuditFinding> &out)
{
    const bool upload = decideFileDialog(config, FileDialogKind::Upload).allowed();
    const bool printToFile = decideFileDialog(config, FileDialogKind::PrintToFile).allowed();
    // Either dialog alone is enough for a finding. Both are asked through decideFileDialog, which
    // the session also uses.
    if (!upload && !printToFile)
        return;
    // ieTabs only changes the wording: the finding is reported either way. IE tabs count when the
    // open-in-IE check is on or when the New Tab (IE) command may open one.
    const bool ieTabs = config.Browser.CheckOpenIE
        || decideOpen(config, { OpenKind::NewIETabCommand, 0, 0 }).allowed();
    std::string text = "file dialogs open onto the terminal's folders (";
    text += upload ? "a page's file input" : "";
    text += upload && printToFile ? ", " : "";
    text += printToFile ? "printing into a file" : "";
    // Upload only, with no IE tabs, ends the text as "...folders (a page's file input)". Both
    // dialogs with IE tabs give "(a page's file input, printing into a file), in Chromium tabs and
    // in IE tabs ...".
    text += ieTabs ? "), in Chromium tabs and in IE tabs (New Tab (IE) or the open-in-IE list)"
                   : ")";
    out.push_back(
        { EscapeRoute::FileDialogs, std::move(text), { "[Security] DisableFileOpen=TRUE" } });
}

void unlimitedWindows(const CZELConfiguration &config, std::vector<AuditFinding> &out)
{
    // The question is asked with kEndlessCount tabs or windows already open. Any limit an
    // administrator writes lies below 1 << 30 and so refuses here, and an allowed answer means no
    // limit applies.
    const bool tabs = decideOpen(config, { OpenKind::PageTab, kEndlessCount, 0 }).allowed();
    const bool windows = decideOpen(config, { OpenKind::PageWindow, 0, kEndlessCount }).allowed();
    if (!tabs && !windows)
        return;
    std::string what = tabs && windows ? "tabs and second windows"
        : tabs                         ? "tabs"
                                       : "second windows";
    AuditFinding f { EscapeRoute::UnlimitedWindows,
        "a page may open " + what
            + " without limit (pop-ups until the terminal runs out of memory)",
        { "[Browser] MaxTabsPerWindow=N, any limit above 0" } };
    // With both routes open, DisableNewTab and DisableNewWindow form a single key that needs both
    // values. With one route open, its own key alone is listed.
    if (tabs && windows)
        f.ClosingKeys.emplace_back(
            "[Browser] DisableNewTab=TRUE with [Browser] DisableNewWindow=TRUE");
    else
        f.ClosingKeys.emplace_back(
            tabs ? "[Browser] DisableNewTab=TRUE" : "[Browser] DisableNewWindow=TRUE");
    out.push_back(std::move(f));
}

void inactivity(const CZELConfiguration &config, std::vector<AuditFinding> &out)
{
    // "warn" only tells the person; every other action ends or cleans the session.
    const bool warnOnly = platform::equalsIgnoreCase(config.Inactivity.InactivityAction, "warn");
    // All three conditions are needed. For example, a timer with 0 seconds, or any action spelled
    // "warn" in any case, is reported.
    if (config.Inactivity.InactivityTimer && config.Inactivity.InactivitySeconds > 0 && !warnOnly)
        return;
    out.push_back({ EscapeRoute::NoInactivityReset,
        "nothing ends a session the person walked away from: the next person finds it open",
        { "[Inactivity] InactivityTimer=TRUE with [Inactivity] InactivitySeconds above 0 and "
          "an [Inactivity] InactivityAction other than warn" } });
}

void cache(const CZELConfiguration &config, std::vector<AuditFinding> &out)
{
    // Clearing on close is the only thing that removes what a person leaves behind. Without it,
    // the finding is always added.
    if (config.Security.ClearCacheOnClose)
        return;
    out.push_back({ EscapeRoute::CacheKept,
        "cookies, log-ins, the cache and the history stay for the next person",
        { "[Security] ClearCacheOnClose=TRUE" } });
}

void openingDownloads(const CZELConfiguration &config, std::vector<AuditFinding> &out)
{
    std::vector<std::string> where;
    // The finding is built before its text is known. The text and keys are filled only when some
    // list has "!" lines, and otherwise nothing is pushed.
    AuditFinding f { EscapeRoute::DownloadsOpenPrograms, {}, {} };
    // The execute list is searched only when its check is on and a file is named. Removing the "!"
    // lines or turning the check off both close this part.
    if (config.Security.CheckExecuteAccess && !config.Files.ExecuteFilterFile.empty()) {
        const std::vector<size_t> lines = bangLines(config, ExecuteList);
        if (!lines.empty()) {
            where.push_back("the execute list " + config.Files.ExecuteFilterFile + " (line "
                + lineNumbers(lines) + ")");
            f.ClosingKeys.push_back("no \"!\" line in [Files] ExecuteFilterFile");
            f.ClosingKeys.emplace_back("[Security] CheckExecuteAccess=FALSE");
        }
    }
    // The URL list is searched under the same rule as the address-box route. Only removing its "!"
    // lines is offered as a key.
    if (urlListInForce(config)) {
        const std::vector<size_t> lines = bangLines(config, UrlAccessList);
        if (!lines.empty()) {
            where.push_back(
                "the URL list " + config.Files.CheckURLFile + " (line " + lineNumbers(lines) + ")");
            f.ClosingKeys.push_back("no \"!\" line in [Files] CheckURLFile");
        }
    }
    if (where.empty())
        return;
    f.Text
        = "downloaded files are opened with the desktop's program for their type: \"!\" lines of ";
    for (size_t i = 0; i < where.size(); ++i)
        f.Text += (i ? " and " : "") + where[i];
    out.push_back(std::move(f));
}

void pageCommands(const CZELConfiguration &config, std::vector<AuditFinding> &out)
{
    // With EnableExternalJava off, no page command is callable, so there is nothing to list.
    if (!config.Java.EnableExternalJava)
        return;
    std::string names;
    std::vector<std::string> keys;
    for (const PageCommandInfo &info : pageCommandTable()) {
        const std::string &name = pageCommandName(config, info.Command);
        // An empty name leaves the command out of both the text and the closing key.
        if (name.empty())
            continue;
        names += (names.empty() ? "" : ", ") + name;
        // Keys are collected in table order, in step with the names, so the emptied-key text
        // matches the listed commands.
        keys.push_back(std::string(info.Key));
    }
    if (names.empty())
        return;
    // The wording depends on the URL list, but the finding is reported either way.
    std::string who = urlListInForce(config) ? "every page the URL list allows"
                                             : "every page (there is no URL list)";
    std::string emptied = "an empty value for [Java] ";
    // Joins the keys into one closing key. Keys A and B give "an empty value for [Java] A, B".
    for (size_t i = 0; i < keys.size(); ++i)
        emptied += (i ? ", " : "") + keys[i];
    out.push_back(
        { EscapeRoute::PageCommandsForEverySite, who + " may call the page commands " + names,
            { "[Java] EnableExternalJava=FALSE", emptied } });
}

void media(const CZELConfiguration &config, std::vector<AuditFinding> &out)
{
    // Asks the same DecideMediaCapture the session uses, for camera and microphone together, with
    // a default-constructed MediaCaptureAnswers.
    const MediaAnswer answer = DecideMediaCapture(
        config, MediaDevice::CameraAndMicrophone, "https://site.invalid", MediaCaptureAnswers());
    // Only Deny closes the route. Grant and any other answer differ only in the text.
    if (answer == MediaAnswer::Deny)
        return;
    out.push_back({ EscapeRoute::MediaCapture,
        answer == MediaAnswer::Grant
            ? std::string("pages may use the camera and the microphone without asking")
            : std::string("pages may use the camera and the microphone once the person at the "
                          "terminal agrees"),
        { "[Security] MediaCapture=Deny" } });
}

} // namespace

std::vector<AuditFinding> auditConfiguration(const CZELConfiguration &config)
{
    // The call order sets the order of the findings, which the header promises follows
    // EscapeRoute. Reordering the calls reorders the report.
    std::vector<AuditFinding> out;
    addressBox(config, out);
    fileDialogs(config, out);
    unlimitedWindows(config, out);
    inactivity(config, out);
    cache(config, out);
    openingDownloads(config, out);
    pageCommands(config, out);
    media(config, out);
    return out;
}

std::string formatAudit(const std::vector<AuditFinding> &findings)
{
    if (findings.empty())
        return "No escape routes found.\n";
    std::string out;
    // One finding with two closing keys becomes three lines: one "open:" line and two indented
    // "close with:" lines.
    for (const AuditFinding &f : findings) {
        out += "open: " + f.Text + "\n";
        for (const std::string &key : f.ClosingKeys)
            out += "  close with: " + key + "\n";
    }
    return out;
}

} // namespace zel
