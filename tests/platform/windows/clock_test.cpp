// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/clock.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using platform::Animation;
using platform::Clock;
using platform::Timer;
using platform::VirtualClock;

namespace {
class VirtualTime : public ::testing::Test
{
protected:
    void SetUp() override { Clock::setCurrent(&clock); }
    void TearDown() override { Clock::setCurrent(nullptr); }
    VirtualClock clock;
};
} // namespace

TEST_F(VirtualTime, TimersFireInTimeOrderAndStopWhenDestroyed)
{
    std::vector<int> fired;
    Timer late;
    Timer early;
    Timer repeating;
    late.start(0.5, [&] { fired.push_back(5); });
    early.start(0.2, [&] { fired.push_back(2); });
    repeating.start(0.15, [&] { fired.push_back(1); }, true);
    clock.advance(0.49);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 1, 1}));
    EXPECT_TRUE(late.isActive());
    EXPECT_FALSE(early.isActive());
    {
        Timer gone;
        gone.start(0.01, [&] { fired.push_back(99); });
    }
    late.stop();
    repeating.stop();
    clock.advance(1.0);
    EXPECT_EQ(fired, (std::vector<int>{1, 2, 1, 1}));
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(VirtualTime, ATimerMayDestroyItsOwnerFromItsCallback)
{
    struct Owner
    {
        Timer timer;
    };
    auto owner = std::make_unique<Owner>();
    int calls = 0;
    owner->timer.start(0.1, [&] {
        ++calls;
        owner.reset();
    }, true);
    clock.advance(1.0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(VirtualTime, AnimationEndsWithProgressOneThenTheEnd)
{
    for (const double duration : {0.25, 0.0, -1.0}) {
        Animation animation;
        std::vector<double> progress;
        int ends = 0;
        animation.setDuration(duration);
        animation.setProgressHandler([&](double p) { progress.push_back(p); });
        animation.setEndHandler([&] {
            ++ends;
            EXPECT_EQ(progress.back(), 1.0);
        });
        animation.start();
        EXPECT_TRUE(progress.empty()) << "nothing is reported inside start()";
        clock.advance(1.0);
        ASSERT_FALSE(progress.empty()) << duration;
        EXPECT_EQ(progress.back(), 1.0);
        EXPECT_EQ(ends, 1) << duration;
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        if (duration > 0) {
            EXPECT_GE(progress.size(), 14u) << "about 60 frames a second";
        }
    }
}

TEST_F(VirtualTime, AnimationStoppedOrDestroyedFromItsProgressReportsNothingMore)
{
    auto animation = std::make_unique<Animation>();
    int reports = 0;
    int ends = 0;
    animation->setDuration(0.5);
    animation->setProgressHandler([&](double p) {
        ++reports;
        if (p > 0.2)
            animation.reset();
    });
    animation->setEndHandler([&] { ++ends; });
    animation->start();
    clock.advance(1.0);
    EXPECT_EQ(ends, 0);
    EXPECT_GT(reports, 1);

    Animation stopped;
    stopped.setDuration(0.0);
    stopped.setProgressHandler([&](double) { stopped.stop(); });
    stopped.setEndHandler([&] { ++ends; });
    stopped.start();
    clock.advance(0.1);
    EXPECT_EQ(ends, 0) << "stopped inside its last frame";
}
