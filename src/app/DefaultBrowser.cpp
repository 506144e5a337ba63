// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/DefaultBrowser.h"

#include "platform/Files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace zel {

namespace {

// Blanks and tabs are stripped at both ends, and a carriage return only at the end.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The key of a "key=value" line, or empty.
std::string_view keyOf(std::string_view line)
{
    // The key ends at the first '='. A line without one gives an empty key, which matches none of
    // kBrowserTypes.
    const size_t equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : trimmed(line.substr(0, equals));
}

bool isBrowserType(std::string_view key)
{
    for (std::string_view type : kBrowserTypes)
        if (key == type)
            return true;
    return false;
}

// An XDG variable counts only when it holds an absolute path; otherwise HOME plus homeRest is
// used. Example: with XDG_CONFIG_HOME unset and HOME=/home/a, the result is "/home/a/.config". A
// relative or missing HOME gives empty.
std::string folderOf(const platform::EnvLookup &env, const char *xdgName, const char *homeRest)
{
    if (std::optional<std::string> value = env(xdgName); value && value->starts_with('/'))
        return *value;
    if (std::optional<std::string> home = env("HOME"); home && home->starts_with('/'))
        return *home + homeRest;
    return {};
}

bool writeFile(const std::string &path, std::string_view content, std::string &error)
{
    std::error_code ignored;
    // A folder that cannot be made is not reported here. The write that follows fails and reports
    // instead.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    if (platform::writeFileAtomically(path, content))
        return true;
    // The reason is whatever errno holds after the failed write.
    error = path + ": " + std::strerror(errno);
    return false;
}

} // namespace

std::string withDefaultBrowser(std::string_view mimeapps, std::string_view desktopId)
{
    std::vector<std::string_view> lines;
    // Splits on '\n' and drops one trailing '\r'. Text ending in "\n" gives no extra empty last
    // line, and a last line without "\n" is still kept.
    for (size_t start = 0; start < mimeapps.size();) {
        const size_t end = mimeapps.find('\n', start);
        const size_t stop = end == std::string_view::npos ? mimeapps.size() : end;
        std::string_view line = mimeapps.substr(start, stop - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = stop + 1;
    }
    const auto entry
        = [&](std::string_view type) { return std::string(type) + "=" + std::string(desktopId); };
    std::string out;
    bool inSection = false;
    bool sectionSeen = false;
    // Holds the types still to be added. closeSection appends them and empties the list, so a
    // later [Default Applications] section gets no additions, though its matching lines are still
    // replaced.
    std::vector<std::string_view> missing(std::begin(kBrowserTypes), std::end(kBrowserTypes));
    const auto closeSection = [&] {
        for (std::string_view type : missing)
            out += entry(type) + "\n";
        missing.clear();
    };
    for (std::string_view line : lines) {
        const std::string_view text = trimmed(line);
        // Any header closes the current section first, so the missing entries land before the next
        // header, not at the end of the file.
        if (text.starts_with('[')) {
            if (inSection)
                closeSection();
            inSection = text == "[Default Applications]";
            sectionSeen = sectionSeen || inSection;
        } else if (inSection && isBrowserType(keyOf(text))) {
            const std::string_view key = keyOf(text);
            std::erase(missing, key);
            out += entry(key) + "\n";
            continue;
        }
        // Every other line is copied unchanged, apart from the dropped '\r'.
        out += std::string(line) + "\n";
    }
    if (inSection)
        closeSection();
    // Example: empty input gives "[Default Applications]\n" followed by the three entries. Input
    // "[Added Associations]\nx=y\n" gets a blank line and then the new section.
    if (!sectionSeen) {
        // A text that is only one empty line is not given a second blank line.
        if (!out.empty() && out != "\n")
            out += "\n";
        out += "[Default Applications]\n";
        closeSection();
    }
    return out;
}

std::string browserDesktopEntry(std::string_view program)
{
    std::string types;
    for (std::string_view type : kBrowserTypes)
        types += std::string(type) + ";";
    // The program's path is quoted as the desktop entry rules ask for an argument with blanks.
    std::string quoted;
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return "[Desktop Entry]\nType=Application\nName=ZEL\nComment=Kiosk web browser\n"
           "Exec=\""
        + quoted + "\" %u\nMimeType=" + types + "\nNoDisplay=true\nTerminal=false\n";
}

DefaultBrowserFiles defaultBrowserFiles(const platform::EnvLookup &env)
{
    DefaultBrowserFiles files;
    // Each path stays empty when neither variable of its pair is usable.
    if (std::string config = folderOf(env, "XDG_CONFIG_HOME", "/.config"); !config.empty())
        files.MimeApps = config + "/mimeapps.list";
    if (std::string data = folderOf(env, "XDG_DATA_HOME", "/.local/share"); !data.empty())
        files.DesktopEntry = data + "/applications/" + std::string(kBrowserDesktopId);
    return files;
}

bool SetAsDefaultBrowser(
    std::string_view program, const platform::EnvLookup &env, std::string &error)
{
    const DefaultBrowserFiles files = defaultBrowserFiles(env);
    // Both paths are needed, since the defaults name the entry.
    if (files.MimeApps.empty() || files.DesktopEntry.empty()) {
        error = "no home folder";
        return false;
    }
    // The entry is written before the defaults that name it. If the second write fails, the entry
    // stays.
    if (!writeFile(files.DesktopEntry, browserDesktopEntry(program), error))
        return false;
    // A missing or unreadable mimeapps.list counts as empty, giving a file holding only the new
    // section.
    const std::string old = platform::readWholeFile(files.MimeApps).value_or(std::string());
    return writeFile(files.MimeApps, withDefaultBrowser(old, kBrowserDesktopId), error);
}

} // namespace zel
