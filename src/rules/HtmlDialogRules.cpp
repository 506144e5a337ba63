// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/HtmlDialogRules.h"

#include <cstdio>

namespace zel {

CountdownTick countdownTick(const std::string &pageTitle, int dialogSeconds, int64_t elapsedSeconds)
{
    CountdownTick tick;
    const int64_t remaining = int64_t(dialogSeconds) - elapsedSeconds;
    // A remaining time of exactly 0 still gives a caption (" - 00:00"). Only a negative one ends
    // the dialog.
    if (remaining < 0) {
        tick.Expired = true;
        return tick;
    }
    char buffer[32];
    // 90 seconds left gives " - 01:30". 3700 seconds gives " - 01:40", because whole hours are
    // dropped.
    std::snprintf(
        buffer, sizeof buffer, " - %02d:%02d", int((remaining / 60) % 60), int(remaining % 60));
    tick.Caption = pageTitle + buffer;
    return tick;
}

int textPixelSizeForStep(int step)
{
    static constexpr int sizes[] = { 12, 14, 16, 20, 24 };
    // Clamping keeps the index within 0..4, so -3 gives 12 px and 9 gives 24 px.
    if (step < 0)
        step = 0;
    if (step > 4)
        step = 4;
    return sizes[step];
}

bool isAddress(std::string_view source)
{
    const size_t colon = source.find(':');
    // The colon's index is the scheme's length. Requiring at least 2 keeps a drive letter such as
    // "C:" a file name.
    if (colon == std::string_view::npos || colon < 2)
        return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(source[0]))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = source[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

} // namespace zel
