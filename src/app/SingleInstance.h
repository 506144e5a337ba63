// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One browser per user: a second start hands its address to the running window and ends.

#include <cstdint>
#include <string>

namespace zel {

class CZELConfiguration;

// The lock "KOVZELv3": an advisory lock on a file of that name in the per-user message folder,
// released by the system when its holder ends, however it ends. Moves, does not copy.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock() { release(); }
    SingleInstanceLock(SingleInstanceLock &&other) noexcept;
    SingleInstanceLock &operator=(SingleInstanceLock &&other) noexcept;
    SingleInstanceLock(const SingleInstanceLock &) = delete;
    SingleInstanceLock &operator=(const SingleInstanceLock &) = delete;

    enum class Result { Acquired, HeldElsewhere, Unavailable };
    // Takes the lock; Unavailable when the message folder or the lock file cannot be used
    // (*error says why).
    Result acquire(std::string *error = nullptr);
    bool held() const { return m_descriptor >= 0; }
    // Lets the next start run (before a restart starts it).
    void release();

private:
    int m_descriptor = -1;
};

enum class InstanceCheck {
    Run, // this process is the browser
    Forwarded, // the running window took the request: end without touching anything
    Refused, // the running window could not be reached: the error was shown, end
};

// The single-instance rule of start-up. [Browser] SecureMode switches it off (and clears
// [Security] DisableSecondInstance); otherwise, with DisableSecondInstance, the lock is taken;
// when another process holds it, "App_Handle64" (HKCU Software\Tarnhelm\ZEL) names its window
// and the second-start record (secondStartRecord) goes there. A missing key, a zero handle or a
// handle that names no window shows "ERROR: Getting App Handle disabling Second Instance".
// When the lock cannot be used at all the browser runs, with one line on stderr.
InstanceCheck enforceSingleInstance(
    CZELConfiguration &config, const std::string &commandLineURL, SingleInstanceLock &lock);

// The end of start-up: "App_Location" and "INI_Location", then "App_Handle" (low 32 bits) and
// "App_Handle64" (decimal) of the main window's message handle, so that a second start finds it.
void publishInstance(CZELConfiguration &config, uint64_t windowHandle);
// At exit: "App_Handle" = 0.
void withdrawInstance(CZELConfiguration &config);

} // namespace zel
