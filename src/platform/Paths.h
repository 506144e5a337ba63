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

// Which relative names resolvePath takes from the given folder. The program has two rules:
enum class RelativePathRule {
    // Configured file names ([Files] keys, list files): a leading ".\" or "./" stands for the
    // folder; a name with neither separator is taken from the folder; any other name is used as
    // written (separators mapped), so "..\x" and "logs\x" stay relative to the working folder
    // and "/a/../b" keeps its ".." components. An empty name stays empty.
    DotPrefixedAndBareNames,
    // The -ini= switch: every name that is not absolute (after mapping) is put after the folder
    // as it is written, so "./x" becomes "<folder>./x" and an empty name gives the folder itself.
    EveryRelativeName,
};

// A name from configuration or the command line made usable on Linux: "\" mapped to "/", then
// resolved against folder (which ends in "/") by the given rule.
std::string resolvePath(std::string_view name, std::string_view folder, RelativePathRule rule);

bool fileExists(const std::string &path); // any kind of file system object
std::string tempFolder(); // $TMPDIR or /tmp, with a trailing "/"
std::string documentsFolder(); // XDG documents folder, fallback ~/Documents
std::string homeFolder(); // $HOME, else the password database entry
std::string runtimeFolder(); // $XDG_RUNTIME_DIR/zel or /tmp/zel-<uid>, not created

} // namespace zel::platform
