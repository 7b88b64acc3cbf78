// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screens/screen.h"
#include "platform/windows/compositor.h"
#include "platform/windows/edgewindow.h"
#include "platform/windows/inputregion.h"
#include "platform/windows/stacking.h"
#include "platform/windows/updatebatch.h"
#include "platform/windows/windowbackend.h"
#include "platform/windows/windowlevel.h"

#include <QCoreApplication>
#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {
class EdgeWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        recorder = recordingWindowBackend();
        ASSERT_NE(recorder, nullptr) << "offscreen runs record";
        recorder->reset();
    }
    void TearDown() override { recorder->reset(); }
    RecordingWindowBackend *recorder = nullptr;
};
} // namespace

TEST_F(EdgeWindows, FrameIsGlobalYUpAndBatchedUntilTheOutermostEnd)
{
    EdgeWindow window;
    const Rect screen = Screen::screens().first().frame();
    {
        UpdateBatch outer;
        {
            UpdateBatch inner;
            window.setFrame({100, 0, 200, 30});
            EXPECT_EQ(UpdateBatch::depth(), 2);
        }
        EXPECT_NE(window.geometry().size(), QSize(200, 30)) << "applied only when the outer batch ends";
        window.setFrame({100, 10, 200, 30});
    }
    EXPECT_EQ(UpdateBatch::depth(), 0);
    // Bottom edge at y 10 from the screen's bottom is Qt's y = height - 10 - 30.
    EXPECT_EQ(window.geometry(), QRect(100, static_cast<int>(screen.height()) - 40, 200, 30));
}

TEST_F(EdgeWindows, AlphaZeroTakesAllInputAwayAndAlphaBackRestoresTheShape)
{
    EdgeWindow window;
    window.setFrame({0, 0, 100, 40});
    const QRegion tab(QRect(30, 0, 40, 40));
    window.setInputShape(tab);
    window.orderFront();
    EXPECT_EQ(recorder->inputRegion(window.windowHandle()), tab);
    window.setAlphaValue(0);
    EXPECT_TRUE(recorder->inputRegion(window.windowHandle())->isEmpty());
    EXPECT_TRUE(window.isVisible()) << "with a compositor an invisible window stays mapped";
    window.setAlphaValue(0.7);
    EXPECT_EQ(recorder->inputRegion(window.windowHandle()), tab);
    window.setInputShape(std::nullopt);
    EXPECT_EQ(recorder->inputRegion(window.windowHandle()), QRegion(window.rect()));
}

TEST_F(EdgeWindows, WithoutACompositorWindowsAreCutToShapeAndUnmappedAtAlphaZero)
{
    recorder->setCompositor(false);
    EdgeWindow window;
    window.setFrame({0, 0, 100, 40});
    const QRegion painted(QRect(30, 0, 40, 40));
    window.setOpaqueShape(painted);
    window.orderFront();
    EXPECT_EQ(window.windowHandle()->mask(), painted);
    window.setAlphaValue(0);
    EXPECT_FALSE(window.isVisible());
    recorder->setCompositor(true);
    EXPECT_TRUE(window.windowHandle()->mask().isEmpty()) << "a compositor arriving lifts the cut";
    EXPECT_TRUE(window.isVisible());
}

TEST_F(EdgeWindows, StackingKeepsLevelsAndChildrenBesideTheirParents)
{
    EdgeWindow low, tab, content, snapshot, top;
    const int normal = CGWindowLevelForKey(WindowLevelKey::Normal);
    const int menuPlus4 = CGWindowLevelForKey(WindowLevelKey::MainMenu) + 4;
    low.setLevel(normal);
    tab.setLevel(menuPlus4);
    top.setLevel(CGWindowLevelForKey(WindowLevelKey::Dragging) + 1);
    tab.addChildWindow(&content, Stacking::Placement::Below);
    tab.addChildWindow(&snapshot, Stacking::Placement::Above);
    for (EdgeWindow *w : {&low, &tab, &content, &snapshot, &top})
        w->orderFront();
    low.orderFront(); // raised within its own level only

    auto indexOf = [](const QList<QWindow *> &order, EdgeWindow &w) { return order.indexOf(w.windowHandle()); };
    QList<QWindow *> order = Stacking::instance().order();
    ASSERT_GE(indexOf(order, low), 0);
    EXPECT_LT(indexOf(order, low), indexOf(order, content));
    EXPECT_EQ(indexOf(order, content) + 1, indexOf(order, tab));
    EXPECT_EQ(indexOf(order, tab) + 1, indexOf(order, snapshot));
    EXPECT_LT(indexOf(order, snapshot), indexOf(order, top));
    EXPECT_TRUE(platform::windowLevel(tab.windowHandle()) == menuPlus4);
    // The raised group is sent above every other window, children with their parent, once the
    // event loop turns.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(recorder->lastStackingAboveAll());
    EXPECT_TRUE(recorder->lastStacking().contains(content.windowHandle()));
    EXPECT_FALSE(recorder->lastStacking().contains(low.windowHandle()));

    // A second tab raised later on the same level goes above the first one and its children.
    EdgeWindow other;
    other.setLevel(menuPlus4);
    other.orderFront();
    order = Stacking::instance().order();
    EXPECT_GT(indexOf(order, other), indexOf(order, snapshot));
    EXPECT_LT(indexOf(order, other), indexOf(order, top));
    tab.removeChildWindow(&content);
    EXPECT_EQ(Stacking::instance().parent(content.windowHandle()), nullptr);
}

TEST_F(EdgeWindows, DestroyedWindowsLeaveTheStackingAndTheBatch)
{
    auto child = std::make_unique<EdgeWindow>();
    EdgeWindow parent;
    parent.addChildWindow(child.get(), Stacking::Placement::Above);
    QWindow *handle = child->windowHandle();
    {
        UpdateBatch batch;
        child->setFrame({1, 2, 3, 4});
        child.reset(); // its waiting frame change must not run on a dead window
    }
    EXPECT_FALSE(Stacking::instance().order().contains(handle));
}

TEST(InputRegionFromImage, CoversExactlyThePaintedPixelsInPoints)
{
    QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.fillRect(QRect(4, 0, 12, 10), QColor(0, 0, 0, 1)); // faint pixels still take clicks
        p.fillRect(QRect(0, 9, 2, 1), Qt::red);
    }
    const QRegion region = InputRegion::fromImageAlpha(image, QPoint(5, 0));
    EXPECT_EQ(region, QRegion(QRect(9, 0, 12, 10)) + QRegion(QRect(5, 9, 2, 1)));

    image.setDevicePixelRatio(2.0);
    const QRegion points = InputRegion::fromImageAlpha(image);
    EXPECT_TRUE(points.contains(QPoint(2, 0)));
    EXPECT_TRUE(points.contains(QPoint(7, 4)));
    EXPECT_FALSE(points.contains(QPoint(9, 0)));
    EXPECT_TRUE(InputRegion::fromImageAlpha(QImage()).isEmpty());
}
