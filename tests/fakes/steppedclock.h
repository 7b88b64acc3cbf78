// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Virtual time for a test, installed as the current clock while it lives. What comes from outside
// (inotify, a socket) still arrives through the event loop in real time: until() waits for it,
// with a bound, while time steps on.

#include "platform/base/clock.h"

#include <QTest>

#include <functional>

namespace skptest {

class SteppedClock : public platform::VirtualClock
{
public:
    SteppedClock() { platform::Clock::setCurrent(this); }
    ~SteppedClock() override { platform::Clock::setCurrent(nullptr); }
    SteppedClock(const SteppedClock &) = delete;
    SteppedClock &operator=(const SteppedClock &) = delete;

    /// Runs the event loop, moving time on by `step` seconds each turn (0: not at all), until
    /// `done` answers true or `boundMs` of real time went by; answers done().
    bool until(const std::function<bool()> &done, double step = 0, int boundMs = 5000)
    {
        return QTest::qWaitFor(
            [&] {
                advance(step);
                return done();
            },
            boundMs);
    }
    /// Waits for an outside event to schedule a call on this clock.
    bool untilScheduled(int boundMs = 5000)
    {
        return until([this] { return pendingCount() > 0; }, 0, boundMs);
    }
};

} // namespace skptest
