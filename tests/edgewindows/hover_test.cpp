// SPDX-License-Identifier: GPL-3.0-or-later
// The pointer on a folded tab: the tab rises while the pointer is over it, a rest shows the
// preview bubble beside it, away from the edge, and a leave, a key pressed in another program, a
// press or an unfold takes the bubble down (with its key monitor). With hover-to-open the tab
// unfolds on entry and folds again once the pointer strays.

#include "core/documents/ktdocument.h"
#include "edgewindows/hoverpreview.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "notewindows_fixture.h"
#include "platform/data/userdefaults.h"
#include "platform/input/keymonitor.h"
#include "platform/screens/screen.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>

using namespace skptest;
using platform::Point;
using platform::Rect;

namespace {

// A preview content that counts how many live.
struct FakePreview final : HoverPreviewContent
{
    explicit FakePreview(int *alive)
        : m_alive(alive)
    {
        ++*m_alive;
    }
    ~FakePreview() override { --*m_alive; }
    // Hands out a member, not a heap object, although the bubble becomes its parent once it is
    // shown. A Qt parent deletes the children it still has, so this content must be destroyed,
    // taking the widget out of its parent, before the bubble's own child cleanup runs.
    QWidget *view() override { return &widget; }
    QWidget widget;
    // Points at the fixture's counter, so every preview has to be gone before the fixture is.
    int *m_alive;
};

// The level that NoteWindowsTest hands out for every anchor, 20 - 2. The two must change together.
constexpr int kResting = 18;

class HoverTest : public NoteWindowsTest
{
protected:
    void SetUp() override
    {
        // The base comes first: it makes the virtual clock current and installs the window levels,
        // and the controllers opened later depend on both.
        NoteWindowsTest::SetUp();
        // Saving just clears the dirty flag, so no test writes a document to disk.
        KTEdgeWindowController::setSaveHandler([](KTDocument &d) { d.model()->setDirty(false); });
        // Each content made reports to `previews`. The factory is static and captures this
        // fixture, which is why TearDown has to replace it.
        KTEdgeWindowController::setPopoverContentFactory(
            [this](KTEdgeWindowController &) { return std::make_unique<FakePreview>(&previews); });
        // The starting point for each test is preview on, hover-to-open off. Tests that need
        // something else change the defaults themselves.
        defaults().setBool(true, kBubble);
        defaults().setBool(false, kExpand);
        defaults().setDouble(0.2, QStringLiteral("KTFoldAnimationSpeed"));
    }
    void TearDown() override
    {
        // The order matters: the controller goes first, then the deletes it posted are carried
        // out, and after that the monitor and preview counts can be expected to be zero. All of it
        // happens while the virtual clock is still current.
        c.reset();
        drainDeletes();
        for (const QString &key : {kBubble, kExpand, QStringLiteral("KTFoldAnimationSpeed")})
            defaults().removeObjectForKey(key);
        KTEdgeWindowController::setPopoverContentFactory({});
        KTEdgeWindowController::setSaveHandler({});
        EXPECT_EQ(platform::KeyMonitor::activeCount(), 0) << "no key monitor outlives its controller";
        EXPECT_EQ(previews, 0);
        NoteWindowsTest::TearDown();
    }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }
    // No event loop runs between the steps of a test, so deleteLater() would stay pending. A null
    // receiver delivers the deferred deletes of all objects in this thread.
    static void drainDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    static inline const QString kBubble = QStringLiteral("KTBubblePreview");
    static inline const QString kExpand = QStringLiteral("KTExpandWithMouseOver");

    // Can be called several times in one test. The old controller is destroyed before `doc` is
    // replaced because it was given a bare pointer to that document, and its pending deletes are
    // drained so that nothing of it reaches the next round.
    void open(KTAnchor anchor, bool expanded = false)
    {
        c.reset();
        drainDeletes();
        doc = std::make_unique<KTDocument>();
        doc->setFileType(RTFDocumentType);
        auto m = modelOnEdge(anchor);
        m->setExpanded(expanded);
        doc->setModel(std::move(m));
        c = std::make_unique<KTEdgeWindowController>(doc.get());
        c->showWindows();
        run(0.6); // past the start's raised half second
    }
    void run(double seconds)
    {
        // Time moves in steps of 1/120 s, so timers fire in between and not all in one jump. The
        // 1e-9 absorbs rounding in the sum: run(0.1) is meant to be 12 steps, and a sum a hair
        // under 0.1 would otherwise add a thirteenth.
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 120)
            clock.advance(1.0 / 120);
    }
    [[nodiscard]] MovableView *tab() const { return c->headerWindow()->imageView(); }
    [[nodiscard]] Point tabCentre() const
    {
        const Rect f = c->headerWindow()->frame();
        return {f.midX(), f.midY()};
    }
    static void movePointer(Point at) { QCursor::setPos(platform::Screen::toQtGlobal(at).toPoint()); }
    // Moves the real cursor as well as sending the event, so code that asks for the pointer's
    // position agrees with the event. sendEvent() delivers at once, so the effects can be checked
    // as soon as this returns.
    void enter()
    {
        movePointer(tabCentre());
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), platform::Screen::toQtGlobal(tabCentre()));
        QApplication::sendEvent(tab(), &e);
    }
    // A move with no button held, so it counts as hovering and not as a drag. It stays on the tab
    // and leaves the cursor where enter() put it.
    void hover()
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(6, 6), platform::Screen::toQtGlobal(tabCentre()), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tab(), &e);
    }
    // The cursor is moved before the event goes out, so a handler that reads its position already
    // finds it off the tab.
    void leave(Point to = {700, 450})
    {
        movePointer(to);
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(tab(), &e);
    }
    // Both halves are needed: after its 30 seconds the bubble is closed but still held by the
    // controller, so a non-null pointer alone does not mean it is visible.
    [[nodiscard]] bool previewShown() const { return c->bubblePopover() && c->bubblePopover()->isShown(); }
    [[nodiscard]] int tabLevel() const { return c->headerWindow()->level(); }
    [[nodiscard]] DataModel &model() const { return *doc->model(); }

    // Declared before `c` so that it is destroyed after it; the controller works on this document.
    std::unique_ptr<KTDocument> doc;
    std::unique_ptr<KTEdgeWindowController> c;
    int previews = 0;
};

} // namespace

TEST_F(HoverTest, RestShowsThePreviewBesideTheTabAwayFromTheEdge)
{
    struct Case {
        KTAnchor anchor;
        PreviewEdge edge;
    };
    // The y axis points up, so a bottom tab has its bubble at its MaxY side and a top tab at its
    // MinY side.
    for (const Case &k : {Case{KTAnchorBottom, PreviewEdge::MaxY}, Case{KTAnchorTop, PreviewEdge::MinY},
                          Case{KTAnchorLeft, PreviewEdge::MaxX}, Case{KTAnchorRight, PreviewEdge::MinX}}) {
        SCOPED_TRACE(int(k.anchor));
        open(k.anchor);
        ASSERT_EQ(tabLevel(), kResting);
        enter();
        EXPECT_EQ(tabLevel(), KTEdgeWindowController::raisedLevel()) << "raised while the pointer is over it";
        run(0.15);
        hover(); // moving on the tab puts the rest off
        run(0.15);
        // 0.3 s have passed since the entry but just 0.15 s since the last move. The next 0.1 s
        // makes that 0.25 s, so the delay is pinned between 0.15 and 0.25 s after the last
        // movement.
        EXPECT_FALSE(c->bubblePopover());
        run(0.1);
        ASSERT_TRUE(previewShown());
        HoverPreview *p = c->bubblePopover();
        EXPECT_EQ(p->edge(), k.edge);
        EXPECT_EQ(platform::KeyMonitor::activeCount(), 1);
        EXPECT_EQ(p->content()->view()->parentWidget(), p);
        EXPECT_EQ(p->contentSize(), model().contentSize());

        // Beside the tab, on the side away from the screen edge, and pointing at it.
        const Rect tabFrame = c->headerWindow()->frame();
        const Rect f = p->frame();
        switch (k.edge) {
        case PreviewEdge::MaxY: EXPECT_DOUBLE_EQ(f.minY(), tabFrame.maxY()); break;
        case PreviewEdge::MinY: EXPECT_DOUBLE_EQ(f.maxY(), tabFrame.minY()); break;
        case PreviewEdge::MaxX: EXPECT_DOUBLE_EQ(f.minX(), tabFrame.maxX()); break;
        case PreviewEdge::MinX: EXPECT_DOUBLE_EQ(f.maxX(), tabFrame.minX()); break;
        }
        EXPECT_TRUE(model().screen().visibleFrame().contains(f));
        // Neither the keyboard nor the pointer goes to it.
        EXPECT_FALSE(QApplication::activeWindow());
        // A region must have been set at all before its emptiness means anything: an empty input
        // region lets the pointer through, while an unset one would leave the window taking input.
        ASSERT_TRUE(recorder->inputRegion(p->windowHandle()));
        EXPECT_TRUE(recorder->inputRegion(p->windowHandle())->isEmpty());
        EXPECT_GT(p->level(), KTEdgeWindowController::raisedLevel());

        // Leaving takes it down with its monitor; the tab settles 0.1 s later.
        QPointer<HoverPreview> gone = p;
        leave();
        EXPECT_FALSE(c->bubblePopover());
        // The controller has let go of the bubble, but the object lives until the deferred deletes
        // run, so it can still be asked here. After drainDeletes() the QPointer must be null.
        EXPECT_FALSE(gone->isShown());
        EXPECT_EQ(platform::KeyMonitor::activeCount(), 0);
        // Checks at 0.05 s and 0.15 s after the leave bracket the 0.1 s delay from both sides.
        run(0.05);
        EXPECT_EQ(tabLevel(), KTEdgeWindowController::raisedLevel());
        run(0.1);
        EXPECT_EQ(tabLevel(), kResting);
        drainDeletes();
        EXPECT_FALSE(gone);
        EXPECT_EQ(previews, 0);
    }
}

TEST_F(HoverTest, KeyElsewherePressOrUnfoldClosesThePreview)
{
    for (const char *how : {"key in another program", "press on the tab", "unfold"}) {
        SCOPED_TRACE(how);
        open(KTAnchorBottom);
        enter();
        run(0.25);
        ASSERT_TRUE(previewShown());
        const std::string way = how;
        if (way == "key in another program") {
            platform::KeyMonitor::keyDownInOtherApplication();
        } else if (way == "press on the tab") {
            // The bubble has to be gone on the press itself; the release is sent after the checks
            // that follow.
            QMouseEvent e(QEvent::MouseButtonPress, QPointF(5, 5), platform::Screen::toQtGlobal(tabCentre()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(tab(), &e);
        } else {
            c->expand();
        }
        EXPECT_FALSE(c->bubblePopover());
        EXPECT_EQ(platform::KeyMonitor::activeCount(), 0);
        if (way != "key in another program") {
            // The press goes on as a click that unfolds the note, as does the unfold.
            if (way == "press on the tab") {
                // Released at the very point of the press, so the pointer has not travelled and
                // this is a click, not a drag.
                QMouseEvent e(QEvent::MouseButtonRelease, QPointF(5, 5), platform::Screen::toQtGlobal(tabCentre()),
                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                QApplication::sendEvent(tab(), &e);
            }
            run(1);
            EXPECT_TRUE(model().isExpanded());
            EXPECT_FALSE(c->bubblePopover());
            // The level checks below are about a tab that stays folded, which holds just for the
            // key case.
            continue;
        }
        // The pointer is still on the tab here: the key alone makes it settle, with the same 0.1 s
        // delay as a leave.
        run(0.05);
        EXPECT_EQ(tabLevel(), KTEdgeWindowController::raisedLevel());
        run(0.1);
        EXPECT_EQ(tabLevel(), kResting) << "back to its resting level 0.1 s later";
        // A key pressed later reaches nothing of this note.
        platform::KeyMonitor::keyDownInOtherApplication();
    }
}

TEST_F(HoverTest, ThirtySecondsCloseThePreviewAndTheNextRestShowsTheSameBubble)
{
    open(KTAnchorRight);
    enter();
    run(0.25);
    ASSERT_TRUE(previewShown());
    QPointer<HoverPreview> first = c->bubblePopover();
    // Every rest shows it again and restarts the 30 seconds.
    run(20);
    // A second rest while the bubble is up. At the check after the next 20 s, over 40 s have
    // passed since the first showing but about 20 since the second, so a timer that was not
    // restarted would have closed it. Another 10.5 s then passes the 30 second mark.
    hover();
    run(0.25);
    run(20);
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(previews, 1) << "a new content replaces the old one";
    run(10.5);
    EXPECT_FALSE(previewShown());
    EXPECT_EQ(c->bubblePopover(), first) << "closed, but kept until the pointer leaves";
    EXPECT_EQ(platform::KeyMonitor::activeCount(), 0) << "no listening to the display's keys for a closed bubble";
    hover();
    run(0.25);
    EXPECT_TRUE(previewShown());
    EXPECT_EQ(c->bubblePopover(), first);
    EXPECT_EQ(platform::KeyMonitor::activeCount(), 1);
    leave();
    EXPECT_EQ(platform::KeyMonitor::activeCount(), 0);
}

TEST_F(HoverTest, NoPreviewWhenSwitchedOffOnAnUnfoldedNoteAfterARightPressOrWithoutContent)
{
    defaults().setBool(false, kBubble);
    open(KTAnchorBottom);
    enter();
    run(0.5);
    EXPECT_FALSE(c->bubblePopover());
    leave();

    defaults().setBool(true, kBubble);
    open(KTAnchorBottom, true);
    // Read from the window, not assumed to be kResting, since the point is that entering leaves it
    // unchanged, whatever it is.
    const int level = tabLevel();
    // Calls the controller's handlers directly, so the enter and the rest both reach it without
    // depending on the view's timing.
    c->windowCursorDidEnter(tab());
    c->windowCursorDidStop(tab());
    EXPECT_FALSE(c->bubblePopover());
    EXPECT_EQ(tabLevel(), level) << "an unfolded note is not raised by the pointer";

    // A right press (the note's menu) is no rest either.
    open(KTAnchorBottom);
    enter();
    // Shorter than the rest delay, so the right press lands while the preview is still due and has
    // to cancel it.
    run(0.1);
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(5, 5), platform::Screen::toQtGlobal(tabCentre()),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(tab(), &right);
    run(0.5);
    EXPECT_FALSE(c->bubblePopover());
    leave();

    KTEdgeWindowController::setPopoverContentFactory({});
    open(KTAnchorBottom);
    enter();
    run(0.5);
    EXPECT_FALSE(c->bubblePopover());
    EXPECT_EQ(platform::KeyMonitor::activeCount(), 0);
}

TEST_F(HoverTest, ControllerGoesWhileThePreviewShows)
{
    // Torn down with the bubble up, and with the bubble closed by its timer but kept.
    for (const bool timedOut : {false, true}) {
        open(KTAnchorLeft);
        enter();
        run(0.25);
        ASSERT_TRUE(c->bubblePopover());
        // 31 s outlasts the 30 second limit: the bubble is closed, yet the controller still holds
        // it when it is destroyed.
        if (timedOut)
            run(31);
        QPointer<HoverPreview> bubble = c->bubblePopover();
        c.reset();
        EXPECT_EQ(platform::KeyMonitor::activeCount(), 0);
        platform::KeyMonitor::keyDownInOtherApplication(); // nothing left to call (checked under ASan)
        // Long enough for a leftover rest, settle or close timer to fire on the destroyed
        // controller. The pending count at the end shows that none is left.
        run(31);
        drainDeletes();
        EXPECT_FALSE(bubble);
        EXPECT_EQ(previews, 0);
    }
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(HoverTest, PointingOpensTheNoteWhenAskedAndTheWatchFoldsItAfterTheLeave)
{
    defaults().setBool(true, kExpand);
    open(KTAnchorBottom);
    enter();
    EXPECT_TRUE(model().isExpanded());
    EXPECT_TRUE(c->isCollapseWatchActive());
    run(1);
    ASSERT_NE(c->contentWindow(), nullptr);
    EXPECT_FALSE(c->bubblePopover()) << "an unfolded note shows no preview";
    const Rect content = c->contentWindow()->frame();
    // On the content it stays open; far away, the watch folds it.
    movePointer({content.midX(), content.midY()});
    run(1.6);
    EXPECT_TRUE(model().isExpanded());
    leave({content.maxX() + 200, content.midY()});
    run(0.6);
    EXPECT_FALSE(c->isCollapseWatchActive());
    run(1);
    EXPECT_FALSE(model().isExpanded());
    EXPECT_EQ(tabLevel(), kResting) << "the folded tab rests again";

    // Without the setting, pointing only raises.
    defaults().setBool(false, kExpand);
    // No new open(): the same controller has to pick up the changed setting on the next entry.
    enter();
    EXPECT_FALSE(model().isExpanded());
    EXPECT_FALSE(c->isCollapseWatchActive());
    EXPECT_EQ(tabLevel(), KTEdgeWindowController::raisedLevel());
    leave();
}

TEST_F(HoverTest, InertViewsAndRunningAnimationsRaiseNothing)
{
    // With hover-to-open on, an entry that was wrongly acted on would unfold the note as well as
    // raise it, so both checks have something to catch.
    defaults().setBool(true, kExpand);
    open(KTAnchorTop);
    MovableView inert;
    inert.setMoveType(KTMoveTypeInert);
    c->windowCursorDidEnter(&inert);
    EXPECT_EQ(tabLevel(), kResting);
    EXPECT_FALSE(model().isExpanded());
    // Unfolding and folding straight after, with no time run in between, leaves an animation in
    // progress for the entry to meet.
    c->expandWithoutMakingKeyWindow(true);
    c->collapse();
    ASSERT_TRUE(c->isAnimating());
    const int level = tabLevel();
    c->windowCursorDidEnter(tab());
    EXPECT_EQ(tabLevel(), level);
    run(1);
    EXPECT_FALSE(model().isExpanded());
    EXPECT_EQ(tabLevel(), kResting);
}

TEST(HoverPreviewPlacement, StaysOnTheScreenAndPointsAtTheTab)
{
    const Rect visible{0, 0, 1440, 900};
    const platform::Size content{300, 200};
    const double w = 300 + 2 * HoverPreview::kPadding;
    const double h = 200 + 2 * HoverPreview::kPadding;
    const double a = HoverPreview::kArrowLength;
    // The closest the arrow's tip may come to a corner: half the arrow's width beyond the
    // rounding, so its base sits on the straight part of the side.
    const double inset = HoverPreview::kCornerRadius + HoverPreview::kArrowHalfWidth;
    struct Case {
        const char *name;
        Rect tab;
        PreviewEdge edge;
        Rect frame;
        Point tip;
    };
    // Tips are relative to the frame. The first tab's middle is 570 + 150 = 720, so the bubble is
    // centred there with its tip at w / 2. The second tab's middle is x = 10: a centred frame
    // would start at 10 - w / 2, off the screen, so it is moved to 0 and the tip is held at
    // `inset`. The arrow's length is added to the height for top and bottom tabs, and to the width
    // for side tabs.
    const Case cases[] = {
        {"bottom, middle", {570, 0, 300, 30}, PreviewEdge::MaxY, {720 - w / 2, 30, w, h + a}, {w / 2, 0}},
        {"bottom, at the left end", {0, 0, 20, 30}, PreviewEdge::MaxY, {0, 30, w, h + a}, {inset, 0}},
        {"top, at the right end", {1420, 870, 20, 30}, PreviewEdge::MinY, {1440 - w, 870 - h - a, w, h + a},
         {w - inset, h + a}},
        {"right, low", {1410, 0, 30, 20}, PreviewEdge::MinX, {1410 - w - a, 0, w + a, h}, {w + a, inset}},
        {"left, middle", {0, 400, 30, 100}, PreviewEdge::MaxX, {30, 450 - h / 2, w + a, h}, {0, h / 2}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const HoverPreview::Placement p = HoverPreview::placementFor(k.tab, k.edge, content, visible);
        EXPECT_EQ(p.frame, k.frame);
        EXPECT_DOUBLE_EQ(p.arrowTip.x, k.tip.x);
        EXPECT_DOUBLE_EQ(p.arrowTip.y, k.tip.y);
    }
}

TEST_F(HoverTest, LayingTheTabOutAgainClosesTheRenamePopover)
{
    open(KTAnchorBottom);
    auto *popover = new QWidget(nullptr, Qt::Tool);
    // The popover has no parent, so this attribute is what frees it. Closing hides it at once and
    // posts the delete, which is why `popover` can still be asked for its visibility before
    // drainDeletes().
    popover->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<QWidget> watch = popover;
    popover->show();
    c->setRenamePopover(popover);
    c->updateHeaderWindow();
    EXPECT_FALSE(popover->isVisible());
    drainDeletes();
    EXPECT_FALSE(watch);
    c->updateHeaderWindow(); // nothing left to close
}
