// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace zel::platform {

// A name for one run of a process that stays unique after the process has ended: the boot's id,
// the process id and the process's start time (clock ticks after boot). A process id used again
// later, or the same id after a reboot, names another run. Empty when /proc cannot tell.
std::string processIdentity(pid_t pid);
std::string currentProcessIdentity();

// Whether the run an identity names is still running (on this boot, with this start time).
// An empty or malformed identity is not running.
bool isProcessIdentityRunning(std::string_view identity);

} // namespace zel::platform
