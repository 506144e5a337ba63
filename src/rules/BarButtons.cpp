// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/BarButtons.h"

#include "config/Configuration.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "rules/Commands.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace zel {

namespace {

// Command 0, which BarItem::isSeparator reads as a separator; passed to keep() it adds a separator
// whatever the caption is.
constexpr int kSeparator = 0;

// Appends one bar item: a separator is always appended, and a command with an empty caption is
// dropped. The braced {} gives Command 0 and an empty Caption.
void keep(std::vector<BarItem> &items, int command, const std::string &caption)
{
    if (command == kSeparator)
        items.push_back({});
    else if (!caption.empty())
        items.push_back({ command, caption });
}

// Compares bytes, so case matters: "Site.URL" does not end with ".url". A text shorter than the
// tail gives false before substr is reached.
bool endsWith(std::string_view text, std::string_view tail)
{
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

} // namespace

std::vector<BarItem> navigationBarItems(const CZELConfiguration &config, bool emulationOverride)
{
    const ButtonsKeys &b = config.Buttons;
    std::vector<BarItem> items;
    keep(items, CommandId::Back, b.Back);
    keep(items, CommandId::Forward, b.Forward);
    keep(items, kSeparator, {});
    keep(items, CommandId::Stop, b.Stop);
    keep(items, CommandId::Refresh, b.Refresh);
    keep(items, CommandId::Home, b.Home);
    // Favorites and the site log show their drop-down's label.
    if (!config.Browser.UseIEFavorites)
        keep(items, CommandId::FavoritesMenu, b.Favorites);
    // The jotter button exists only when a jotter program is configured. An empty JotterButton
    // caption falls back to "jotter" instead of removing the button, unlike the other captions.
    if (!config.JotterProgramPath.empty())
        keep(items, CommandId::JotterMenu,
            config.jotter.JotterButton.empty() ? "jotter" : config.jotter.JotterButton);
    // An emulation override drops Compatibility even when it has a caption.
    if (!emulationOverride)
        keep(items, CommandId::Compatibility, b.Compatibility);
    return items;
}

std::vector<BarItem> toolBarItems(const CZELConfiguration &config)
{
    const ButtonsKeys &b = config.Buttons;
    std::vector<BarItem> items;
    keep(items, CommandId::AppMenu, b.Menu);
    keep(items, kSeparator, {});
    keep(items, CommandId::NewWindow, b.New);
    // With DisableTabClose set, the empty caption makes keep() drop New Tab whatever [Buttons]
    // NewTab holds.
    keep(items, CommandId::NewTab, config.Browser.DisableTabClose ? std::string() : b.NewTab);
    keep(items, CommandId::DisableNewWindows, b.Popup);
    keep(items, kSeparator, {});
    keep(items, CommandId::Save, b.Save);
    keep(items, kSeparator, {});
    keep(items, CommandId::Cut, b.Cut);
    keep(items, CommandId::Copy, b.Copy);
    keep(items, CommandId::Paste, b.Paste);
    keep(items, kSeparator, {});
    keep(items, CommandId::ZoomMenu, b.Zoom);
    keep(items, CommandId::Find, b.Find);
    keep(items, CommandId::Print, b.Print);
    keep(items, CommandId::PrintPreview, b.PrintPreview);
    keep(items, kSeparator, {});
    keep(items, CommandId::Policy, b.Policy);
    return items;
}

std::vector<BarItem> kioskBarItems(const CZELConfiguration &config)
{
    const KioskButtonsKeys &k = config.KioskButtons;
    std::vector<BarItem> items;
    keep(items, CommandId::Back, k.Back);
    keep(items, CommandId::Forward, k.Forward);
    keep(items, kSeparator, {});
    keep(items, CommandId::Stop, k.Stop);
    keep(items, CommandId::Refresh, k.Refresh);
    keep(items, CommandId::Home, k.Home);
    keep(items, kSeparator, {});
    keep(items, CommandId::Print, k.Print);
    keep(items, kSeparator, {});
    keep(items, CommandId::ZoomIn, k.ZoomIncrease);
    keep(items, CommandId::ZoomNormal, k.ZoomNormal);
    keep(items, CommandId::ZoomOut, k.ZoomDecrease);
    keep(items, kSeparator, {});
    keep(items, CommandId::ScrollUp, k.ScrollUp);
    keep(items, CommandId::ScrollDown, k.ScrollDown);
    keep(items, CommandId::CloseTab, k.CloseTab);
    keep(items, CommandId::Exit, k.Close);
    return items;
}

bool isDropDownCommand(int command)
{
    return command == CommandId::AppMenu || command == CommandId::ZoomMenu
        || command == CommandId::FavoritesMenu || command == CommandId::JotterMenu;
}

std::string shortcutFolderPath(const std::string &configured, const std::string &programFolder)
{
    // An empty value stays empty, so readShortcutFolder returns no buttons for it.
    if (configured.empty())
        return {};
    std::string folder = platform::resolvePath(
        configured, programFolder, platform::RelativePathRule::DotPrefixedAndBareNames);
    // Guarantees the trailing "/" that readShortcutFolder needs, since it builds paths as folder +
    // name.
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::string internetShortcutTarget(std::string_view fileText)
{
    const platform::ProfileFile file = platform::ProfileFile::parse(fileText);
    std::string url = file.value("InternetShortcut", "URL").value_or(std::string());
    // The cap counts bytes: a 3000-byte URL keeps its first 2048.
    if (url.size() > 2048)
        url.resize(2048);
    return url;
}

std::vector<std::string> splitDesktopExec(std::string_view exec)
{
    // Arguments are separated by blanks; a double-quoted argument keeps its blanks, and inside
    // it a backslash escapes '"', '`', '$' and '\'. Field codes stand alone or inside a word;
    // the program is never handed a file, so each is dropped ("%%" is a literal "%").
    std::vector<std::string> args;
    std::string current;
    bool inWord = false;
    bool quoted = false;
    // Example: `app --x "a b" %U` gives "app", "--x" and "a b". "%U" starts a word that stays
    // empty, and the final erase removes it.
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            // Inside quotes the byte after a backslash is taken as it is, whatever it is. A
            // backslash as the last byte is kept.
            if (c == '\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
            continue;
        }
        // Runs of blanks give no empty arguments, because inWord is already false after the first
        // blank.
        if (c == ' ' || c == '\t') {
            if (inWord)
                args.push_back(current);
            current.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '"') {
            quoted = true;
        } else if (c == '%' && i + 1 < exec.size()) {
            if (exec[++i] == '%')
                current += '%';
        } else {
            current += c;
        }
    }
    // The last word has no blank after it to push it.
    if (inWord)
        args.push_back(current);
    // A word that was only a field code vanishes with it.
    args.erase(std::remove(args.begin(), args.end(), std::string()), args.end());
    return args;
}

DesktopEntry parseDesktopEntry(std::string_view fileText)
{
    const platform::ProfileFile file = platform::ProfileFile::parse(fileText);
    const auto get = [&](std::string_view key) {
        return file.value("Desktop Entry", key).value_or(std::string());
    };
    DesktopEntry entry;
    // The values compare exactly: Type must be "Application", and only a lower-case "true" hides
    // the entry.
    if (get("Type") != "Application" || get("Hidden") == "true" || get("NoDisplay") == "true")
        return entry;
    entry.Exec = splitDesktopExec(get("Exec"));
    // A rejected entry comes back with empty Exec, Name and Icon; callers test Exec.empty() alone.
    if (entry.Exec.empty())
        return entry;
    entry.Name = get("Name");
    entry.Icon = get("Icon");
    return entry;
}

std::vector<FolderButton> readShortcutFolder(const std::string &folder)
{
    std::vector<FolderButton> buttons;
    if (folder.empty())
        return buttons;
    std::vector<std::string> names;
    // A folder that cannot be opened leaves names empty, so the result is empty without any error.
    if (DIR *dir = opendir(folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            // Skips ".", ".." and every hidden name.
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        }
        closedir(dir);
    }
    // Directory order differs between file systems; the bar should not.
    std::sort(names.begin(), names.end());
    for (const std::string &name : names) {
        const std::string path = folder + name;
        struct stat info { };
        // stat follows symbolic links, so a link to a regular file counts. Directories, broken
        // links and special files are skipped.
        if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        FolderButton button;
        std::string label;
        if (endsWith(name, ".url")) {
            // Drops the 4-byte ".url": "News.url" gives "News".
            label = name.substr(0, name.size() - 4);
            button.Kind = ShortcutKind::Url;
            // An unreadable file reads as empty text and gives an empty target, but the button is
            // still made.
            button.Target = internetShortcutTarget(platform::readWholeFile(path).value_or(""));
        } else if (endsWith(name, ".desktop")) {
            const DesktopEntry entry
                = parseDesktopEntry(platform::readWholeFile(path).value_or(""));
            // A desktop file that parseDesktopEntry rejects, or that cannot be read, gives no
            // button at all.
            if (entry.Exec.empty())
                continue;
            // Drops the 8-byte ".desktop"; the entry's Name key is not used for the label.
            label = name.substr(0, name.size() - 8);
            button.Kind = ShortcutKind::Desktop;
            button.Target = path;
            button.Icon = entry.Icon;
        } else {
            continue;
        }
        // "~Mail.url" gives the label "Mail" with SeparatorAfter set; only one leading tilde is
        // removed.
        if (!label.empty() && label.front() == '~') {
            label.erase(0, 1);
            button.SeparatorAfter = true;
        }
        button.Label = label;
        buttons.push_back(std::move(button));
    }
    return buttons;
}

int kioskInsertPosition(int insertAt, int itemCount)
{
    // Before the last item: 10 items give 9. With no items, max keeps the result at 0.
    if (insertAt < 0)
        return std::max(0, itemCount - 1);
    // Clamped to the end: insertAt 15 with 10 items gives 10, after the last item.
    return std::min(insertAt, itemCount);
}

AddressEnter decideAddressEnter(const CZELConfiguration &config, const std::string &text, bool ctrl)
{
    if (text.empty())
        return {};
    const std::string &keyword = config.Overrides.OverrideURLKeyword;
    // The keyword is tested before Ctrl, so typing it with Ctrl held still overrides. An empty
    // keyword never matches.
    if (!keyword.empty() && keyword == text)
        return { AddressAction::Override, {} };
    if (ctrl && !config.Browser.DisableCtrlEnter)
        return { AddressAction::Navigate, "www." + text + ".com" };
    return { AddressAction::Navigate, text };
}

bool addressJoinsList(const std::vector<std::string> &list, std::string_view text)
{
    const std::string lower = platform::toLowerAscii(text);
    for (const std::string &entry : list) {
        // rfind(lower, 0) == 0 tests for a prefix. For the entry "Example.com/a" and the text
        // "example.com" the result is false. An empty text is a prefix of every entry, so it joins
        // only an empty list.
        if (platform::toLowerAscii(entry).rfind(lower, 0) == 0)
            return false;
    }
    return true;
}

} // namespace zel
