// SPDX-License-Identifier: GPL-3.0-or-later
#include "rules/KeywordAttempts.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace zel {

KeywordAttempts::KeywordAttempts()
    : m_clock([] {
        using namespace std::chrono;
        return int64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    })
{
}

KeywordAttempts::KeywordAttempts(Clock clock)
    : m_clock(std::move(clock))
{
}

int64_t KeywordAttempts::waitMilliseconds() const
{
    if (m_wrong < FreeAttempts)
        return 0;
    int64_t wait = FirstWaitMilliseconds;
    // Doubling stops at the cap, so no count of wrong keywords can overflow it.
    for (int extra = m_wrong - FreeAttempts; extra > 0 && wait < MaxWaitMilliseconds; --extra)
        wait *= 2;
    return std::min(wait, MaxWaitMilliseconds);
}

bool KeywordAttempts::mayTry(int64_t nowMs) const
{
    const int64_t wait = waitMilliseconds();
    // A time before the last wrong keyword (a clock the caller reset) waits as well.
    return wait == 0 || (nowMs >= m_lastWrongMs && nowMs - m_lastWrongMs >= wait);
}

void KeywordAttempts::recordWrong(int64_t nowMs)
{
    if (m_wrong < FreeAttempts + 64)
        ++m_wrong;
    m_lastWrongMs = nowMs;
}

void KeywordAttempts::recordRight()
{
    m_wrong = 0;
}

} // namespace zel
