// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace zel {

// What the windows ask of the browser session as a whole (its configuration, its end), declared
// here and implemented by the session (src/ui), which owns what these change.
class SessionControl {
public:
    virtual ~SessionControl() = default;
    // ReadINI once more on the session's configuration: keys the program reads when it needs
    // them see the new values; lists, bars and engine settings keep their start-up state.
    virtual void reReadConfiguration() = 0;
};

} // namespace zel
