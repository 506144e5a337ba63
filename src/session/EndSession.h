// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zel {

// Ends the session with the SessionEndFlags of platform/SessionEnd.h, through systemd-logind on
// the system D-Bus (DBUS_SYSTEM_BUS_ADDRESS names another bus):
// - EWX_REBOOT: Manager.Reboot;
// - otherwise EWX_POWEROFF or EWX_SHUTDOWN: Manager.PowerOff (the machine is switched off);
// - otherwise (EWX_LOGOFF): the session this process belongs to (Manager.GetSessionByPID) is
//   terminated; a process in no session cannot log off and gets false.
// Reboot and power off are interactive (logind may ask the user, or inhibitors may delay it)
// unless EWX_FORCE is given; terminating a session is never interactive. Whether the caller
// may do it is logind's decision (polkit), not ours. Returns whether logind accepted the
// request: no bus, no logind or an error reply give false. Blocks until logind answers.
bool EndWindowsSession(unsigned flags);

} // namespace zel
