// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Page scripts: files named by [PageScripts] that act on one page once it has loaded in a
// Chromium view, by running a script in it or by typing a text into it as if from the keyboard
// (a log-in form, for example). The files are read once at start-up
// (CZELConfiguration::LoadPageScripts); the view asks PageScriptsFor at each main-frame load
// end and carries out what it returns. Pure functions, no Qt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// One script file, as written.
struct ScriptFile {
    std::string PageAddress; // line 1: the whole address of the page, compared ignoring case
    std::string Delay; // line 2: milliseconds, its leading decimal number
    std::string Kind; // line 3: "JavaScript" or "TextOut" in any case; anything else does nothing
    std::string Body; // every further line, each followed by "\n"

    bool operator==(const ScriptFile &) const = default;
};

// A script file's text as a record. Lines end at "\n" (a "\r" before it goes too); a UTF-8
// byte order mark at the start is dropped. Lines 1 to 3 are taken in that order, missing ones
// left empty; everything after line 3 is the body. An empty file gives no record.
std::optional<ScriptFile> parseScriptFile(std::string_view text);

// The path of the file a [PageScripts] line names (the text after its first "="; a line
// without one is the name itself): every ".\" in it stands for appFolder (which ends in "/");
// else a name with neither "\" nor "/" is taken from appFolder; else it is used as written.
// "\" separators become "/".
std::string scriptFilePath(std::string_view sectionLine, std::string_view appFolder);

enum class PageScriptKind { JavaScript, TextOut };

// One script to carry out on a loaded page.
struct PageScriptRun {
    PageScriptKind Kind = PageScriptKind::JavaScript;
    int DelayMs = 0; // to wait before this one, counted from the end of the one before
    std::string Body;

    bool operator==(const PageScriptRun &) const = default;
};

// The scripts for the page at address, in list order: every record whose PageAddress equals
// the address ignoring case (no patterns: a trailing "/" makes another address) and whose kind
// is one of the two. The delay is the leading decimal number of the delay text; no number, or
// a negative one, is no delay.
std::vector<PageScriptRun> PageScriptsFor(
    const std::vector<ScriptFile> &scripts, std::string_view address);

// How one character of a TextOut body is typed on the keyboard layout: a named key for the
// control characters the layout has, otherwise the character's own key, with Shift held when
// the layout needs it. The layout is the US one; a character it does not have is typed as its
// own text without Shift, and other control characters are not typed at all.
enum class TypedKey {
    Character, // the key that gives Character
    Return, // "\n" and "\r"
    Tab,
    Backspace,
    Escape,
};
struct KeyStroke {
    TypedKey Key = TypedKey::Character;
    char32_t Character = 0; // the character typed (for the named keys their control character)
    bool Shift = false;

    bool operator==(const KeyStroke &) const = default;
};

// The key strokes of a UTF-8 text, in order (invalid bytes are skipped).
std::vector<KeyStroke> keyStrokesFor(std::string_view utf8);

} // namespace zel
