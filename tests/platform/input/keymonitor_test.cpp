// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor of key presses in other programs: it hears presses only while it lives, and a handler
// may take down its own monitor or another one while a press is being delivered.

#include "platform/input/keymonitor.h"

#include <gtest/gtest.h>

#include <memory>

using platform::KeyMonitor;

TEST(KeyMonitor, HandlersHearPressesWhileTheirMonitorLivesEvenWhenOneTakesTheOtherDown)
{
    int first = 0;
    int second = 0;
    std::unique_ptr<KeyMonitor> a;
    std::unique_ptr<KeyMonitor> b;
    // The first press: a's handler drops itself and b, so b hears nothing of it.
    a = std::make_unique<KeyMonitor>([&] {
        ++first;
        a.reset();
        b.reset();
    });
    b = std::make_unique<KeyMonitor>([&] { ++second; });
    EXPECT_EQ(KeyMonitor::activeCount(), 2);
    KeyMonitor::keyDownInOtherApplication();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(KeyMonitor::activeCount(), 0);
    KeyMonitor::keyDownInOtherApplication();
    EXPECT_EQ(first, 1);

    KeyMonitor c([&] { ++second; });
    KeyMonitor::keyDownInOtherApplication();
    KeyMonitor::keyDownInOtherApplication();
    EXPECT_EQ(second, 2);
}
