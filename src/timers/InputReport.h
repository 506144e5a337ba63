// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop-wide input report: the input-hook library posts one message per keyboard, mouse or
// touch event anywhere on the display to the main window, with the event's message number and,
// for mouse events, whether Ctrl was down. Here is what the window makes of one report.

#include "timers/SessionTimers.h"

#include <cstdint>
#include <optional>

namespace zel {

// The message numbers other processes send the main window.
constexpr uint32_t kActivityNoticeMessage = 32868; // any program: "someone is here"
constexpr uint32_t kInputReportMessage = 32878; // the input-hook library

// The event numbers a report carries in wParam.
enum InputReportEvent : uint64_t {
    ReportKeyDown = 256,
    ReportKeyUp = 257, // also a touch
    ReportSysKeyDown = 260,
    ReportSysKeyUp = 261,
    ReportMouseMove = 512,
    ReportLeftDown = 513,
    ReportLeftUp = 514,
    ReportRightDown = 516,
    ReportRightUp = 517,
    ReportMiddleDown = 519,
    ReportMiddleUp = 520,
    ReportWheel = 522,
    ReportHorizontalWheel = 526,
};

// The Ctrl codes of a mouse report's lParam.
enum InputReportCtrl : int64_t {
    ReportCtrlUp = 33268,
    ReportCtrlWheelAway = 33269, // Ctrl down, one notch away from the user
    ReportCtrlOther = 33270, // Ctrl down, anything else
};

// What the countdowns see of a report: key releases (and touches), left or right button releases,
// moves and both wheels. Presses and the middle button count for nothing.
std::optional<TimerInput> timerInputOfReport(uint64_t event);

// Ctrl with the vertical wheel zooms the current view: +1 one step in, -1 one step out, 0 when
// the report is not a Ctrl wheel step.
int zoomStepOfReport(uint64_t event, int64_t ctrl);

} // namespace zel
