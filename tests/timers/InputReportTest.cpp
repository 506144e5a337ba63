// SPDX-License-Identifier: GPL-3.0-or-later
#include "timers/InputReport.h"

#include <gtest/gtest.h>

namespace zel {
namespace {

// Releases count as key or button input, while moves and both wheels count as mouse movement;
// presses, the middle button and the unknown code 0 give the countdowns nothing.
TEST(InputReport, WhatTheCountdownsSee)
{
    struct Case {
        uint64_t event;
        std::optional<TimerInput> expected;
    };
    const std::vector<Case> cases = {
        { ReportKeyUp, TimerInput::KeyReleased }, // also a touch
        { ReportSysKeyUp, TimerInput::KeyReleased },
        { ReportLeftUp, TimerInput::ButtonReleased },
        { ReportRightUp, TimerInput::ButtonReleased },
        { ReportMouseMove, TimerInput::MouseMoved },
        { ReportWheel, TimerInput::MouseMoved },
        { ReportHorizontalWheel, TimerInput::MouseMoved },
        // A press is followed by its release, which is what counts.
        { ReportKeyDown, std::nullopt },
        { ReportSysKeyDown, std::nullopt },
        { ReportLeftDown, std::nullopt },
        { ReportRightDown, std::nullopt },
        { ReportMiddleDown, std::nullopt },
        { ReportMiddleUp, std::nullopt },
        { 0, std::nullopt },
    };
    for (const Case &c : cases) {
        // The event code is printed with any failure, since every case runs in one loop.
        SCOPED_TRACE(c.event);
        EXPECT_EQ(timerInputOfReport(c.event), c.expected);
    }
}

// Only a vertical wheel report zooms: ReportCtrlWheelAway gives 1, ReportCtrlOther gives -1, and
// ReportCtrlUp gives 0.
TEST(InputReport, CtrlWithTheWheelZooms)
{
    struct Case {
        uint64_t event;
        int64_t ctrl;
        int expected;
    };
    const std::vector<Case> cases = {
        { ReportWheel, ReportCtrlWheelAway, 1 },
        { ReportWheel, ReportCtrlOther, -1 },
        { ReportWheel, ReportCtrlUp, 0 },
        // A move with Ctrl down carries the "other" code and zooms nothing.
        { ReportMouseMove, ReportCtrlOther, 0 },
        { ReportHorizontalWheel, ReportCtrlWheelAway, 0 },
        { ReportKeyUp, ReportCtrlWheelAway, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.event);
        EXPECT_EQ(zoomStepOfReport(c.event, c.ctrl), c.expected);
    }
}

} // namespace
} // namespace zel
