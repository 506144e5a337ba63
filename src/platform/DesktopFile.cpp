// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/DesktopFile.h"

#include "platform/CommandLine.h"
#include "platform/Process.h"

namespace zel {

bool launchDesktopFile(const std::string &path)
{
    if (path.empty())
        return false;
    return LaunchProgram("gio", platform::joinCommandLine({ "launch", path }), LaunchOptions {});
}

} // namespace zel
