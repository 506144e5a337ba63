// SPDX-License-Identifier: GPL-3.0-or-later
#include "timers/InputReport.h"

namespace zel {

std::optional<TimerInput> timerInputOfReport(uint64_t event)
{
    switch (event) {
    case ReportKeyUp:
    case ReportSysKeyUp:
        return TimerInput::KeyReleased;
    // Middle-button reports and all presses fall to the default and give nothing.
    case ReportLeftUp:
    case ReportRightUp:
        return TimerInput::ButtonReleased;
    case ReportMouseMove:
    case ReportWheel:
    case ReportHorizontalWheel:
        return TimerInput::MouseMoved;
    default:
        return std::nullopt;
    }
}

int zoomStepOfReport(uint64_t event, int64_t ctrl)
{
    if (event != ReportWheel)
        return 0;
    // Only ReportWheel counts, so a horizontal wheel or ReportCtrlUp gives 0.
    if (ctrl == ReportCtrlWheelAway)
        return 1;
    if (ctrl == ReportCtrlOther)
        return -1;
    return 0;
}

} // namespace zel
