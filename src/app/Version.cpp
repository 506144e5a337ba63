// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Version.h"

#include <cstdio>

namespace zel {

// Builds the four-part dotted version from the build macros; 64 bytes is enough for four ints of
// up to 11 characters each, the dots and the terminator.
std::string fileVersion()
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d", ZEL_VERSION_MAJOR, ZEL_VERSION_MINOR,
        ZEL_VERSION_PATCH, ZEL_BUILD_NUMBER);
    return buffer;
}

std::string versionText()
{
    char buffer[64];
    // Minor and patch have no dot between them, so 3, 0, 5 gives "3.05.<build>".
    std::snprintf(buffer, sizeof buffer, "%d.%d%d.%d", ZEL_VERSION_MAJOR, ZEL_VERSION_MINOR,
        ZEL_VERSION_PATCH, ZEL_BUILD_NUMBER);
    return buffer;
}

} // namespace zel
