// SPDX-License-Identifier: GPL-3.0-or-later
// The disappearing-item puff: its square, its run in virtual time, its frames, and its shape
// where no compositor draws the screen.
#include "platform/base/clock.h"
#include "platform/windows/edgewindow.h"
#include "platform/windows/poofeffect.h"
#include "platform/windows/windowbackend.h"

#include <QCoreApplication>
#include <QWindow>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Drives the puff in virtual time against the recording window backend, so the moment it ends is
// exact and no real screen is involved. SetUp installs the clock and takes the recorder. Tests
// call show() and then step the clock with run(). TearDown resets the recorder, flushes deferred
// deletions and takes the clock away last. The tests cover the geometry, the life of the window
// with its completion callback, and the frame images with the mask used without a compositor.
class Poof : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Clock::setCurrent(&clock);
        recorder = recordingWindowBackend();
        ASSERT_NE(recorder, nullptr) << "offscreen runs record";
        recorder->reset();
    }
    void TearDown() override
    {
        recorder->reset();
        // No event loop runs here, so windows waiting for deletion go at this point, while the
        // virtual clock is still installed. The clock is a member of the fixture, so the global
        // pointer to it must be dropped before the fixture dies.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Clock::setCurrent(nullptr);
    }
    void run(double seconds)
    {
        // The small margin absorbs rounding: twelve additions of 1/120 can land just under 0.1,
        // and without it run(0.1) could take a thirteenth step.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 120)
            clock.advance(1.0 / 120);
    }
    VirtualClock clock;
    RecordingWindowBackend *recorder = nullptr;
};

int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return count;
}

} // namespace

TEST_F(Poof, TheSquareIsTheSmallerSideEachTakenAsAtLeastAHundredCentredOnTheFrame)
{
    struct Case {
        Rect frame;
        double side;
    };
    // Both sides are raised to 100 before the smaller is taken: 60 by 400 becomes 100 by 400 and
    // gives 100, not 60.
    const Case cases[] = {
        {{10, 20, 40, 30}, 100},   // a small folded tab
        {{0, 0, 300, 500}, 300},   // a tall popup
        {{0, 0, 500, 200}, 200},
        {{0, 0, 60, 400}, 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_DOUBLE_EQ(PoofEffect::sideFor(c.frame), c.side);
        const Rect square = PoofEffect::squareFor(c.frame);
        EXPECT_DOUBLE_EQ(square.width(), c.side);
        EXPECT_DOUBLE_EQ(square.height(), c.side);
        EXPECT_DOUBLE_EQ(square.midX(), c.frame.midX());
        EXPECT_DOUBLE_EQ(square.midY(), c.frame.midY());
    }
}

TEST_F(Poof, PlaysOverTheSquareWithoutInputAndCompletesOnceAtTheEnd)
{
    int completions = 0;
    QPointer<EdgeWindow> window = PoofEffect::show({10, 20, 40, 30}, [&completions] { ++completions; });
    ASSERT_NE(window, nullptr);
    // The centre is (10 + 20, 20 + 15) = (30, 35), and half of the side of 100 is taken off both.
    EXPECT_EQ(window->frame(), (Rect{-20, -15, 100, 100}));
    EXPECT_TRUE(window->isOrderedIn());
    EXPECT_TRUE(window->effectiveInputRegion().isEmpty()) << "clicks go through the smoke";
    EXPECT_FALSE(window->isActiveWindow()) << "nor does it take the keyboard";
    // A run may overshoot by up to one step of 1/120, which is well inside the 0.05 left before
    // the end.
    run(PoofEffect::kDuration - 0.05);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(window && window->isOrderedIn());
    run(0.1);
    EXPECT_EQ(completions, 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window, nullptr) << "the window goes by itself";
    run(1.0);
    EXPECT_EQ(completions, 1);
}

TEST_F(Poof, FramesAreSmokeThatThinsOutAndWithoutACompositorTheWindowKeepsToIt)
{
    const int side = 120;
    const QImage first = PoofEffect::frameImage(0, side);
    const QImage last = PoofEffect::frameImage(PoofEffect::kFrameCount - 1, side);
    ASSERT_EQ(first.size(), QSize(side, side));
    EXPECT_GT(opaquePixels(first), side * side / 10) << "a cloud, not a speck";
    EXPECT_EQ(qAlpha(first.pixel(0, 0)), 0) << "the corners stay clear";
    EXPECT_EQ(qAlpha(last.pixel(0, 0)), 0);
    // Two points of the last frame are added, so the first frame's centre is doubled to compare
    // like with like.
    EXPECT_LT(qAlpha(last.pixel(side / 2 + side / 4, side / 2)) + qAlpha(last.pixel(side / 2, side / 2)),
              qAlpha(first.pixel(side / 2, side / 2)) * 2)
        << "the smoke fades";

    recorder->setCompositor(false);
    bool done = false;
    QPointer<EdgeWindow> window = PoofEffect::show({0, 0, 300, 300}, [&done] { done = true; });
    ASSERT_NE(window, nullptr);
    const QRegion mask = window->windowHandle()->mask();
    EXPECT_FALSE(mask.isEmpty()) << "cut to the smoke: clear pixels would show black";
    EXPECT_FALSE(mask.contains(QPoint(1, 1)));
    // The square is 300 wide, so (150, 150) is its middle.
    EXPECT_TRUE(mask.contains(QPoint(150, 150)));
    run(PoofEffect::kDuration + 0.05);
    EXPECT_TRUE(done);
}
