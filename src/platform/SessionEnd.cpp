// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/SessionEnd.h"

#include <filesystem>
#include <system_error>

namespace zel {

namespace fs = std::filesystem;

void ClearFolderContents(const std::string &folder)
{
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    for (const fs::directory_entry &entry : it) {
        const fs::path &path = entry.path();
        // Never follow a link out of the folder: a link is removed, not what it points to.
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            ClearFolderContents(path.string());
            fs::remove(path, ec); // fails quietly when something was kept inside
            continue;
        }
        if (path.string().find("Visited Links") != std::string::npos)
            continue;
        fs::remove(path, ec);
    }
}

} // namespace zel
