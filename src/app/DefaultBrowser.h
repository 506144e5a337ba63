// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// [Security] SetZELAsDefault: the program as the person's default browser on the desktop, by the
// freedesktop rules every opener follows (xdg-open, gio, the desktop's file managers): the
// user's mimeapps.list names our desktop entry as the default application for web addresses
// and HTML files, and that entry (in the user's data folder, so that it also names a program
// run from a build folder) starts this program with the address. A link another program opens
// then reaches this browser, whose second start hands it to the running one.

#include "platform/Environment.h"

#include <string>
#include <string_view>

namespace zel {

// The desktop entry's name, as mimeapps.list names it.
inline constexpr std::string_view kBrowserDesktopId = "zel.desktop";

// What the defaults are set for, in this order.
inline constexpr std::string_view kBrowserTypes[]
    = { "x-scheme-handler/http", "x-scheme-handler/https", "text/html" };

// mimeapps.list text with desktopId as the default of each of kBrowserTypes in its
// [Default Applications] section: an existing line of one of those types is replaced in place,
// the missing ones are added at the end of the section, which is added at the end of the text
// when there is none. Every other line stays as it was; line ends become "\n".
std::string withDefaultBrowser(std::string_view mimeapps, std::string_view desktopId);

// The desktop entry that starts program with an address ("%u"), for kBrowserTypes, hidden from
// the desktop's menus.
std::string browserDesktopEntry(std::string_view program);

// The user's folders by the XDG rules: $XDG_CONFIG_HOME or $HOME/.config, and
// $XDG_DATA_HOME/applications or $HOME/.local/share/applications. Empty when neither variable
// of a pair is set (absolute paths only).
struct DefaultBrowserFiles {
    std::string MimeApps; // <config>/mimeapps.list
    std::string DesktopEntry; // <data>/applications/zel.desktop
};
DefaultBrowserFiles defaultBrowserFiles(const platform::EnvLookup &env);

// Writes the desktop entry and the defaults (each file replaced whole, folders made as needed).
// false, with the reason in error, when a file could not be written; what was written stays.
bool SetAsDefaultBrowser(
    std::string_view program, const platform::EnvLookup &env, std::string &error);

} // namespace zel
