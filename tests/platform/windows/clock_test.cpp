// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/animation.h"
#include "platform/windows/clock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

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

namespace {
// Records the progress of every frame and the end.
struct Recording : platform::Animation, platform::AnimationDelegate
{
    std::vector<double> progress;
    int ends = 0;
    std::function<void(float)> onFrame;
    Recording() { setDelegate(this); }
    void setCurrentProgress(float p) override
    {
        platform::Animation::setCurrentProgress(p);
        progress.push_back(p);
        if (onFrame)
            onFrame(p);
    }
    void animationDidEnd(platform::Animation &) override
    {
        ++ends;
        EXPECT_EQ(progress.back(), 1.0);
    }
};
} // namespace

TEST_F(VirtualTime, AnimationEndsWithProgressOneThenTheEnd)
{
    for (const double duration : {0.25, 0.0, -1.0}) {
        Recording animation;
        animation.setDuration(duration);
        animation.startAnimation();
        EXPECT_TRUE(animation.progress.empty()) << "nothing is reported inside startAnimation()";
        clock.advance(1.0);
        ASSERT_FALSE(animation.progress.empty()) << duration;
        EXPECT_EQ(animation.progress.back(), 1.0);
        EXPECT_EQ(animation.ends, 1) << duration;
        EXPECT_TRUE(std::is_sorted(animation.progress.begin(), animation.progress.end()));
        if (duration > 0) {
            EXPECT_GE(animation.progress.size(), 14u) << "about 60 frames a second";
        }
    }
}

TEST_F(VirtualTime, AnimationStoppedOrDestroyedFromItsProgressReportsNothingMore)
{
    auto animation = std::make_unique<Recording>();
    animation->setDuration(0.5);
    animation->onFrame = [&](float p) {
        if (p > 0.2f)
            animation.reset();
    };
    animation->startAnimation();
    clock.advance(1.0);
    EXPECT_EQ(animation, nullptr);
    EXPECT_EQ(clock.pendingCount(), 0u);

    Recording stopped;
    stopped.setDuration(0.0);
    stopped.onFrame = [&](float) { stopped.stopAnimation(); };
    stopped.startAnimation();
    clock.advance(0.1);
    EXPECT_EQ(stopped.ends, 0) << "stopped inside its last frame";
}
