// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zel {

class CZELConfiguration;

// One node of the favorites tree: a link (id from 36352 up) or a folder (id 0, as the root).
struct CFavorite {
    enum class Kind {
        Folder, // the root or a sub-folder
        Address, // a ".url" file: target is its URL
        DesktopLink, // a ".desktop" file: target is the file's full path
    };
    Kind kind = Kind::Folder;
    std::string name; // the file name without its extension, or the folder name
    std::string target;
    int id = 0;
    // A theme icon the entry names itself (the Icon key of a desktop file); empty otherwise.
    std::string iconName;
    std::vector<CFavorite> children;

    bool isLink() const { return kind != Kind::Folder; }
};

// The favorites: a tree of links read once at start-up from a folder of ".url" files
// (Internet shortcuts, any letter case of the extension), ".desktop" files (programs, exactly
// this lower-case extension) and sub-folders. The session owns one. UI thread only.
class CFavoritesManager {
public:
    static constexpr int kFirstId = 36352;
    static constexpr int kLastId = 38400; // the last id the frame routes to the favorites

    // The folder the configuration names: with [Browser] UseIEFavorites the value "Favorites"
    // under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell
    // Folders (environment variables expanded, at most 260 characters; empty when the value is
    // absent, std::nullopt when the key cannot be opened); otherwise [Files] FavoritesFolder
    // (default "Favorites"), resolved like the other file names (a bare name is taken from the
    // program's folder) and expanded.
    static std::optional<std::string> favoritesFolder(const CZELConfiguration &config);

    // Load: reads the configured folder into the tree. false when the registry key of the
    // user's shell folders cannot be opened (the tree stays empty), else true; a folder that
    // does not exist gives an empty tree.
    bool Load(const CZELConfiguration &config);
    // Reads `folder` into the tree (replacing it). Entries come in the file system's order:
    // links are appended; a sub-folder is read first, then inserted before the first folder
    // already in its parent's list (at the end when there is none). Other files are ignored.
    // Ids count on from the ids already given (one per link, as long as the process lives).
    void LoadFolder(const std::string &folder);

    const CFavorite &root() const { return m_root; }
    // Depth-first: the node itself first, then its children in order. null when none has id.
    const CFavorite *Find(int id) const;

private:
    void readFolder(const std::string &folder, CFavorite &node, int depth);

    CFavorite m_root;
    int m_nextId = kFirstId;
};

// The host name of an address ("" when it has none); the icons of ".url" entries are kept per
// host, so two shortcuts to one host share one icon.
std::string favoriteHost(const std::string &address);

} // namespace zel
