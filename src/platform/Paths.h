// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zel::platform {

// The resolved program file (/proc/self/exe) and its folder with a trailing "/".
std::string appPath(); // empty when /proc/self/exe cannot be read
std::string appFolder(); // folderOf(appPath())
std::string folderOf(std::string_view path); // "/a/b/c" -> "/a/b/"; "c" -> ""

// Windows-style file names from configuration: "\" and "/" are both separators.
bool hasSeparator(std::string_view name);
// Absolute on Linux: begins with "/" (also "\" once separators are mapped).
bool isAbsolutePath(std::string_view path);
// Maps "\" to "/".
std::string toNativeSeparators(std::string_view path);

// Resolution of a configured file name against the program's folder (appFolder ends in "/"):
// a leading ".\" or "./" stands for the program's folder; a name with neither separator is
// taken from the program's folder; anything else is used as written (separators mapped), so
// "..\x" and "/a/../b" keep their ".." components. An empty name stays empty.
std::string resolveAgainstFolder(std::string_view name, std::string_view appFolder);

bool fileExists(const std::string &path); // any kind of file system object
// The whole content of a file; std::nullopt (errno set) when it cannot be opened or read, or is a
// folder.
std::optional<std::string> readWholeFile(const std::string &path);
std::string tempFolder(); // $TMPDIR or /tmp, with a trailing "/"
std::string documentsFolder(); // XDG documents folder, fallback ~/Documents
std::string homeFolder(); // $HOME, else the password database entry
std::string runtimeFolder(); // $XDG_RUNTIME_DIR/zel or /tmp/zel-<uid>, not created

} // namespace zel::platform
