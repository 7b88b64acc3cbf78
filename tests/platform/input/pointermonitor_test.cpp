// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer monitor in virtual time, fed by hand as raw pointer events would: a burst runs the
// handler once, a steady storm about once an interval, a resting pointer leaves no timer running,
// and a handler may take down its own monitor or another.

#include "platform/input/pointermonitor.h"

#include <gtest/gtest.h>

#include <memory>

using platform::Clock;
using platform::PointerMonitor;
using platform::VirtualClock;

namespace {

class PointerMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { Clock::setCurrent(&clock); }
    void TearDown() override { Clock::setCurrent(nullptr); }

    /// Events every `step` seconds for `duration` seconds.
    void storm(double duration, double step)
    {
        for (double t = 0; t < duration; t += step) {
            PointerMonitor::pointerChanged();
            clock.advance(step);
        }
    }

    VirtualClock clock;
};

constexpr double kInterval = PointerMonitor::kInterval;

} // namespace

TEST_F(PointerMonitorTest, ABurstRunsOneCheckAndARestingPointerNone)
{
    int checks = 0;
    PointerMonitor monitor([&] { ++checks; });
    EXPECT_EQ(PointerMonitor::activeCount(), 1);
    // Resting from the start: nothing waits on the clock.
    EXPECT_FALSE(monitor.isCheckPending());
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(3);
    EXPECT_EQ(checks, 0);

    // Twenty events within 40 ms: one check, one interval after the first of them.
    storm(0.04, 0.002);
    EXPECT_EQ(checks, 0);
    EXPECT_TRUE(monitor.isCheckPending());
    clock.advance(kInterval);
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(monitor.isCheckPending());
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(3);
    EXPECT_EQ(checks, 1);

    // An event after the check (the pointer's last move) gets its own.
    PointerMonitor::pointerChanged();
    clock.advance(kInterval);
    EXPECT_EQ(checks, 2);
}

TEST_F(PointerMonitorTest, AStormIsCheckedAboutOnceAnInterval)
{
    int checks = 0;
    PointerMonitor monitor([&] { ++checks; });
    // A second of events every millisecond: about twenty checks, not a thousand.
    storm(1.0, 0.001);
    clock.advance(kInterval);
    EXPECT_GE(checks, 18);
    EXPECT_LE(checks, 21);
    EXPECT_FALSE(monitor.isCheckPending());
}

TEST_F(PointerMonitorTest, HandlersMayDestroyTheirOwnMonitorOrAnother)
{
    int first = 0;
    int second = 0;
    std::unique_ptr<PointerMonitor> a;
    std::unique_ptr<PointerMonitor> b;
    a = std::make_unique<PointerMonitor>([&] {
        ++first;
        a.reset();
        b.reset();
    });
    b = std::make_unique<PointerMonitor>([&] { ++second; });
    PointerMonitor::pointerChanged();
    // Both checks fall due together; a's runs first and takes b's with it.
    clock.advance(kInterval);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(PointerMonitor::activeCount(), 0);
    EXPECT_EQ(clock.pendingCount(), 0u);
    PointerMonitor::pointerChanged();
    clock.advance(kInterval);
    EXPECT_EQ(first, 1);

    // A monitor gone before its check is never called.
    auto c = std::make_unique<PointerMonitor>([&] { ++second; });
    PointerMonitor::pointerChanged();
    c.reset();
    clock.advance(kInterval);
    EXPECT_EQ(second, 0);
}
