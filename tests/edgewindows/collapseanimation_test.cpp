// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/collapseanimation.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Takes values from both kinds of animation into one list, so after several animations only the
// last entry, `back()`, belongs to the latest step. Ends are counted separately.
struct Recorder : platform::AnimationDelegate, CollapseAnimationDelegate, ShrinkAnimationDelegate {
    std::vector<double> values;
    std::vector<bool> onMainThread;
    int ends = 0;
    void collapseAnimation(CollapseAnimation &, double v) override
    {
        values.push_back(v);
        onMainThread.push_back(QThread::currentThread() == qApp->thread());
    }
    void shrinkAnimation(ShrinkAnimation &, double v) override { values.push_back(v); }
    void animationDidEnd(platform::Animation &) override { ++ends; }
};

// Hears only the end.
struct EndOnly : platform::AnimationDelegate {
    int ends = 0;
    void animationDidEnd(platform::Animation &) override { ++ends; }
};

} // namespace

TEST(CollapseAnimation, ShapesProgressForItsDelegate)
{
    // Folding squares the progress: 0.25 gives 0.0625 and 0.5 gives 0.25. Shrinking is not
    // monotonic: it has already passed 1 at the halfway point (1.15), and comes back to exactly 1
    // at the end.
    const std::pair<float, double> collapse[] = {{0, 0}, {0.25f, 0.0625}, {0.5f, 0.25}, {1, 1}};
    const std::pair<float, double> shrink[] = {{0, 0}, {0.25f, 0.7203}, {0.5f, 1.15}, {0.75f, 1.2203}, {1, 1}};
    Recorder recorder;
    CollapseAnimation fold(&recorder);
    for (const auto &[p, v] : collapse) {
        fold.setCurrentProgress(p);
        // The value must already be there when the setter returns, as no events are processed in
        // between. The assertion also keeps `back()` off an empty vector.
        ASSERT_FALSE(recorder.values.empty());
        EXPECT_NEAR(recorder.values.back(), v, 1e-7) << p;
        EXPECT_FLOAT_EQ(fold.currentProgress(), p);
    }
    ShrinkAnimation spring(&recorder);
    for (const auto &[p, v] : shrink) {
        spring.setCurrentProgress(p);
        EXPECT_NEAR(recorder.values.back(), v, 1e-4) << p;
    }
    // The peak lies between the table's points, so it is searched for in steps of 0.001. The
    // function is static, so no delegate is called here.
    double highest = 0;
    for (float p = 0; p <= 1; p += 0.001f)
        highest = std::max(highest, ShrinkAnimation::valueForProgress(p));
    EXPECT_NEAR(highest, 1.2354, 1e-3);
}

// Runs to its end in real time with whatever delegate it has; a silenced one hears nothing.
TEST(CollapseAnimation, RunsToItsEndWithOrWithoutListeners)
{
    EndOnly endOnly;
    CollapseAnimation plain(&endOnly);
    plain.setDuration(0.05);
    plain.startAnimation();
    EXPECT_TRUE(plain.isAnimating());
    EXPECT_TRUE(QTest::qWaitFor([&] { return endOnly.ends == 1; }, 2000));
    EXPECT_FLOAT_EQ(plain.currentProgress(), 1.0f);

    // Duration 0 still gives one frame with progress 1 before the end.
    Recorder recorder;
    CollapseAnimation instant(&recorder);
    instant.setDuration(0);
    instant.startAnimation();
    EXPECT_TRUE(QTest::qWaitFor([&] { return recorder.ends == 1; }, 2000));
    ASSERT_EQ(recorder.values.size(), 1u);
    EXPECT_EQ(recorder.values.back(), 1.0);

    Recorder silenced;
    CollapseAnimation replaced(&silenced);
    replaced.setDuration(0.03);
    replaced.startAnimation();
    // Removed before any event is processed, so not even a first frame gets through. With no end
    // to hear, the wait below has to ask `isAnimating()` instead.
    replaced.setDelegate(nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !replaced.isAnimating(); }, 2000));
    EXPECT_TRUE(silenced.values.empty());
    EXPECT_EQ(silenced.ends, 0);
}

TEST(CollapseAnimation, ProgressFromAnotherThreadReachesTheDelegateOnTheMainThreadLater)
{
    Recorder recorder;
    CollapseAnimation fold(&recorder);
    std::thread worker([&] { fold.setCurrentProgress(0.5f); });
    // The main thread is blocked in the join, so a setter that waited for the delegate would hang
    // here. Joining first also means the recorder is read without a race; the value is delivered
    // only by `processEvents()`.
    worker.join();
    EXPECT_TRUE(recorder.values.empty()) << "the worker did not wait for the delegate";
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.values.size(), 1u);
    EXPECT_EQ(recorder.values[0], 0.25);
    EXPECT_TRUE(recorder.onMainThread[0]);
}
