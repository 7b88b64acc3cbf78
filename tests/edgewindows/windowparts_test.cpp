// SPDX-License-Identifier: GPL-3.0-or-later
// The timing objects, the tab window, the content window and the mouse-tracking view.

#include "edgewindows/collapseanimation.h"
#include "edgewindows/contentwindow.h"
#include "edgewindows/headerwindow.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "edgewindows/movableview.h"
#include "notewindows_fixture.h"
#include "platform/data/userdefaults.h"
#include "platform/windows/updatebatch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

using namespace skptest;
using platform::Point;
using platform::Rect;

namespace {
// Tests the parts below the window controller one at a time: the fold and spring timers, the tab
// and content windows, and the view that turns mouse events into gestures. Each part is built
// directly, moved by the virtual clock or by events sent straight to it, and then asked for its
// geometry, opacity, input region or cursor. This recorder receives what the timers report,
// keeping the progress values of folds and springs in one list and counting the ends. Expected
// rectangles follow from the window, tab and theme sizes used in the same test.
struct Recorder : platform::AnimationDelegate, CollapseAnimationDelegate, ShrinkAnimationDelegate
{
    std::vector<double> values;
    int ends = 0;
    void collapseAnimation(CollapseAnimation &, double v) override { values.push_back(v); }
    void shrinkAnimation(ShrinkAnimation &, double v) override { values.push_back(v); }
    void animationDidEnd(platform::Animation &) override { ++ends; }
};
} // namespace

// The timing objects run on the clock, so folds and slides can be stepped in virtual time.
TEST_F(NoteWindowsTest, FoldAndSpringRunInVirtualTimeToTheirEnds)
{
    // A duration of 0 (the speed slider allows it) still delivers 1 before the end.
    Recorder heard;
    CollapseAnimation fold(&heard);
    fold.setDuration(0);
    fold.startAnimation();
    clock.advance(0.1);
    // Exactly one value: there is no progress to show, but a listener that places things by the
    // value still gets the final 1.
    ASSERT_EQ(heard.values.size(), 1u);
    EXPECT_EQ(heard.values.back(), 1.0);
    EXPECT_EQ(heard.ends, 1);

    // A fold of 0.3 s hears squared progress in order and ends after 0.3 s, not before.
    heard = {};
    CollapseAnimation unfold(&heard);
    unfold.setDuration(0.3);
    unfold.startAnimation();
    // One advance still delivers the frames that fall into it, hence at least ten values. At 0.29
    // of 0.3 s the squared progress is about 0.93, just short of 1.
    clock.advance(0.29);
    EXPECT_EQ(heard.ends, 0);
    ASSERT_GE(heard.values.size(), 10u);
    EXPECT_LT(heard.values.back(), 1.0);
    // Reaches 0.34 s. The last value must be exactly 1.0, whether or not a frame falls on 0.3 s
    // itself.
    clock.advance(0.05);
    EXPECT_EQ(heard.values.back(), 1.0);
    EXPECT_EQ(heard.ends, 1);

    // A cleared delegate hears nothing; the animation still runs out.
    heard = {};
    ShrinkAnimation spring(&heard);
    spring.setDuration(0.1);
    spring.startAnimation();
    // Cleared after the start but before time moves, so not even a first value may arrive.
    spring.setDelegate(nullptr);
    clock.advance(0.5);
    EXPECT_FALSE(spring.isAnimating());
    EXPECT_TRUE(heard.values.empty());
    EXPECT_EQ(heard.ends, 0);
}

// The content overlaps the tab by a few points that the theme sets for each edge. At the bottom,
// 300 - 150 + 6 = 156, so the content reaches up to 306, 6 points into the tab that starts at 300.
// An anchor of none gives an empty rectangle.
TEST_F(NoteWindowsTest, ContentRectangleLiesBetweenTabAndEdge)
{
    EdgeTheme theme;
    const platform::Size content{200, 150};
    const struct {
        KTAnchor anchor;
        Point origin;
        double tab;
        Rect expected;
    } cases[] = {
        {KTAnchorBottom, {100, 300}, 30, {100, 156, 200, 150}}, // descender 6
        {KTAnchorTop, {100, 300}, 26, {100, 321, 200, 150}},    // 300 + 26 - 5
        {KTAnchorLeft, {500, 100}, 28, {303, 100, 200, 150}},   // 500 - 200 + 3
        {KTAnchorRight, {500, 100}, 30, {526, 100, 200, 150}},  // 500 + 30 - 4
        {KTAnchorNone, {500, 100}, 30, {0, 0, 0, 0}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KTEdgeWindowController::contentRectFor(c.anchor, c.origin, content, c.tab, theme), c.expected)
            << c.anchor;
}

// Along the edge the picture is centred: (300 - 60) / 2 = 120. Across it, the picture sits against
// the edge's side of the window: the top case gives y 20 - 26 = -6, and the right one x 40 - 32 =
// 8 with y (200 - 64) / 2 = 68.
TEST_F(NoteWindowsTest, TabPictureIsCentredAlongItsEdgeAndFlushWithIt)
{
    const struct {
        KTAnchor anchor;
        platform::Size window;
        platform::Size theme;
        Rect expected;
    } cases[] = {
        {KTAnchorBottom, {300, 30}, {60, 30}, {120, 0, 60, 30}},
        {KTAnchorBottom, {40, 30}, {60, 30}, {0, 0, 40, 30}}, // wider than the window: narrowed, at x 0
        {KTAnchorTop, {300, 20}, {50, 26}, {125, -6, 50, 26}}, // taller: y goes below 0, unclamped
        {KTAnchorLeft, {28, 200}, {28, 56}, {0, 72, 28, 56}},
        {KTAnchorRight, {40, 200}, {32, 64}, {8, 68, 32, 64}},
    };
    for (const auto &c : cases) {
        // Declared before the model and the tab, so it outlives both.
        EdgeTheme theme;
        theme.sizes[c.anchor] = c.theme;
        auto model = modelOnEdge(c.anchor, RTFDocumentType, theme);
        HeaderWindow tab({0, 0, c.window.width, c.window.height}, model.get(), nullptr);
        EXPECT_EQ(tab.headerImageFrame(), c.expected) << c.anchor;
    }
}

TEST_F(NoteWindowsTest, TransparencyRuleOfNotesButNotOfFolderItems)
{
    auto folded = modelOnEdge(KTAnchorBottom);
    HeaderWindow tab({0, 0, 300, 30}, folded.get(), nullptr);
    tab.setAlphaValue(1.0);
    EXPECT_DOUBLE_EQ(tab.windowOpacity(), 0.6) << "a folded tab shows at the tab transparency";
    EXPECT_EQ(tab.alphaValue(), 1.0);
    tab.setAlphaValue(0.5);
    EXPECT_DOUBLE_EQ(tab.alphaValue(), 0.5);
    tab.setAlphaValue(0.7);
    EXPECT_EQ(tab.alphaValue(), 1.0) << "above the preferred value reads as fully shown";

    auto unfolded = modelOnEdge(KTAnchorBottom);
    unfolded->setExpanded(true);
    ContentWindow content(unfolded.get(), nullptr, nullptr);
    content.setAlphaValue(1.0);
    EXPECT_DOUBLE_EQ(content.windowOpacity(), 0.8);
    EXPECT_EQ(content.alphaValue(), 1.0);

    auto folder = modelOnEdge(KTAnchorBottom, FolderDocumentType);
    HeaderWindow folderTab({0, 0, 300, 30}, folder.get(), nullptr);
    ContentWindow folderContent(folder.get(), nullptr, nullptr);
    folderTab.setAlphaValue(1.0);
    folderContent.setAlphaValue(1.0);
    EXPECT_EQ(folderTab.windowOpacity(), 1.0);
    EXPECT_EQ(folderContent.windowOpacity(), 1.0);
}

TEST_F(NoteWindowsTest, TabTakesInputOnlyWherePaintedAndNoneWhenHidden)
{
    auto model = modelOnEdge(KTAnchorBottom);
    HeaderWindow tab({0, 0, 300, 30}, model.get(), nullptr);
    tab.orderFront();
    QCoreApplication::sendPostedEvents(); // the input follows the picture on the next turn
    const QRegion input = tab.effectiveInputRegion();
    EXPECT_TRUE(input.contains(QPoint(150, 15))) << "the middle of the picture";
    EXPECT_FALSE(input.contains(QPoint(20, 15))) << "beside the narrow picture";
    EXPECT_FALSE(input.contains(QPoint(121, 1))) << "the picture's clear corner";
    // The region is not just computed: the platform was given the same one.
    EXPECT_EQ(recorder->inputRegion(tab.windowHandle()), input);

    platform::UserDefaults::standard().setDouble(0.2, QStringLiteral("KTHideAnimationSpeed"));
    tab.hideWithAnimation();
    clock.advance(0.1);
    // Half of the 0.2 s slide has run. The offset counts y upwards, so a negative value is
    // downwards.
    EXPECT_LT(tab.imageView()->slideOffset().y, 0) << "sliding down behind the bottom edge";
    clock.advance(0.5);
    EXPECT_EQ(tab.alphaValue(), 0.0);
    EXPECT_TRUE(recorder->inputRegion(tab.windowHandle())->isEmpty()) << "a hidden tab lets every click through";
    // The offset is back at zero once the tab is hidden, so the picture is in place when it next
    // shows.
    EXPECT_EQ(tab.imageView()->slideOffset().y, 0);

    tab.unhideWithAnimation();
    clock.advance(0.5);
    EXPECT_EQ(tab.alphaValue(), 1.0);
    EXPECT_TRUE(recorder->inputRegion(tab.windowHandle())->contains(QPoint(150, 15)));
    // At 0.3 the tab is partly visible and not hidden, so the call below starts no slide.
    tab.setAlphaValue(0.3);
    tab.unhideWithAnimation();
    EXPECT_FALSE(tab.isSliding()) << "only a fully hidden tab unhides";
}

TEST_F(NoteWindowsTest, FloatingTabTakesTheRaisedLevelWhateverIsAsked)
{
    auto model = modelOnEdge(KTAnchorBottom);
    HeaderWindow tab({0, 0, 300, 30}, model.get(), nullptr);
    tab.setLevel(0);
    EXPECT_EQ(tab.level(), 0);
    // The same request for level 0 that was obeyed above yields the raised level from now on.
    tab.setFloating(true);
    tab.setLevel(0);
    EXPECT_EQ(tab.level(), KTEdgeWindowController::raisedLevel());
}

// Frames count y from the bottom of the window, and a corner's type is the sum of its two sides:
// 18 is 2 + 16, 10 is 2 + 8, 12 is 4 + 8. The side against the screen edge is left out together
// with both its corners, unless the note is detached.
TEST(ContentWindowHandles, NoHandlesAgainstTheEdgeAndTheTabSideSplit)
{
    using H = QList<std::pair<KTMoveType, Rect>>;
    auto layout = [](platform::Size window, KTAnchor anchor, bool detached, platform::Size tab) {
        H out;
        for (const KTHandleFrame &h : ContentWindow::handleFrames(window, anchor, detached, tab))
            out.append({h.moveType, h.frame});
        return out;
    };
    const platform::Size window{320, 220};
    // Each end of a side gives up 14 points to margin and corner, which makes the 28. The tab
    // takes another 60 out of the middle, so each half is 116 long: from 14 to 130 and from 190 to
    // 306.
    const double g = (320 - 28 - 60) / 2.0;
    EXPECT_EQ(layout(window, KTAnchorBottom, false, {60, 30}),
              (H{{18, {306, 206, 10, 10}}, {10, {4, 206, 10, 10}}, {2, {14, 210, g, 6}}, {2, {14 + g + 60, 210, g, 6}},
                 {8, {4, 14, 6, 192}}, {16, {310, 14, 6, 192}}}));
    const H detached = layout(window, KTAnchorBottom, true, {60, 30});
    // Four corners, three whole sides and two halves make 9.
    EXPECT_EQ(detached.size(), 9) << "all eight, the top edge still split";
    EXPECT_EQ(detached.first(), (std::pair<KTMoveType, Rect>{12, {4, 4, 10, 10}}));
    // Two corners, an undivided top and the left and right sides make 5.
    EXPECT_EQ(layout(window, KTAnchorBottom, false, {0, 0}).size(), 5) << "a tab of no width splits nothing";
    // A left note too short for its tab: the halves come out negative, as laid out.
    const H left = layout({100, 80}, KTAnchorLeft, false, {28, 60});
    // Both halves of the split right side carry type 16, and this finds the first. Its length is
    // (80 - 28 - 60) / 2 = -4, which is not clamped to 0.
    const auto right = std::find_if(left.begin(), left.end(), [](const auto &h) { return h.first == 16; });
    ASSERT_NE(right, left.end());
    EXPECT_EQ(right->second, (Rect{90, 14, 6, -4}));
}

// The unfold takes its picture of the content before the window shows, inside an update batch
// that holds the window's frame back: the picture is of the content at the size it shows at, and
// the content is laid out at one width only (a second width is a second layout of a long note).
TEST_F(NoteWindowsTest, ContentPictureTakenBeforeTheWindowShowsIsAtTheShownSize)
{
    struct WidthLog : QWidget {
        // Gets an entry only when the width differs from the last one, so a change of height alone
        // adds nothing.
        QList<int> widths;
        void resizeEvent(QResizeEvent *event) override
        {
            if (widths.isEmpty() || widths.last() != event->size().width())
                widths.append(event->size().width());
        }
    };
    auto model = modelOnEdge(KTAnchorBottom);
    model->setExpanded(true);
    const platform::Size size = model->contentSize();
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    const int margin = int(KTShadowMargin);
    // The margins take the shadow band off both sides, so the text is as wide as the content and
    // not as the window.
    layout->setContentsMargins(margin, margin, margin, margin);
    auto *text = new WidthLog;
    layout->addWidget(text);
    ContentWindow content(model.get(), view, nullptr);
    QImage picture;
    {
        // The inner block ends the batch before the window is shown; the picture has to be taken
        // inside it, while the new frame is still held back.
        platform::UpdateBatch batch;
        content.setFrame({40, 40, size.width + 2 * KTShadowMargin, size.height + 2 * KTShadowMargin});
        picture = content.image();
    }
    // The picture covers the content without the margins that were added to the frame.
    EXPECT_EQ(picture.size(), QSizeF(size.width, size.height).toSize());
    content.setAlphaValue(0);
    content.show();
    QCoreApplication::processEvents();
    // A single entry means that no layout ran at another width, neither for the picture nor on
    // showing.
    EXPECT_EQ(text->widths, QList<int>{int(size.width)});
}

// Points in the input region count y from the top, while handle frames count it from the bottom.
// In a window 220 high, the corner frame at y 206 with height 10 covers 4 to 14 from the top, so
// (6, 6) hits it. The point (2, 110) lies left of the handles, which start at x 4.
TEST_F(NoteWindowsTest, ContentWindowInputIsTheContentAndItsHandles)
{
    auto model = modelOnEdge(KTAnchorBottom);
    model->setExpanded(true);
    ContentWindow content(model.get(), nullptr, nullptr);
    content.setFrame({0, 0, 320, 220});
    content.resize(320, 220);
    content.updateLayout();
    content.setAlphaValue(1);
    const QRegion input = content.effectiveInputRegion();
    EXPECT_TRUE(input.contains(QPoint(160, 110)));
    EXPECT_TRUE(input.contains(QPoint(6, 6))) << "the top-left corner handle";
    EXPECT_FALSE(input.contains(QPoint(2, 110))) << "the shadow band outside the handles";
    EXPECT_FALSE(input.contains(QPoint(6, 214))) << "no handle against the bottom edge";
    // Two top corners, the two halves of the top side, and the left and right sides.
    EXPECT_EQ(content.handles().size(), 6);
}

namespace {
// Writes down one word for each gesture in the order heard, so a test can compare a whole sequence
// at once.
struct GestureLog : MovableViewDelegate
{
    QStringList heard;
    void windowDraggingMouseDown(MovableView *) override { heard << QStringLiteral("down"); }
    void windowDraggingRightMouseDown(MovableView *) override { heard << QStringLiteral("right"); }
    void deleteAction(MovableView *) override { heard << QStringLiteral("delete"); }
    void windowDraggingMouseDragged(MovableView *, Point) override { heard << QStringLiteral("drag"); }
    void windowDraggingMouseUp(MovableView *) override { heard << QStringLiteral("up"); }
    void windowCursorDidEnter(MovableView *) override { heard << QStringLiteral("enter"); }
    void windowCursorDidStop(MovableView *) override { heard << QStringLiteral("stop"); }
    void windowCursorDidExit(MovableView *) override { heard << QStringLiteral("exit"); }
};

// sendEvent() delivers at once, so the log can be read as soon as this returns. The buttons
// argument is the state after the event, so a release no longer lists the released button.
void send(QWidget &w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods,
          QPoint at = {5, 5})
{
    QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

void click(QWidget &w, Qt::KeyboardModifiers mods)
{
    send(w, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, mods);
    // A move names no button of its own but keeps the left one among those held, which is how Qt
    // reports a drag.
    send(w, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, mods, {9, 9});
    send(w, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, mods, {9, 9});
}
} // namespace

// The press decides for the whole gesture: after a right or delete press, the drag and release
// that follow are not reported. Shift with Alt but without Control is an ordinary drag, so the
// delete gesture needs the three keys together.
TEST_F(NoteWindowsTest, PressesAreClassifiedAndTheirDragsSwallowed)
{
    MovableView view;
    view.resize(40, 40);
    GestureLog log;
    view.setDelegate(&log);
    const struct {
        Qt::KeyboardModifiers mods;
        QStringList heard;
    } cases[] = {
        {Qt::NoModifier, {"down", "drag", "up"}},
        {Qt::MetaModifier, {"right"}},
        {Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier, {"delete"}},
        {Qt::ShiftModifier | Qt::AltModifier, {"down", "drag", "up"}},
    };
    for (const auto &c : cases) {
        log.heard.clear();
        click(view, c.mods);
        EXPECT_EQ(log.heard, c.heard) << int(c.mods);
    }
    // A right button press reports without entering the swallowing mode.
    log.heard.clear();
    send(view, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(log.heard, QStringList{"right"});
}

TEST_F(NoteWindowsTest, SpeedIsZeroAfterAPauseAndRestNeedsTwoTenths)
{
    MovableView view;
    view.resize(40, 40);
    GestureLog log;
    view.setDelegate(&log);
    send(view, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier, {0, 0});
    EXPECT_EQ(view.mouseSpeed(), (Point{0, 0})) << "no drag step yet";
    clock.advance(0.1);
    send(view, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, Qt::NoModifier, {10, 0});
    clock.advance(0.1);
    // The time runs from the press until now and not until the last move: 10 / (0.1 + 0.1) = 50. A
    // mouse held still therefore loses speed even before the pause sets it to zero.
    EXPECT_NEAR(view.mouseSpeed().x, 50, 1e-6) << "10 points over 0.2 s, counted up to now";
    clock.advance(0.4);
    EXPECT_EQ(view.mouseSpeed(), (Point{0, 0})) << "a pause of over 0.5 s";

    log.heard.clear();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&view, &enter);
    // Leaving after 0.15 s calls off the 0.2 s rest timer, so the long wait that follows brings no
    // stop.
    clock.advance(0.15);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    clock.advance(1);
    EXPECT_EQ(log.heard, (QStringList{"enter", "exit"}));
    QApplication::sendEvent(&view, &enter);
    clock.advance(0.21);
    EXPECT_EQ(log.heard.last(), QStringLiteral("stop"));
    // 20 is 4 + 16, the bottom and right sides together.
    EXPECT_EQ(MovableView::cursorForMoveType(20).name, QStringLiteral("ResizeCursorDR"));
    EXPECT_TRUE(MovableView::cursorForMoveType(KTMoveTypeInert).name.isEmpty());
}

TEST(MovableViewCursor, EveryResizeHandleShowsItsResizeCursorAndLeavingGivesTheArrowBack)
{
    struct Row {
        KTMoveType type;
        QSize size;
        QPoint hotSpot;
    };
    // Opposite sides share a picture size. The hot spot is the middle pixel, so the cursor is
    // centred on the pointer: (15 - 1) / 2 = 7, (23 - 1) / 2 = 11 and, for the corners, (21 - 1) /
    // 2 = 10.
    const Row rows[] = {{KTMoveTypeTop, {15, 23}, {7, 11}},
                        {KTMoveTypeBottom, {15, 23}, {7, 11}},
                        {KTMoveTypeLeft, {23, 15}, {11, 7}},
                        {KTMoveTypeRight, {23, 15}, {11, 7}},
                        {KTMoveTypeTop + KTMoveTypeLeft, {21, 21}, {10, 10}},
                        {KTMoveTypeBottom + KTMoveTypeRight, {21, 21}, {10, 10}},
                        {KTMoveTypeBottom + KTMoveTypeLeft, {21, 21}, {10, 10}},
                        {KTMoveTypeTop + KTMoveTypeRight, {21, 21}, {10, 10}}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.type);
        MovableView view;
        view.setMoveType(row.type);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&view, &enter);
        const QCursor cursor = view.cursor();
        ASSERT_EQ(cursor.shape(), Qt::BitmapCursor) << "the shipped picture, not the arrow";
        // Device-independent size is compared because a picture made for a denser screen has more
        // pixels for the same size.
        EXPECT_EQ(cursor.pixmap().deviceIndependentSize().toSize(), row.size);
        EXPECT_EQ(cursor.hotSpot(), row.hotSpot);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&view, &leave);
        EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    }
    // The tab itself moves the note and keeps the cursor it has.
    MovableView tab;
    // Moving is not a resize type, so entering the view leaves the default arrow in place.
    tab.setMoveType(KTMoveTypeMove);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&tab, &enter);
    EXPECT_EQ(tab.cursor().shape(), Qt::ArrowCursor);
}
