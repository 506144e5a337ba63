// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands a page may call: each has a [Java] key whose value is the name the page calls it
// by (an empty value: it cannot be called), the arguments it reads and the dispatch number the
// other engine's window.external object answers for it. [Java] EnableExternalJava switches all
// of them off. What a call does is decided here; the windows carry it out.

#include "config/Configuration.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// In the order the Chromium dispatcher compares the names.
enum class PageCommand : uint8_t {
    Exit,
    Activity,
    SetActivity,
    GetActivity,
    Execute,
    ReadINIFile,
    Print,
    Logoff,
    Reboot,
    Shutdown,
    HideToolbar,
    HideAddressBar,
    Overrides,
    Close,
    Open,
    StartApp,
    HideNavbar,
    HideShellbar,
    HideRebar,
    HideKioskBar,
    AddressBarReadOnly,
    HomePage,
    HistoryFile,
    AccessMessageFile,
    CheckURLFile,
};

// What a Chromium call reads at an argument position.
enum class PageArgumentRead : uint8_t { Nothing, Text, Number };

struct PageCommandInfo {
    PageCommand Command;
    std::string_view Key; // "JavaExit"
    KeyString JavaKeys::*Name; // the member holding the callable name
    PageArgumentRead First; // Chromium: what positions 0 and 1 are read as
    PageArgumentRead Second;
    int IeId; // the other engine's dispatch number
};

// Every command, in the order the Chromium dispatcher compares them.
std::span<const PageCommandInfo> pageCommandTable();
const PageCommandInfo &pageCommandInfo(PageCommand command);
// The callable name of a command as configured now (empty: it cannot be called).
const std::string &pageCommandName(const CZELConfiguration &config, PageCommand command);

// The command a Chromium page's call by `name` stands for: the first key, in the dispatcher's
// order, whose value equals the name exactly (letter case counts). Empty keys match nothing;
// nothing at all while [Java] EnableExternalJava is FALSE.
std::optional<PageCommand> matchPageCommand(const CZELConfiguration &config, std::string_view name);

// The names published as functions on every frame's window in Chromium tabs, in publishing
// order (JavaExit, JavaActivity, JavaHideToolbar, JavaExecute, ..., JavaClose, JavaOpen), one
// per non-empty key; none while EnableExternalJava is FALSE. The three session-ending commands
// (Logoff, Reboot, Shutdown) belong to the other engine's tabs and are never published.
std::vector<std::string> publishedPageCommandNames(const CZELConfiguration &config);

// The other engine: the dispatch number of `name`, comparing in its own order (JavaHideToolbar
// before JavaExecute), exactly; nothing for an unknown name or while EnableExternalJava is
// FALSE. And the command of a dispatch number.
std::optional<int> ieDispatchId(const CZELConfiguration &config, std::string_view name);
std::optional<PageCommand> pageCommandOfIeId(int id);

// One argument of a call as the page passed it: text, a whole number that fits 32 bits, or
// nothing (any other value: a boolean, a fraction, an object, undefined).
struct PageArgument {
    enum class Kind : uint8_t { Empty, Text, Number };
    Kind Type = Kind::Empty;
    std::string Text;
    int32_t Number = 0;

    static PageArgument text(std::string value) { return { Kind::Text, std::move(value), 0 }; }
    static PageArgument number(int32_t value) { return { Kind::Number, {}, value }; }
    bool operator==(const PageArgument &) const = default;
};

// A position read as text: empty unless the page passed text there.
std::string pageArgumentText(std::span<const PageArgument> arguments, size_t position);
// A position read as a number: 0 unless the page passed a number there (text is not converted).
int32_t pageArgumentNumber(std::span<const PageArgument> arguments, size_t position);

// Decimal text to a number as the wide C library conversion with a 32-bit long does it: leading
// white space, an optional sign, then digits as far as they go; no digit gives 0, a value beyond
// the range gives the nearest limit.
int32_t wideTextToLong(std::string_view text);

// The bar commands: "FALSE" in any letter case shows the bar; any other text (also empty,
// "0" or "no") hides it.
bool pageBarShown(std::string_view text);

// What a call is to do, with its arguments read.
struct PageCommandAction {
    PageCommand Command = PageCommand::Exit;
    // Execute and StartApp: the program; Open and HomePage: the address; the file commands:
    // the file as the program will use it.
    std::string Text;
    // Execute and StartApp: the argument text (empty when absent).
    std::string Arguments;
    // Activity and SetActivity: the new activity countdown.
    int32_t Seconds = 0;
    // The bar commands: shown (true) or hidden.
    bool Show = false;
};

enum class PageCommandOutcome {
    Run, // carry out Action
    NoMatch, // commands are off, or no key has the name
    Nothing, // recognised, nothing to do: GetActivity, Execute or StartApp without a program,
             // and in Chromium tabs the session-ending commands
    Refused, // a file command naming a file outside the configured folders (Refusal says why)
};

struct PageCommandDecision {
    PageCommandOutcome Outcome = PageCommandOutcome::NoMatch;
    PageCommandAction Action;
    std::string Refusal;
    // The other engine's answer to the call: S_OK (true) or S_FALSE (false), both success codes
    // a page's script cannot tell apart.
    bool Succeeded = true;
    // The other engine's GetActivity: the call returns ieActivityValue of the countdown.
    bool ReturnsActivity = false;
};

// The folders a page may take files from: those that already hold the configured files
// ([Files] HistoryFile, AccessMessageFile, CheckURLFile as they are now) and the INI file's
// folder, each absolute and ending in "/"; addresses and relative names give none.
std::vector<std::string> pageFileFolders(const CZELConfiguration &config);

// A file a page names for JavaHistoryFile, JavaAccessMessageFile or JavaCheckURLFile: resolved
// as the INI's file names are (ResolveFilePath: "\" is "/", ".\" and bare names are the
// program's folder); taken only when the result is absolute, has no "." or ".." part and lies
// directly in one of `folders`. The resolved path, or nothing.
std::optional<std::string> pageFileAccepted(
    const CZELConfiguration &config, std::string_view file, std::span<const std::string> folders);

// A call in a Chromium tab: the command its name matches, with its arguments read as that
// command reads them. The file commands take only files pageFileAccepted accepts.
PageCommandDecision decideChromiumPageCommand(const CZELConfiguration &config,
    std::string_view name, std::span<const PageArgument> arguments);

// The names the other engine's window.external object has, in its comparing order (JavaExit,
// JavaActivity, JavaSetActivity, JavaGetActivity, JavaHideToolbar, JavaExecute, ...), one per
// non-empty key, the session-ending commands included; none while EnableExternalJava is FALSE.
// A name two keys share is listed once.
std::vector<std::string> publishedIEPageCommandNames(const CZELConfiguration &config);

// What the other engine's GetActivity returns for an activity countdown: 0 when it is negative.
int32_t ieActivityValue(int countdown);

// A method call on the other engine's window.external object: the command of the name's
// dispatch number (ieDispatchId), its arguments in the order the page wrote them. It differs
// from the Chromium tabs' call:
// - a number position takes a number as it is and text as its decimal value (wideTextToLong); a
//   text position takes text as it is and a number as its decimal text; anything else is empty;
// - GetActivity returns the activity countdown (ReturnsActivity) and changes nothing;
// - Execute and StartApp take exactly one or two arguments (otherwise nothing, S_FALSE); the
//   second, when given, is the argument text;
// - Logoff, Reboot and Shutdown end the desktop session;
// - Open is recognised and does nothing; Overrides runs and answers S_FALSE;
// - the file commands take only files pageFileAccepted accepts, as in the Chromium tabs.
// An unknown name (or commands off) is NoMatch.
PageCommandDecision decideIEPageCommand(const CZELConfiguration &config, std::string_view name,
    std::span<const PageArgument> arguments);

} // namespace zel
