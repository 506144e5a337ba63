// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace zel {

// How a session ends, as the callers name it: the flags of the system's session-end request.
// Log off, shut down, reboot and power off are exclusive; EWX_FORCE may be added to any of them
// and skips the interactive path (no application is asked).
enum SessionEndFlags : unsigned {
    EWX_LOGOFF = 0x0,
    EWX_SHUTDOWN = 0x1,
    EWX_REBOOT = 0x2,
    EWX_FORCE = 0x4,
    EWX_POWEROFF = 0x8,
};

// ClearFolderContents: deletes what a folder holds and keeps the folder. A file whose full path
// contains "Visited Links" (exact case) is kept, and so are the folders on its path; every
// other sub-folder is emptied the same way and removed. Failures are silent.
void ClearFolderContents(const std::string &folder);

} // namespace zel
