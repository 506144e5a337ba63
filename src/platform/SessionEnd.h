// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zel {

// ClearFolderContents: deletes what a folder holds and keeps the folder. A file whose full path
// contains "Visited Links" (exact case) is kept, and so are the folders on its path; every
// other sub-folder is emptied the same way and removed. Failures are silent.
void ClearFolderContents(const std::string &folder);

} // namespace zel
