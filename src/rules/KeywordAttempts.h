// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace zel {

// The slow-down of wrong override keywords. The first FreeAttempts wrong keywords cost
// nothing; from then on each attempt must wait after the last wrong one, one second after
// the third, then twice as long as the wait before, up to MaxWaitMilliseconds. An attempt made
// while waiting is refused without being compared (and does not restart the wait); a right
// keyword starts the count afresh.
//
// One object stands for every place a keyword can be typed in a browser session, so that
// going from one to the other gives no further tries. Times are milliseconds of a steady
// clock, handed in by the caller; the object carries the clock its callers read (now()), the
// steady clock unless one is handed in. Not thread-safe: the UI thread owns it.
class KeywordAttempts {
public:
    static constexpr int FreeAttempts = 3;
    static constexpr int64_t FirstWaitMilliseconds = 1000;
    static constexpr int64_t MaxWaitMilliseconds = 60000;

    // Milliseconds of a steady clock.
    using Clock = std::function<int64_t()>;

    KeywordAttempts();
    explicit KeywordAttempts(Clock clock);

    // Now on the clock the attempts are timed with.
    int64_t now() const { return m_clock(); }

    // Whether an attempt at nowMs may be compared at all.
    bool mayTry(int64_t nowMs) const;
    // How long after the last wrong keyword the next attempt must wait (0: it need not).
    int64_t waitMilliseconds() const;
    // The outcome of an attempt that was compared at nowMs.
    void recordWrong(int64_t nowMs);
    void recordRight();

    int wrongKeywords() const { return m_wrong; }

private:
    Clock m_clock;
    int m_wrong = 0;
    int64_t m_lastWrongMs = 0;
};

} // namespace zel
