// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdint.h>

// The two entry points of libzel.so, which the browser looks up by name after loading the
// library from its own folder. Everything else in the library is hidden.
#define ZEL_HOOKS_EXPORT __attribute__((visibility("default")))

extern "C" {

// Reports the keyboard, mouse and touch input of the whole X display to the window with this
// message-bus handle, one posted message 32878 per event, from a thread of the library's own.
// Returns non-zero when the watcher runs. Calling it again while the watcher runs only replaces
// the window. Returns 0 and installs nothing when there is no X display (no DISPLAY, so also a
// Wayland-only session), when the display has no XInput 2, when the handle is 0 or when the
// message-bus folder is missing or not private to this user. Called on the browser's
// user-interface thread.
ZEL_HOOKS_EXPORT int startZELlib(uint64_t window);

// Stops and joins the watcher thread and closes its display connection. Returns 1 when it
// stopped a watcher, 0 when none was installed (so a second call returns 0).
ZEL_HOOKS_EXPORT int stopZELlib(void);
}
