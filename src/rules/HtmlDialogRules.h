// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pure rules of the HTML message dialog: the countdown caption, the text-size steps and how a
// source name becomes an address.

#include <cstdint>
#include <string>
#include <string_view>

namespace zel {

// How an HTML message dialog ended: OK (also a matching override keyword), Cancel (Esc, the
// close box, "ButtonCancel", the countdown), or NoSource when there was no page to show and
// no window was opened.
enum class DialogResult : int { Ok = 1, Cancel = 2, NoSource = 201 };

// One tick of the auto-close countdown. `elapsedSeconds` is the time since the countdown
// started. The dialog ends once the deadline (start + seconds) lies in the past; otherwise
// the caption is the page title followed by " - mm:ss" (minutes modulo 60, seconds to go).
struct CountdownTick {
    bool Expired = false;
    std::string Caption;
};
CountdownTick countdownTick(
    const std::string &pageTitle, int dialogSeconds, int64_t elapsedSeconds);

// [Browser] DefaultFontSize steps 0 (smallest) .. 4 (largest), clamped, as the engine's default
// font size in CSS pixels: 12, 14, 16, 20, 24. Step 2 is the engine's own default (16 px), the
// others follow the CSS size keywords small .. x-large, so only text the page leaves at the
// default or sizes relatively changes, as with a browser's text-size command.
int textPixelSizeForStep(int step);

// Whether a source name is an address (a scheme of two or more letters, digits, "+", "-" or
// "." before a ":") rather than a file name. "C:\x" is a file name.
bool isAddress(std::string_view source);

} // namespace zel
