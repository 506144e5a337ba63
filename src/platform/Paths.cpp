// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace zel::platform {

namespace {

// An unset variable and an empty one give the same result.
std::string envOrEmpty(const char *name)
{
    const char *value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An empty path becomes "/".
std::string withTrailingSlash(std::string path)
{
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

// Reads XDG_DOCUMENTS_DIR from the user-dirs file: a line XDG_DOCUMENTS_DIR="$HOME/..." or an
// absolute path; anything else is not a usable answer.
std::string documentsFromUserDirs(const std::string &configHome, const std::string &home)
{
    // A missing or unreadable file gives an empty answer, and the caller then falls back to home +
    // "/Documents".
    const auto text = readWholeFile(configHome + "/user-dirs.dirs");
    if (!text)
        return {};
    LineReader lines(*text);
    for (std::string_view line; lines.next(line);) {
        constexpr std::string_view prefix = "XDG_DOCUMENTS_DIR=";
        // The first matching line with a usable quoted value wins; malformed matches are skipped
        // and the search goes on.
        if (line.substr(0, prefix.size()) != prefix)
            continue;
        line.remove_prefix(prefix.size());
        if (line.size() < 2 || line.front() != '"' || line.back() != '"')
            continue;
        line = line.substr(1, line.size() - 2);
        std::string result;
        // With home "/home/a", the value "$HOME/Docs" becomes "/home/a/Docs".
        if (line.substr(0, 5) == "$HOME") {
            result = home + std::string(line.substr(5));
        } else if (!line.empty() && line.front() == '/') {
            result = std::string(line);
        } else {
            continue;
        }
        // The user-dirs file escapes '"', '\' and '$' with a backslash.
        std::string unescaped;
        // A backslash is dropped and the character after it kept as it is; a lone backslash at the
        // very end is kept.
        for (size_t i = 0; i < result.size(); ++i) {
            if (result[i] == '\\' && i + 1 < result.size())
                ++i;
            unescaped += result[i];
        }
        // Trailing slashes are stripped, but a value of "/" stays "/".
        while (unescaped.size() > 1 && unescaped.back() == '/')
            unescaped.pop_back();
        return unescaped;
    }
    return {};
}

} // namespace

std::string appPath()
{
    // readlink neither terminates nor reports truncation. A result that fills the whole buffer may
    // be cut, so the buffer is doubled and the call repeated.
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return {};
        if (static_cast<size_t>(n) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::string appFolder()
{
    return folderOf(appPath());
}

// The folder keeps its trailing slash: "a/b" gives "a/", and a name without any slash gives an
// empty string.
std::string folderOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

bool hasSeparator(std::string_view name)
{
    return name.find_first_of("\\/") != std::string_view::npos;
}

// A leading backslash counts as absolute too, matching the separators accepted elsewhere here.
bool isAbsolutePath(std::string_view path)
{
    return !path.empty() && (path.front() == '/' || path.front() == '\\');
}

std::string toNativeSeparators(std::string_view path)
{
    std::string out(path);
    for (char &c : out) {
        if (c == '\\')
            c = '/';
    }
    return out;
}

std::string resolvePath(std::string_view name, std::string_view folder, RelativePathRule rule)
{
    switch (rule) {
    // "./x" or ".\x" and bare names resolve against folder. Any other name containing a separator
    // is used as given, with backslashes turned into slashes.
    case RelativePathRule::DotPrefixedAndBareNames:
        if (name.empty())
            return {};
        if (name.size() >= 2 && name[0] == '.' && (name[1] == '\\' || name[1] == '/'))
            return std::string(folder) + toNativeSeparators(name.substr(2));
        if (!hasSeparator(name))
            return std::string(folder) + std::string(name);
        return toNativeSeparators(name);
    case RelativePathRule::EveryRelativeName: {
        // With folder "/d/", "sub\f" becomes "/d/sub/f", while "\x" stays "/x".
        std::string path = toNativeSeparators(name);
        return isAbsolutePath(path) ? path : std::string(folder) + path;
    }
    }
    // Reached only for a rule value outside the two enumerators.
    return toNativeSeparators(name);
}

bool fileExists(const std::string &path)
{
    // stat follows symbolic links, so a dangling link counts as missing.
    struct stat st { };
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string tempFolder()
{
    const std::string tmp = envOrEmpty("TMPDIR");
    return withTrailingSlash(tmp.empty() ? std::string("/tmp") : tmp);
}

std::string homeFolder()
{
    // A set HOME wins over the password database, whatever its content.
    std::string home = envOrEmpty("HOME");
    if (!home.empty())
        return home;
    // If the fixed buffer is too small, getpwuid_r fails and the result is an empty string.
    std::vector<char> buffer(16384);
    struct passwd pw { };
    struct passwd *result = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result
        && result->pw_dir)
        return result->pw_dir;
    return {};
}

std::string documentsFolder()
{
    const std::string home = homeFolder();
    std::string configHome = envOrEmpty("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (configHome.empty() || configHome.front() != '/')
        configHome = home + "/.config";
    std::string documents = documentsFromUserDirs(configHome, home);
    // When no home is found either, this yields "/Documents".
    if (documents.empty())
        documents = home + "/Documents";
    return documents;
}

std::string runtimeFolder()
{
    // Gives the folder without a trailing slash.
    const std::string runtime = envOrEmpty("XDG_RUNTIME_DIR");
    if (!runtime.empty())
        return withTrailingSlash(runtime) + "zel";
    return "/tmp/zel-" + std::to_string(::getuid());
}

} // namespace zel::platform
