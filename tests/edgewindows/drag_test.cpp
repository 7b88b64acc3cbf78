// SPDX-License-Identifier: GPL-3.0-or-later
// Gestures on a note's windows with a fake pointer, from the press to what the release leaves in
// the model: along the edge, pulled open, held and torn off, pushed past the screen's end,
// flicked, clicked, onto other edges and the other screen, and resized by its handles.
//
// The note is 300 by 200 on the first screen (1440 by 900); the fixture theme's bottom tab is 30
// thick and overhangs by 6, so a bottom note unfolded at the middle has its tab at (570, 194).

#include "drag_fixture.h"
#include "edgewindows/origamilayer.h"

using namespace skptest;
using platform::Point;
using platform::Rect;

namespace {
constexpr double kPause = 0.6; // longer than the view's speed window: a release without a flick
} // namespace

// Follows a folded tab along the bottom edge, where only the pointer's x counts, and then past the
// end of that edge. The upward part of the drag is 20 points, too little to pull the note open.
TEST_F(DragTest, AFoldedTabMovesAlongItsEdgeAndStopsShortOfItsEnd)
{
    open(KTAnchorBottom);
    const Point start = tabCentre();
    press(tab(), start);
    dragAlong(start, {920, start.y + 20});
    EXPECT_FALSE(model().isExpanded());
    EXPECT_NEAR(model().location().x, 920.0 / 1440, 1e-9) << "the tab follows the pointer along the edge only";
    EXPECT_EQ(model().location().y, 0);
    // The 20 points the pointer rose are dropped: the tab window keeps the y of its folded place.
    EXPECT_EQ(c->headerWindow()->frame().y(), model().headerOriginWhenCollapsed().y);
    EXPECT_TRUE(model().isDirty());

    // Past the screen's right end (onto the next screen) the tab stays on its own screen's edge.
    dragTo({1500, start.y});
    // 1500 of 1440 would be a fraction above 1, so the location is held at 0.999, which keeps the
    // tab on this screen's edge.
    EXPECT_EQ(model().location(), (Point{0.999, 0}));
    EXPECT_EQ(model().screenIndex(), 0U);
    release({1500, start.y});
    EXPECT_FALSE(model().isExpanded());
    EXPECT_FALSE(c->isDragging());
    EXPECT_EQ(model().location(), (Point{0.999, 0}));
    // The fixture's save handler counts its calls, so this covers every step of the gesture, the
    // release included.
    EXPECT_EQ(saves, 0) << "nothing is saved during a gesture";
}

TEST_F(DragTest, AFoldedTabPulledMoreThanFiftyPointsOpensUnderThePointer)
{
    for (const KTAnchor anchor : {KTAnchorBottom, KTAnchorTop, KTAnchorLeft, KTAnchorRight}) {
        SCOPED_TRACE(anchor);
        open(anchor);
        const Point start = tabCentre();
        // A unit vector pointing from the edge into the screen. Global y grows upward, so a bottom
        // tab is pulled with +1 and a top tab with -1.
        const Point away = anchor == KTAnchorBottom ? Point{0, 1}
                           : anchor == KTAnchorTop  ? Point{0, -1}
                           : anchor == KTAnchorLeft ? Point{1, 0}
                                                    : Point{-1, 0};
        const auto pulled = [&](double d) { return Point{start.x + away.x * d, start.y + away.y * d}; };
        press(tab(), start);
        // The limit is exclusive: exactly 50 points leave the note folded, and the one further
        // point below opens it in the middle of the same drag.
        dragAlong(start, pulled(50));
        EXPECT_FALSE(model().isExpanded());
        dragTo(pulled(51));
        EXPECT_TRUE(model().isExpanded());
        ASSERT_NE(c->contentWindow(), nullptr);
        ASSERT_NE(snapshot(), nullptr);
        EXPECT_GT(snapshot()->alphaValue(), 0) << "the snapshot shows the note while it is dragged";
        EXPECT_GT(c->excessHeight(), 0) << "most of it still lies beyond the edge";
        EXPECT_LT(snapshot()->origamiLayer()->currentHeight(), snapshot()->origamiLayer()->extent());

        // Let go there, it springs open to its place.
        clock.advance(kPause);
        // The clock has moved on without a mouse move, so the release counts as a standstill and
        // not as a flick. The note then opens by itself, and its overshoot is gone once it rests.
        release(pulled(51));
        run(1);
        EXPECT_TRUE(model().isExpanded());
        EXPECT_FALSE(model().isDetached());
        EXPECT_EQ(c->excessHeight(), 0);
        EXPECT_EQ(model().headerOrigin(), model().expandedHeaderOrigin());
    }
}

TEST_F(DragTest, AnUnfoldedNotePulledUnderSeventyPointsIsHeldAndShrinksBackFromSeventyItIsTornOff)
{
    // Two pulls, one on each side of the limit: 69 points hold the note by its edge, while 70
    // already tear it off.
    for (const double pull : {69.0, 70.0}) {
        SCOPED_TRACE(pull);
        open(KTAnchorBottom, true);
        const Point attached = model().headerOrigin();
        const Point start = tabCentre();
        press(tab(), start);
        dragAlong(start, {start.x, start.y + pull});
        // `dragAlong` ends exactly on its target, as its last fraction is 1, so the distance can
        // be compared without a tolerance.
        EXPECT_EQ(c->stickDif(), pull);
        EXPECT_EQ(c->isSticky(), pull < 70);
        EXPECT_EQ(model().isDetached(), pull >= 70);
        clock.advance(kPause);
        release({start.x, start.y + pull});
        run(1);
        EXPECT_TRUE(model().isExpanded());
        EXPECT_FALSE(c->isSticky());
        if (pull < 70) {
            EXPECT_FALSE(model().isDetached());
            EXPECT_EQ(model().headerOrigin(), attached) << "shrunk back to its unfolded place";
        } else {
            EXPECT_TRUE(model().isDetached());
            EXPECT_EQ(model().headerOrigin(), (Point{attached.x, attached.y + pull})) << "it stays where it was left";
        }
    }
}

TEST_F(DragTest, ReleaseNearThePressTogglesTheNote)
{
    // The press and release are 3 or 4 points apart with no move between them. 3 still counts as a
    // click and toggles the note; 4 does not, so a folded note stays folded and an open one stays
    // open.
    for (const double off : {3.0, 4.0}) {
        SCOPED_TRACE(off);
        open(KTAnchorBottom);
        Point p = tabCentre();
        press(tab(), p);
        release({p.x + off, p.y});
        run(1);
        EXPECT_EQ(model().isExpanded(), off < 4) << "a click unfolds a folded tab";

        open(KTAnchorBottom, true);
        p = tabCentre();
        press(tab(), p);
        release({p.x - off, p.y});
        run(1);
        EXPECT_EQ(model().isExpanded(), off >= 4) << "a click folds an attached note";
    }
}

TEST_F(DragTest, AFlickTowardTheEdgeFoldsAnAttachedNoteButNotATornOffOne)
{
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "detached" : "attached");
        open(KTAnchorBottom, true);
        Point p = tabCentre();
        press(tab(), p);
        if (detached) {
            // 150 points is well past the 70 that tear a note off, so the flick below starts from
            // a detached note.
            dragAlong(p, {p.x, p.y + 150});
            p.y += 150;
            ASSERT_TRUE(model().isDetached());
        }
        // 25 points down in 0.1 s: 250 points per second toward the edge.
        dragTo({p.x, p.y - 25}, 0.1);
        // Released at once, without the pause other tests insert, so the speed of the last step
        // still counts. That folds the attached note, while the detached one stays open.
        release({p.x, p.y - 25});
        run(1);
        EXPECT_EQ(model().isExpanded(), detached);
    }
}

TEST_F(DragTest, ANotePushedPastTheScreensEndFoldsWithUnderTwentyPointsLeftElseSpringsBack)
{
    for (const double shown : {19.0, 20.0}) {
        SCOPED_TRACE(shown);
        open(KTAnchorBottom, true);
        const Point attached = model().headerOrigin();
        const Point start = tabCentre();
        // The content is 200 high, so pushing it down by 200 less `shown` leaves just `shown`
        // points visible: 181 down leaves 19, and 180 leaves 20.
        const Point pushed{start.x, start.y - (200 - shown)};
        press(tab(), start);
        dragAlong(start, pushed);
        EXPECT_EQ(c->excessHeight(), 200 - shown);
        EXPECT_FALSE(model().isDetached());
        EXPECT_EQ(snapshot()->origamiLayer()->currentHeight(), shown) << "the fold shows what is left on screen";
        clock.advance(kPause);
        release(pushed);
        run(1);
        // 20 points are enough to spring back; 19 fold the note. The overshoot is cleared in both
        // cases.
        EXPECT_EQ(model().isExpanded(), shown >= 20);
        EXPECT_EQ(c->excessHeight(), 0);
        if (shown >= 20) {
            EXPECT_EQ(model().headerOrigin(), attached);
        }
    }
}

// The cases come in pairs around the limit, measured from the pointer to the edge: 24 points from
// the left, right (1440 - 1416) or top (900 - 876) switch the note, while 25 points leave it on
// the bottom.
TEST_F(DragTest, AnotherEdgeTakesTheNoteWithinTwentyFivePointsWithThePointerAtTheMiddleOfTheTab)
{
    const struct {
        Point to;
        KTAnchor anchor;
        Point grab; // the middle of the tab on the new edge (content 300 by 200)
    } cases[] = {
        {{24, 450}, KTAnchorLeft, {14, 100}}, // the left tab is 28 thick
        {{25, 450}, KTAnchorBottom, {}},
        {{1416, 450}, KTAnchorRight, {16, 100}},
        {{1415, 450}, KTAnchorBottom, {}},
        {{720, 876}, KTAnchorTop, {150, 13}},
        {{720, 875}, KTAnchorBottom, {}},
    };
    for (const auto &cs : cases) {
        SCOPED_TRACE(testing::Message() << cs.to.x << ", " << cs.to.y);
        open(KTAnchorBottom, true);
        const Point start = tabCentre();
        press(tab(), start);
        // The middle of the screen is out of reach of every edge, so any change of anchor comes
        // from the next step alone.
        dragTo({720, 450});
        dragTo(cs.to);
        EXPECT_EQ(model().anchor(), cs.anchor);
        if (cs.anchor != KTAnchorBottom) {
            // The view's press point is moved to the middle of the new tab: half its thickness one
            // way and half the content's side the other, such as 28 / 2 = 14 and 200 / 2 = 100 on
            // the left. Later drag steps then work from a point on the tab as it is now, not on
            // the old bottom tab.
            EXPECT_EQ(pressed->mouseDownLocation(), cs.grab);
            EXPECT_EQ(model().screenIndex(), 0U);
            EXPECT_TRUE(model().isExpanded());
            EXPECT_TRUE(model().isDirty());
        }
        clock.advance(kPause);
        release(cs.to);
        run(1);
        EXPECT_EQ(model().anchor(), cs.anchor) << "the note stays on the edge it was dropped on";
    }
}

TEST_F(DragTest, ACornerWithinReachOfTwoEdgesSwitchesOnceAndKeepsTheEdge)
{
    open(KTAnchorBottom, true);
    const Point start = tabCentre();
    press(tab(), start);
    dragTo({720, 450});
    dragTo({10, 450});
    ASSERT_EQ(model().anchor(), KTAnchorLeft);
    // Down into the bottom-left corner and about in it: every step ends, on the left edge.
    for (const Point p : {Point{10, 30}, Point{10, 10}, Point{12, 8}, Point{5, 5}, Point{10, 10}}) {
        // At (10, 30) the bottom is still out of reach. From (10, 10) on both edges are within 25
        // points, and the one the note is already on must win, or it would flip back and forth
        // with each step.
        dragTo(p);
        EXPECT_EQ(model().anchor(), KTAnchorLeft) << p.x << ", " << p.y;
    }
    // A note arriving along the bottom into the same corner keeps the bottom.
    open(KTAnchorBottom, true);
    press(tab(), tabCentre());
    // The left edge is just as near here as in the first half, but the note is still on the
    // bottom, so the bottom keeps it. The result in the corner depends on the edge the note came
    // with.
    dragTo({10, 10});
    EXPECT_EQ(model().anchor(), KTAnchorBottom);
    dragTo({12, 10});
    EXPECT_EQ(model().anchor(), KTAnchorBottom);
}

TEST_F(DragTest, OntoTheOtherScreenTheNoteTakesItsIndexAndLosesItsOvershoot)
{
    open(KTAnchorBottom, true);
    const Point start = tabCentre();
    press(tab(), start);
    dragTo({start.x, start.y - 100});
    // Without an overshoot on the first screen, the check for its loss on the second would prove
    // nothing.
    ASSERT_GT(c->excessHeight(), 0);
    // Straight onto the second screen, low enough there to overshoot again.
    dragTo({1600, start.y - 100});
    EXPECT_EQ(model().screenIndex(), 1U);
    // The pointer's height has not changed, yet the overshoot is zero: the step that crosses to
    // the other screen drops it instead of carrying it over.
    EXPECT_EQ(c->excessHeight(), 0);
    EXPECT_TRUE(model().isExpanded());
    EXPECT_EQ(model().anchor(), KTAnchorBottom);
    dragTo({1600, 600});
    // The pointer's x is first made relative to the second screen, which starts at 1440 and is
    // 1920 wide: 160 / 1920, about 0.083.
    EXPECT_NEAR(model().location().x, (1600 - 1440) / 1920.0, 1e-9) << "a fraction of the new screen's edge";
    clock.advance(kPause);
    release({1600, 600});
    run(1);
    EXPECT_EQ(model().screenIndex(), 1U);
    EXPECT_TRUE(model().isDetached());
}

TEST_F(DragTest, AHandleResizesWithinTheMinimumSizeAndSetsTheSizeOfNewNotes)
{
    // Both rich text types share one settings key and folders use the other, so a resize must
    // write its own key and leave the other unset.
    const struct {
        QString type;
        QString key;
    } kinds[] = {{RTFDocumentType, kSizeRTF}, {RTFDDocumentType, kSizeRTF}, {FolderDocumentType, kSizeOther}};
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.type.toStdString());
        // Both keys are cleared for each type, as the previous round's release has stored a size
        // that would break the null checks below.
        for (const QString &key : {kSizeRTF, kSizeOther})
            defaults().removeObjectForKey(key);
        open(KTAnchorLeft, true, 0.5, kind.type);
        const Rect before = c->mainRectInScreen();
        MovableView *bottom = handle(KTMoveTypeBottom);
        ASSERT_NE(bottom, nullptr);
        const Point at{before.x() + 150, before.y() - 5};
        press(bottom, at);
        EXPECT_TRUE(c->isResizing());
        // Raising the bottom edge by 30 takes the height from 200 to 170.
        dragTo({at.x, at.y + 30});
        EXPECT_EQ(model().windowSize(), (platform::Size{300, 170}));
        // 100 points up would leave a height of 100, so the minimum of 160 holds. The 7 points
        // sideways do nothing, as this handle moves only the bottom edge.
        dragTo({at.x + 7, at.y + 100}); // the bottom edge cannot pass 160 above the top
        EXPECT_EQ(model().windowSize(), (platform::Size{300, 160}));
        const Rect after = c->mainRectInScreen();
        EXPECT_EQ(after.maxY(), before.maxY()) << "the top stays";
        EXPECT_EQ(after.x(), before.x());
        // Half of the new height, 160 / 2. With the top fixed, the tab's middle goes from 100 to
        // 80 points below it, so it rises by 20.
        EXPECT_EQ(model().headerPosition().y, after.y() + 80) << "the tab at the middle of the side";
        EXPECT_TRUE(defaults().stringForKey(kind.key).isNull()) << "no settings write per move";
        EXPECT_TRUE(model().isDirty());
        release({at.x + 7, at.y + 100});
        EXPECT_FALSE(c->isResizing());
        // The size for new notes is stored as a string and only on release, so one drag makes one
        // write however many moves it has.
        EXPECT_EQ(defaults().stringForKey(kind.key), QStringLiteral("{300, 160}"));
        EXPECT_TRUE(defaults().stringForKey(kind.key == kSizeRTF ? kSizeOther : kSizeRTF).isNull());
        EXPECT_EQ(model().location().x, 0) << "still on its edge";
        EXPECT_NEAR(model().location().y, (after.y() + 80) / 900.0, 1e-9);
        // Looked up again instead of reusing `bottom`, since the handles are laid out anew after
        // the resize.
        ASSERT_NE(handle(KTMoveTypeBottom), nullptr) << "handles laid out for the new size";
        EXPECT_TRUE(model().isExpanded());
    }
}

TEST_F(DragTest, AFarSideHandleGrowsTheNoteAndTheTabFollowsTheContent)
{
    open(KTAnchorBottom, true);
    const Rect before = c->mainRectInScreen();
    MovableView *right = handle(KTMoveTypeRight);
    ASSERT_NE(right, nullptr);
    const Point at{before.maxX() + 3, before.y() + 100};
    press(right, at);
    // Only the x part counts for the right handle: 50 points widen the note from 300 to 350, and
    // the 40 points down are ignored.
    dragTo({at.x + 50, at.y - 40});
    EXPECT_EQ(model().windowSize(), (platform::Size{350, 200}));
    const Rect after = c->mainRectInScreen();
    EXPECT_EQ(after.x(), before.x()) << "the left side stays";
    EXPECT_EQ(after.maxX(), before.maxX() + 50);
    EXPECT_EQ(after.y(), before.y());
    release({at.x + 50, at.y - 40});
    // The tab's middle is half the new width, 175, from the fixed left side. The note thus moves
    // its folded place by 25 points, half of what it grew.
    EXPECT_NEAR(model().location().x, (after.x() + 175) / 1440.0, 1e-9) << "the folded place follows the tab";
}

TEST_F(DragTest, ANoteUnfoldedAwayFromItsFoldedPlaceKeepsThatPlaceWhenResized)
{
    // Folded at the very right end, it unfolds moved left to stay on the screen.
    open(KTAnchorBottom, true, 0.999);
    // The test depends on this: 0.999 of 1440 is about 1438.6, and a 300-point note centred there
    // would hang over the screen's end, so its unfolded place is not the one its location gives.
    ASSERT_TRUE(model().expandedHeaderOriginAdjusted());
    const Rect before = c->mainRectInScreen();
    MovableView *left = handle(KTMoveTypeLeft);
    ASSERT_NE(left, nullptr);
    const Point at{before.x() - 3, before.y() + 100};
    press(left, at);
    dragTo({at.x - 50, at.y});
    release({at.x - 50, at.y});
    EXPECT_EQ(model().windowSize(), (platform::Size{350, 200}));
    EXPECT_EQ(c->mainRectInScreen().maxX(), before.maxX());
    // Unlike in the test above, the location is not worked out again from the tab. The unfolded
    // place was only a shift to fit the screen, and taking it over would move the folded tab away
    // from the corner.
    EXPECT_EQ(model().location(), (Point{0.999, 0})) << "it folds back where it came from";
}

namespace {
// Answers yes to the one virtual question the controller asks about the version browser;
// everything else, constructors included, is inherited.
struct BrowsedController : KTEdgeWindowController
{
    using KTEdgeWindowController::KTEdgeWindowController;
    bool insideVersionBrowser() const override { return true; }
};
} // namespace

TEST_F(DragTest, ANoteShownInTheVersionBrowserIgnoresDragsAndDragsOver)
{
    open(KTAnchorBottom);
    // Replaces the controller that `open` made, on the same document. The new one is built before
    // the assignment destroys the old one.
    c = std::make_unique<BrowsedController>(doc.get());
    c->showWindows();
    const Point location = model().location();
    const Point start = tabCentre();
    press(tab(), start);
    // 200 points along the edge and 100 away from it would both move and open an ordinary folded
    // tab, so an unchanged location shows that the whole gesture was ignored.
    dragAlong(start, {start.x + 200, start.y + 100});
    release({start.x + 200, start.y + 100});
    // The other way to open a folded note, by dragging something over its tab, must be ignored as
    // well.
    c->windowDraggingMouseEntered(tab());
    run(1);
    EXPECT_EQ(model().location(), location);
    EXPECT_FALSE(model().isExpanded());
    EXPECT_FALSE(model().isDirty());
    EXPECT_FALSE(c->isDragging());
}
