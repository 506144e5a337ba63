// SPDX-License-Identifier: GPL-3.0-or-later
#include "chromium/EngineProcess.h"

#include "chromium/ErrorPage.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace zel {

namespace {

// Toolkit options that take the next argument as their value.
constexpr std::array kOptionsWithValue {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "qwindowicon",
    "qwindowtitle",
    "session",
    "display",
    "geometry",
    "style",
    "stylesheet",
    "title",
    "name",
    "qmljsdebugger",
};
// Toolkit options without a value.
constexpr std::array kOptionsAlone { "reverse", "widgetcount", "nograb", "dograb", "sync",
    "testability" };

// Strips one or two leading dashes: "--style=fusion" gives "style=fusion" and "-sync" gives
// "sync". Anything shorter than two characters or not starting with '-' gives an empty name, which
// callers treat as a plain argument to keep.
std::string_view optionName(std::string_view argument)
{
    if (argument.size() < 2 || argument[0] != '-')
        return {};
    argument.remove_prefix(argument[1] == '-' ? 2 : 1);
    return argument;
}

// Matches by prefix, so "remote-debugging-port=N" and "inspect-brk" both count, with or without a
// value.
bool isDebuggingSwitch(std::string_view name)
{
    return name.starts_with("remote-debugging") || name.starts_with("inspect");
}

template <size_t N> bool contains(const std::array<const char *, N> &names, std::string_view name)
{
    return std::any_of(
        names.begin(), names.end(), [name](const char *n) { return name == std::string_view(n); });
}

} // namespace

// Argument 0, the program, is always kept. Worked example: {"zel", "-platform", "xcb",
// "--style=fusion", "page"} gives {"zel", "page"}. "xcb" is skipped as the value of "platform",
// and "style" carries its value after '='.
std::vector<std::string> withoutEngineArguments(const std::vector<std::string> &arguments)
{
    std::vector<std::string> kept;
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (i == 0) {
            kept.push_back(arguments[0]);
            continue;
        }
        const std::string_view name = optionName(arguments[i]);
        if (name.empty()) {
            kept.push_back(arguments[i]);
            continue;
        }
        // Everything after this separator would go to the engine.
        if (name == "webEngineArgs")
            break;
        if (isDebuggingSwitch(name))
            continue;
        // Without '=', find gives npos and bare is the whole name.
        const std::string_view bare = name.substr(0, name.find('='));
        if (contains(kOptionsAlone, name))
            continue;
        if (contains(kOptionsWithValue, bare)) {
            // When a value-taking option is the last argument, ++i steps past the end and the loop
            // ends.
            if (bare.size() == name.size())
                ++i; // the value follows as its own argument
            continue;
        }
        kept.push_back(arguments[i]);
    }
    return kept;
}

std::string withoutDebuggingFlags(std::string_view flags)
{
    // Splits on any whitespace and rejoins the kept tokens with single spaces. A token without a
    // leading dash is never a debugging switch and is kept.
    std::istringstream in { std::string(flags) };
    std::string token;
    std::string result;
    while (in >> token) {
        if (isDebuggingSwitch(optionName(token)))
            continue;
        if (!result.empty())
            result += ' ';
        result += token;
    }
    return result;
}

void prepareEngineProcess(int &argc, char **argv)
{
    std::vector<std::string> arguments(argv, argv + argc);
    const std::vector<std::string> kept = withoutEngineArguments(arguments);
    // Rewrites argv in place only when something was dropped; otherwise argc and argv stay
    // untouched.
    if (kept.size() != arguments.size()) {
        // Keep the original storage: argv strings must live as long as the application.
        int out = 0;
        size_t k = 0;
        // kept is an ordered subsequence of argv, so one forward walk finds each kept string in
        // turn. An equal string met earlier takes the same text, so the result reads the same.
        for (int i = 0; i < argc && k < kept.size(); ++i) {
            if (kept[k] == argv[i]) {
                argv[out++] = argv[i];
                ++k;
            }
        }
        // Nulls the freed tail so no stale pointer follows the new argc.
        for (int i = out; i < argc; ++i)
            argv[i] = nullptr;
        argc = out;
    }

    // Removes every environment route to remote debugging: this variable, and the debugging
    // switches inside the flags variable.
    unsetenv("QTWEBENGINE_REMOTE_DEBUGGING");
    if (const char *flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) {
        const std::string cleaned = withoutDebuggingFlags(flags);
        setenv("QTWEBENGINE_CHROMIUM_FLAGS", cleaned.c_str(), 1);
    }
    registerErrorPageScheme();
}

void applySandboxRule()
{
    if (geteuid() == 0) {
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        std::fputs("ZEL: running as root: the engine's renderer sandbox is switched off\n", stderr);
    }
}

// Adds only flags missing as whole tokens, and records each one as it is added. Present "--a" with
// flags {"--b", "--a", "--b"} gives "--a --b".
void addEngineFlags(const std::vector<std::string> &flags)
{
    const char *present = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
    std::string text = present ? present : "";
    std::vector<std::string> have;
    {
        std::istringstream in(text);
        std::string token;
        while (in >> token)
            have.push_back(token);
    }
    for (const std::string &flag : flags) {
        if (std::find(have.begin(), have.end(), flag) != have.end())
            continue;
        if (!text.empty())
            text += ' ';
        text += flag;
        have.push_back(flag);
    }
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", text.c_str(), 1);
}

} // namespace zel
