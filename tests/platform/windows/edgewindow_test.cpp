// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/clock.h"
#include "platform/screens/screen.h"
#include "platform/windows/compositor.h"
#include "platform/windows/edgewindow.h"
#include "platform/windows/inputregion.h"
#include "platform/windows/stacking.h"
#include "platform/windows/updatebatch.h"
#include "platform/windows/windowbackend.h"
#include "platform/windows/windowlevel.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace platform;

namespace {
// Exercises EdgeWindow against a recording backend, so that input regions, masks, stacking
// requests and surfaces can be read back as values. The recorder is shared with the code under
// test and is reset around each test of the fixture. Plain tests drive windows that have a Qt
// window of their own; the derived surface fixture starts with a lightweight surface instead and
// follows its handover to a Qt window when the pointer arrives. Pointer events are handed to the
// surface by the test, while painting and exposure need the event loop to be turned by hand. The
// closing test needs no window: it checks how an image's alpha becomes an input region.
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
    // Borrowed from the backend; the fixture never deletes it.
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
            // Closing the inner batch brings the depth from 2 to 1, which must not apply this
            // frame yet.
            window.setFrame({100, 0, 200, 30});
            EXPECT_EQ(UpdateBatch::depth(), 2);
        }
        EXPECT_NE(window.geometry().size(), QSize(200, 30)) << "applied only when the outer batch ends";
        // Replaces the frame still waiting from the inner batch: the final geometry shows y 10,
        // not the earlier y 0.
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
    // The result is dereferenced, so a region has to be present and empty. An empty region means
    // no input, which differs from having no shape set, where the whole window takes input.
    EXPECT_TRUE(recorder->inputRegion(window.windowHandle())->isEmpty());
    EXPECT_TRUE(window.isVisible()) << "with a compositor an invisible window stays mapped";
    window.setAlphaValue(0.7);
    EXPECT_EQ(recorder->inputRegion(window.windowHandle()), tab);
    // With no shape given, input falls back to the full window rectangle, here 100 x 40, instead
    // of keeping the last shape.
    window.setInputShape(std::nullopt);
    EXPECT_EQ(recorder->inputRegion(window.windowHandle()), QRegion(window.rect()));
}

TEST_F(EdgeWindows, WithoutACompositorWindowsAreCutToShapeAndUnmappedAtAlphaZero)
{
    // Switched off before the window exists, so the window goes through its whole setup without a
    // compositor.
    recorder->setCompositor(false);
    EdgeWindow window;
    window.setFrame({0, 0, 100, 40});
    const QRegion painted(QRect(30, 0, 40, 40));
    // The cut follows the opaque shape, not the input shape: no input shape is set in this test.
    window.setOpaqueShape(painted);
    window.orderFront();
    EXPECT_EQ(window.windowHandle()->mask(), painted);
    window.setAlphaValue(0);
    EXPECT_FALSE(window.isVisible());
    // Alpha is still 0 at this point. The window comes back mapped because, with a compositor,
    // zero alpha no longer calls for unmapping.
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
    // Neither content nor snapshot is given a level. Their places come from the parent alone, one
    // directly below tab and the other directly above it.
    tab.addChildWindow(&content, Stacking::Placement::Below);
    tab.addChildWindow(&snapshot, Stacking::Placement::Above);
    for (EdgeWindow *w : {&low, &tab, &content, &snapshot, &top})
        w->orderFront();
    low.orderFront(); // raised within its own level only

    // Yields -1 for a window that is not in the list, which would pass a "less than" check. That
    // is why low is first asserted to be at 0 or more; the comparisons after it then chain upwards
    // from a real index.
    auto indexOf = [](const QList<QWindow *> &order, EdgeWindow &w) { return order.indexOf(w.windowHandle()); };
    QList<QWindow *> order = Stacking::instance().order();
    ASSERT_GE(indexOf(order, low), 0);
    EXPECT_LT(indexOf(order, low), indexOf(order, content));
    // Exact neighbours, not just the right order. Bottom to top the five windows stand as low,
    // content, tab, snapshot, top, so if low is at 0, content is at 1, tab at 2 and snapshot at 3.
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
    // Removing the child must also clear its parent link in the stacking, not just the window's
    // own record.
    tab.removeChildWindow(&content);
    EXPECT_EQ(Stacking::instance().parent(content.windowHandle()), nullptr);
}

TEST_F(EdgeWindows, DestroyedWindowsLeaveTheStackingAndTheBatch)
{
    auto child = std::make_unique<EdgeWindow>();
    EdgeWindow parent;
    parent.addChildWindow(child.get(), Stacking::Placement::Above);
    // Taken while the child is alive. After the reset it serves as an address to search for and is
    // never dereferenced.
    QWindow *handle = child->windowHandle();
    {
        UpdateBatch batch;
        child->setFrame({1, 2, 3, 4});
        child.reset(); // its waiting frame change must not run on a dead window
    }
    EXPECT_FALSE(Stacking::instance().order().contains(handle));
}

namespace {
// Paints a red square and records the mouse events it gets.
class Patch : public QWidget
{
public:
    using QWidget::QWidget;
    // Copies the values out, since the event object is valid only during its handler.
    struct Seen
    {
        QEvent::Type type;
        QPointF local;
        QPointF global;
        Qt::MouseButtons buttons;
    };
    QList<Seen> seen;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::red); }
    // The three handlers don't call QWidget's versions, which would ignore the event and let it
    // travel on to the parent window.
    void mousePressEvent(QMouseEvent *e) override { record(e); }
    void mouseMoveEvent(QMouseEvent *e) override { record(e); }
    void mouseReleaseEvent(QMouseEvent *e) override { record(e); }

private:
    void record(QMouseEvent *e) { seen.append({e->type(), e->position(), e->globalPosition(), e->buttons()}); }
};

class EdgeWindowSurfaces : public EdgeWindows
{
protected:
    void SetUp() override
    {
        // Has to come first: it fetches the recorder and resets it, and the surface setting is
        // made on that fresh state.
        EdgeWindows::SetUp();
        recorder->setMakesSurfaces(true);
    }
    // A 200 x 30 window with a patch at (10, 5, 20, 20), given an input shape, a level and an alpha.
    std::unique_ptr<EdgeWindow> makeTab(Patch **patch)
    {
        // OnFirstUse puts off the Qt window, so the shape, level and alpha set below must be held
        // by the window and its surface. The patch is owned by the window through Qt's parent
        // link, so the pointer handed back is good only while the window lives.
        auto window = std::make_unique<EdgeWindow>(Rect{100, 0, 200, 30}, EdgeWindow::NativeWindow::OnFirstUse);
        *patch = new Patch(window.get());
        (*patch)->setGeometry(10, 5, 20, 20);
        (*patch)->show();
        window->setInputShape(tabShape);
        window->setLevel(level);
        window->setAlphaValue(0.6);
        window->orderFront();
        return window;
    }
    // `button` is the one that changed and `buttons` those held afterwards: left and left for a
    // press, none and left for a move, left and none for a release.
    static WindowSurface::PointerEvent pointer(WindowSurface::PointerEvent::Type type, QPointF global,
                                               Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        WindowSurface::PointerEvent e;
        e.type = type;
        e.globalPosition = global;
        e.button = button;
        e.buttons = buttons;
        return e;
    }
    // Same rectangle as the patch in makeTab(), so the input shape covers just the painted part.
    const QRegion tabShape{QRect(10, 5, 20, 20)};
    const int level = CGWindowLevelForKey(WindowLevelKey::MainMenu) + 4;
};
} // namespace

TEST_F(EdgeWindowSurfaces, ATabNotUsedYetIsASurfaceWithItsPlacePictureInputLevelAndAlpha)
{
    Patch *patch = nullptr;
    auto tab = makeTab(&patch);
    ASSERT_EQ(recorder->surfaces().size(), 1);
    RecordingSurface *surface = recorder->surfaces().first();
    EXPECT_TRUE(tab->isSurface());
    EXPECT_EQ(tab->windowHandle(), nullptr) << "no Qt window yet";
    EXPECT_TRUE(surface->isMapped());
    EXPECT_TRUE(tab->isShown());
    EXPECT_EQ(surface->geometry(), tab->geometry());
    EXPECT_DOUBLE_EQ(surface->opacity(), 0.6);
    // The surface has a QWindow standing for it, which is the key for its input region and its
    // place in the stacking while the tab's own handle is null.
    EXPECT_EQ(recorder->inputRegion(surface->window()), tabShape);
    EXPECT_TRUE(Stacking::instance().order().contains(surface->window()));
    EXPECT_EQ(tab->level(), level);

    // Drawing into the surface is posted, so the picture is checked after this flush.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(surface->image().size(), QSize(200, 30));
    // The patch covers x 10 to 29 and y 5 to 24, so (15, 10) is inside it and (2, 2) is not.
    // qRgb() has full alpha: the 0.6 is kept as the surface's opacity and is not mixed into the
    // pixels.
    EXPECT_EQ(surface->image().pixel(15, 10), qRgb(255, 0, 0)) << "the widgets are drawn into the surface";
    EXPECT_EQ(qAlpha(surface->image().pixel(2, 2)), 0);

    // Moved, hidden and shown as a Qt window would be.
    tab->setFrame({120, 0, 200, 30});
    EXPECT_EQ(surface->geometry(), tab->geometry());
    tab->hide();
    EXPECT_FALSE(surface->isMapped());
    EXPECT_FALSE(tab->isShown());
    tab->show();
    EXPECT_TRUE(surface->isMapped());
    EXPECT_TRUE(tab->isSurface()) << "showing makes no Qt window";
}

TEST_F(EdgeWindowSurfaces, ThePointerComingMakesTheQtWindowInTheSurfacesPlace)
{
    Patch *patch = nullptr;
    auto tab = makeTab(&patch);
    EdgeWindow above;
    // Same level as the tab but raised later, so it lies above it. A new Qt window simply raised
    // to the front of its level would land over this one and fail the order check below.
    above.setLevel(level);
    above.orderFront();
    RecordingSurface *surface = recorder->surfaces().first();
    // Kept for the last check, when the surface is gone; by then it is only compared as an
    // address.
    QWindow *stand = surface->window();
    ASSERT_LT(Stacking::instance().order().indexOf(stand), Stacking::instance().order().indexOf(above.windowHandle()));

    surface->deliver(pointer(WindowSurface::PointerEvent::Type::Enter, QPointF(115, 0), Qt::NoButton, {}));
    QWindow *window = tab->windowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(tab->isSurface());
    EXPECT_TRUE(tab->isVisible());
    const QList<QWindow *> order = Stacking::instance().order();
    EXPECT_LT(order.indexOf(window), order.indexOf(above.windowHandle())) << "it keeps the surface's place";
    EXPECT_EQ(tab->level(), level);
    EXPECT_EQ(recorder->inputRegion(window), tabShape);
    EXPECT_DOUBLE_EQ(tab->windowOpacity(), 0.6);

    // The surface stays under the new window until that has drawn itself.
    for (int i = 0; i < 50 && !recorder->surfaces().isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(recorder->surfaces().isEmpty()) << "the surface goes once the window is exposed";
    EXPECT_FALSE(Stacking::instance().order().contains(stand));
}

TEST_F(EdgeWindowSurfaces, AGestureBegunOnTheSurfaceReachesTheWidgetsUntilItEnds)
{
    using Type = WindowSurface::PointerEvent::Type;
    Patch *patch = nullptr;
    auto tab = makeTab(&patch);
    RecordingSurface *surface = recorder->surfaces().first();
    const QPointF origin = tab->geometry().topLeft();

    // Window position (15, 10) less the patch's corner (10, 5) gives the local (5, 5) expected
    // below.
    surface->deliver(pointer(Type::Press, origin + QPointF(15, 10), Qt::LeftButton, Qt::LeftButton));
    EXPECT_NE(tab->windowHandle(), nullptr) << "the Qt window takes over after this gesture";
    // Window position (40, 12) becomes (30, 7) in the patch, outside its 20 x 20 area. The event
    // still belongs to the patch because the press landed there.
    surface->deliver(pointer(Type::Move, origin + QPointF(40, 12), Qt::NoButton, Qt::LeftButton));
    // Gives the new window time to be exposed, which without a running gesture would remove the
    // surface.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(recorder->surfaces().size(), 1) << "the surface holds the pointer until the gesture ends";
    surface->deliver(pointer(Type::Release, origin + QPointF(40, 12), Qt::LeftButton, {}));

    ASSERT_EQ(patch->seen.size(), 3);
    EXPECT_EQ(patch->seen[0].type, QEvent::MouseButtonPress);
    EXPECT_EQ(patch->seen[0].local, QPointF(5, 5));
    EXPECT_EQ(patch->seen[0].global, origin + QPointF(15, 10));
    EXPECT_EQ(patch->seen[1].type, QEvent::MouseMove);
    EXPECT_EQ(patch->seen[1].local, QPointF(30, 7)) << "the press's widget gets the whole gesture";
    EXPECT_EQ(patch->seen[1].buttons, Qt::LeftButton);
    EXPECT_EQ(patch->seen[2].type, QEvent::MouseButtonRelease);
    for (int i = 0; i < 50 && !recorder->surfaces().isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_TRUE(recorder->surfaces().isEmpty());
}

// A menu that the gesture opened can take the pointer, so that its release never reaches the
// surface: the surface goes within a second of the buttons coming up, and not while one is held.
TEST_F(EdgeWindowSurfaces, ASurfaceWhoseGestureEndNeverArrivesGoesOnceTheButtonsAreUp)
{
    platform::VirtualClock clock;
    // Installed before the tab is made, so that the repeated button check is scheduled on virtual
    // time.
    platform::Clock::setCurrent(&clock);
    Patch *patch = nullptr;
    auto tab = makeTab(&patch);
    RecordingSurface *surface = recorder->surfaces().first();
    // The button state the backend reports when asked, separate from the one carried in the
    // delivered events. The check relies on it because no release is ever delivered here.
    recorder->setPointerButtons(Qt::LeftButton);
    surface->deliver(pointer(WindowSurface::PointerEvent::Type::Press, tab->geometry().topLeft() + QPointF(15, 10),
                             Qt::LeftButton, Qt::LeftButton));
    ASSERT_NE(tab->windowHandle(), nullptr);
    // Exposed meanwhile (a bounded wait for the window system), the surface still holds the pointer.
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(recorder->surfaces().size(), 1);

    clock.advance(1.0);
    EXPECT_EQ(recorder->surfaces().size(), 1) << "a button is still held: the gesture goes on";
    recorder->setPointerButtons(Qt::NoButton);
    // The check at 1.0 s found the button held. This step reaches 1.99 s, just short of the next
    // check, and the following one reaches 2.01 s, past the check at 2.0 s that finds the buttons
    // up.
    clock.advance(0.99);
    EXPECT_EQ(recorder->surfaces().size(), 1) << "checked once a second";
    clock.advance(0.02);
    EXPECT_TRUE(recorder->surfaces().isEmpty()) << "the buttons are up: the surface goes";
    EXPECT_EQ(clock.pendingCount(), 0u) << "and nothing is scheduled any more";
    // Destroyed while the virtual clock is still current, before the clock is taken out of use.
    tab.reset();
    platform::Clock::setCurrent(nullptr);
}

TEST(InputRegionFromImage, CoversExactlyThePaintedPixelsInPoints)
{
    QImage image(20, 10, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before its alpha means
    // anything.
    image.fill(Qt::transparent);
    {
        // The scope ends the painter before the image is read.
        QPainter p(&image);
        p.fillRect(QRect(4, 0, 12, 10), QColor(0, 0, 0, 1)); // faint pixels still take clicks
        p.fillRect(QRect(0, 9, 2, 1), Qt::red);
    }
    // The offset moves the result: x 4 becomes 9 for the wide block and x 0 becomes 5 for the
    // small one.
    const QRegion region = InputRegion::fromImageAlpha(image, QPoint(5, 0));
    EXPECT_EQ(region, QRegion(QRect(9, 0, 12, 10)) + QRegion(QRect(5, 9, 2, 1)));

    // The pixels stay the same but two now make one point. The block at pixels 4 to 15 covers
    // points 2 to 7, so x 2 and 7 are inside, while x 9 (pixels 18 and 19) is still in the image
    // but unpainted.
    image.setDevicePixelRatio(2.0);
    const QRegion points = InputRegion::fromImageAlpha(image);
    EXPECT_TRUE(points.contains(QPoint(2, 0)));
    EXPECT_TRUE(points.contains(QPoint(7, 4)));
    EXPECT_FALSE(points.contains(QPoint(9, 0)));
    // A null image gives an empty region.
    EXPECT_TRUE(InputRegion::fromImageAlpha(QImage()).isEmpty());
}
