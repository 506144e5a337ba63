// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/Favorites.h"

#include "config/Configuration.h"
#include "platform/Environment.h"
#include "platform/Profile.h"
#include "platform/Text.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zel {

namespace {

namespace fs = std::filesystem;

constexpr const char *kShellFoldersKey
    = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr size_t kMaxPath = 260;
constexpr size_t kMaxUrl = 2048;
// A link to a folder above it would otherwise be read without end.
constexpr int kMaxDepth = 64;

bool endsWith(const std::string &text, std::string_view suffix)
{
    return text.size() >= suffix.size()
        && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Cuts a text to at most `limit` code points (a UTF-8 sequence is never split).
std::string cutCodePoints(std::string text, size_t limit)
{
    // Counts lead bytes only. When one more lead byte would pass the limit, the text ends before
    // it, so "aéb" with limit 2 becomes "aé".
    size_t points = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (points++ == limit) {
            text.resize(i);
            break;
        }
    }
    return text;
}

const CFavorite *findIn(const CFavorite &node, int id)
{
    // Depth-first search, with a node tested before its children. The first match is returned, and
    // null if none matches.
    if (node.id == id)
        return &node;
    for (const CFavorite &child : node.children)
        if (const CFavorite *found = findIn(child, id))
            return found;
    return nullptr;
}

} // namespace

std::optional<std::string> CFavoritesManager::favoritesFolder(const CZELConfiguration &config)
{
    // An environment supplied with the configuration is used ahead of the process's own.
    const platform::EnvLookup &env = config.environment().environment
        ? config.environment().environment
        : platform::processEnvironment();
    if (config.Browser.UseIEFavorites) {
        const auto &registry = config.environment().registry;
        // No registry, or no shell-folders key, returns nullopt, and Load then empties the tree
        // and reports false. A key without a string Favorites value gives an empty folder instead.
        if (!registry || !registry->keyExists(platform::Hive::CurrentUser, kShellFoldersKey))
            return std::nullopt;
        const std::optional<platform::RegValue> value
            = registry->get(platform::Hive::CurrentUser, kShellFoldersKey, "Favorites");
        if (!value || !value->isString())
            return std::string();
        const std::optional<std::string> expanded
            = platform::expandEnvironment(value->text, env, kMaxPath);
        // Expansion is limited to kMaxPath. When it fails, the raw registry text is cut to 260
        // code points and used as it is.
        return expanded ? *expanded : cutCodePoints(value->text, kMaxPath);
    }
    std::string folder = config.Files.FavoritesFolder;
    config.ResolveFilePath(folder, false);
    // A failed expansion keeps the resolved path unchanged.
    if (std::optional<std::string> expanded = platform::expandEnvironment(folder, env))
        folder = std::move(*expanded);
    return folder;
}

bool CFavoritesManager::Load(const CZELConfiguration &config)
{
    const std::optional<std::string> folder = favoritesFolder(config);
    if (!folder) {
        m_root = CFavorite();
        return false;
    }
    LoadFolder(*folder);
    return true;
}

void CFavoritesManager::LoadFolder(const std::string &folder)
{
    // The tree is reset before reading so a reload does not append. m_nextId is not reset here, so
    // ids continue from the previous load.
    m_root = CFavorite();
    if (!folder.empty())
        readFolder(folder, m_root, 0);
}

void CFavoritesManager::readFolder(const std::string &folder, CFavorite &node, int depth)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // A folder that cannot be opened, or an iteration error, ends reading of this folder. Entries
    // read so far are kept.
    if (error)
        return;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error)
            return;
        const fs::directory_entry &entry = *it;
        const std::string name = entry.path().filename().string();
        const std::string path = entry.path().string();
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            // Below depth 64, subfolders are skipped but files at that level are still read.
            if (depth >= kMaxDepth)
                continue;
            CFavorite sub;
            sub.name = name;
            readFolder(path, sub, depth + 1);
            // Before the first folder already there, so folders keep together.
            const auto firstFolder = std::find_if(node.children.begin(), node.children.end(),
                [](const CFavorite &child) { return child.kind == CFavorite::Kind::Folder; });
            // The subfolder is read fully, then inserted before the first child of kind Folder, or
            // at the end when there is none.
            node.children.insert(firstFolder, std::move(sub));
            continue;
        }
        CFavorite link;
        // ".url" is matched in any case, while ".desktop" through endsWith must match exactly.
        if (name.size() >= 4
            && platform::equalsIgnoreCase(std::string_view(name).substr(name.size() - 4), ".url")) {
            link.kind = CFavorite::Kind::Address;
            link.name = name.substr(0, name.size() - 4);
            // An unreadable .url file still yields a link, with an empty target. A URL that is
            // read is cut to 2048 code points.
            if (const std::optional<platform::ProfileFile> file = platform::ProfileFile::load(path))
                link.target = cutCodePoints(
                    file->value("InternetShortcut", "URL").value_or(std::string()), kMaxUrl);
        } else if (endsWith(name, ".desktop")) {
            link.kind = CFavorite::Kind::DesktopLink;
            link.name = name.substr(0, name.size() - 8);
            // A desktop link's target is its own file path, and its name drops the eight
            // characters of ".desktop".
            link.target = path;
            if (const std::optional<platform::ProfileFile> file = platform::ProfileFile::load(path))
                link.iconName = file->value("Desktop Entry", "Icon").value_or(std::string());
        } else {
            continue;
        }
        // Only links take an id from m_nextId here.
        link.id = m_nextId++;
        node.children.push_back(std::move(link));
    }
}

const CFavorite *CFavoritesManager::Find(int id) const
{
    return findIn(m_root, id);
}

std::string favoriteHost(const std::string &address)
{
    // No "://" means no host, and the function returns an empty text.
    const size_t scheme = address.find("://");
    if (scheme == std::string::npos)
        return {};
    size_t start = scheme + 3;
    const size_t end = address.find_first_of("/?#", start);
    // The authority runs to the first "/", "?" or "#", or to the end when there is none (substr
    // with npos).
    std::string authority = address.substr(start, end == std::string::npos ? end : end - start);
    if (const size_t at = authority.rfind('@'); at != std::string::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority.front() == '[') {
        const size_t close = authority.find(']');
        return platform::toLowerAscii(
            authority.substr(0, close == std::string::npos ? close : close + 1));
    }
    if (const size_t colon = authority.find(':'); colon != std::string::npos)
        authority.resize(colon);
    return platform::toLowerAscii(authority);
}

} // namespace zel
