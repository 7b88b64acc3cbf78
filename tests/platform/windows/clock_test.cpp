// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/animation.h"
#include "platform/base/clock.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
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

// The real clock, on the event loop. Every wait is bounded by a guard call, and only the order of
// the calls is checked, never how long they took.
namespace {
// Runs the event loop until `done` or until the guard, 10 s away, ends it.
bool runUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    guard.start(10'000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    if (!done())
        loop.exec();
    return !timedOut;
}
} // namespace

TEST(RealTime, ManyTimersFireInTimeOrderAndCancelledOnesNever)
{
    // Thousands at once, as a start with many tabs arms them, and stopped in any order.
    std::vector<int> fired;
    std::vector<std::unique_ptr<Timer>> timers;
    for (int i = 0; i < 3000; ++i) {
        timers.push_back(std::make_unique<Timer>());
        timers.back()->start(0.001 * (i % 7), [&fired, i] { fired.push_back(i); });
    }
    for (int i = 0; i < 3000; i += 3)
        timers[i]->stop();
    timers[1].reset();
    ASSERT_TRUE(runUntil([&] { return fired.size() == 1999; }));
    // Every call not stopped ran once; those of one delay (due in the order they were scheduled)
    // ran in that order.
    std::vector<int> expected;
    for (int i = 0; i < 3000; ++i)
        if (i % 3 != 0 && i != 1)
            expected.push_back(i);
    std::vector<int> sorted = fired;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, expected);
    for (int delay = 0; delay < 7; ++delay) {
        std::vector<int> group;
        std::copy_if(fired.begin(), fired.end(), std::back_inserter(group), [delay](int i) { return i % 7 == delay; });
        EXPECT_TRUE(std::is_sorted(group.begin(), group.end())) << "delay " << delay;
    }
}

TEST(RealTime, CallsScheduledWithoutDelayFromACallWaitForTheNextTurn)
{
    // A call that schedules itself again at once must not keep the loop from everything else.
    int spins = 0;
    bool other = false;
    std::function<void()> spin = [&] {
        ++spins;
        if (!other)
            Clock::current().schedule(0, spin);
    };
    Clock::current().schedule(0, spin);
    QTimer::singleShot(0, [&] { other = true; });
    ASSERT_TRUE(runUntil([&] { return other; }));
    EXPECT_GE(spins, 1);
}

TEST(RealTime, ACallThatRunsItsOwnEventLoopHoldsNoOtherBack)
{
    // As a menu or dialog opened from a timer does: the calls due meanwhile run inside it.
    std::vector<std::string> order;
    Timer opener;
    Timer inside;
    opener.start(0, [&] {
        order.emplace_back("open");
        QEventLoop nested;
        inside.start(0.002, [&] {
            order.emplace_back("inside");
            nested.quit();
        });
        QTimer guard;
        QObject::connect(&guard, &QTimer::timeout, &nested, &QEventLoop::quit);
        guard.start(10'000);
        nested.exec();
        order.emplace_back("closed");
    });
    ASSERT_TRUE(runUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"open", "inside", "closed"}));
}
