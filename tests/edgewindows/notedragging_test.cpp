// SPDX-License-Identifier: GPL-3.0-or-later
// The geometry of dragging and resizing, edge by edge, at the boundaries where its answer turns:
// the clamp at the screen's end, the location's ends, the pull that opens, the reach of another
// edge, the flick and click of a release, and the smallest size a handle leaves.

#include "edgewindows/notedragging.h"

#include <gtest/gtest.h>

using namespace NoteDragging;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
// A screen's edge frame with a 30-point panel at the bottom, and its whole frame.
const Rect kEdge{0, 30, 1440, 870};
const Rect kWhole{0, 0, 1440, 900};

Shape shape(KTAnchor anchor)
{
    // Content 300 by 200, a tab 26 thick, overhanging its window by 5.
    return {anchor, {300, 200}, 26, 5};
}
} // namespace

TEST(NoteDraggingTest, UnfoldedNotesKeepTheirContentOnTheScreenAndFoldedTabsSitOnTheirEdge)
{
    const struct {
        KTAnchor anchor;
        Point proposed;
        Point unfolded;
        double excess;
        Point folded;
    } cases[] = {
        // Lowest unfolded bottom origin: 30 + 200 - 5 = 225.
        {KTAnchorBottom, {100, 300}, {100, 300}, 0, {100, 30}},
        {KTAnchorBottom, {100, 200}, {100, 225}, 25, {100, 30}},
        // Highest unfolded top origin: 900 - 200 - 26 + 5 = 679.
        {KTAnchorTop, {100, 600}, {100, 600}, 0, {100, 874}},
        {KTAnchorTop, {100, 700}, {100, 679}, 21, {100, 874}},
        // Leftmost unfolded left origin: 300 - 5 = 295.
        {KTAnchorLeft, {400, 500}, {400, 500}, 0, {0, 500}},
        {KTAnchorLeft, {250, 500}, {295, 500}, 45, {0, 500}},
        // Rightmost unfolded right origin: 1440 - 300 - 26 + 5 = 1119.
        {KTAnchorRight, {1000, 500}, {1000, 500}, 0, {1414, 500}},
        {KTAnchorRight, {1200, 500}, {1119, 500}, 81, {1414, 500}},
        // Off the edges nothing is limited.
        {KTAnchorNone, {-50, -50}, {-50, -50}, -1, {-50, -50}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchor << " at " << c.proposed.x << ", " << c.proposed.y);
        const Clamp unfolded = clampOrigin(shape(c.anchor), c.proposed, kEdge, true);
        EXPECT_EQ(unfolded.origin, c.unfolded);
        if (c.excess < 0)
            EXPECT_FALSE(unfolded.excess);
        else
            EXPECT_EQ(unfolded.excess, c.excess);
        const Clamp folded = clampOrigin(shape(c.anchor), c.proposed, kEdge, false);
        EXPECT_EQ(folded.origin, c.folded);
        EXPECT_FALSE(folded.excess) << "a folded tab leaves the excess height as it was";
    }
}

TEST(NoteDraggingTest, LocationIsTheFractionAlongTheEdgeKeptOffItsEnds)
{
    const struct {
        KTAnchor anchor;
        Point position;
        Point location;
    } cases[] = {
        {KTAnchorBottom, {720, 50}, {0.5, 0}},
        {KTAnchorBottom, {1500, 50}, {0.999, 0}},
        {KTAnchorBottom, {-10, 50}, {0.001, 0}},
        {KTAnchorTop, {360, 880}, {0.25, 1}},
        {KTAnchorLeft, {10, 465}, {0, 0.5}},
        {KTAnchorRight, {1430, 2000}, {1, 0.999}},
        {KTAnchorRight, {1430, 0}, {1, 0.001}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(locationFor(c.anchor, c.position, kEdge), c.location) << "anchor " << c.anchor;
    EXPECT_FALSE(locationFor(KTAnchorNone, {1, 1}, kEdge));
}

TEST(NoteDraggingTest, APullOfMoreThanFiftyPointsAcrossTheEdgeOpensATab)
{
    const Point down{700, 40};
    const Point grab{150, 12};
    const struct {
        KTAnchor anchor;
        Point pointer;
        std::optional<Point> grab;
    } cases[] = {
        {KTAnchorBottom, {700, 90}, std::nullopt},
        {KTAnchorBottom, {780, 91}, Point{150, 10}}, // y = 40 - 30
        {KTAnchorBottom, {700, -11}, Point{150, 10}}, // either way across
        {KTAnchorBottom, {900, 40}, std::nullopt}, // along the edge never opens
        {KTAnchorTop, {700, -11}, Point{150, -834}}, // y = 40 - 900 + 26
        {KTAnchorLeft, {750, 40}, std::nullopt},
        {KTAnchorLeft, {751, 40}, Point{700, 12}},
        {KTAnchorRight, {649, 40}, Point{-714, 12}}, // x = 700 - 1440 + 26
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchor << " to " << c.pointer.x << ", " << c.pointer.y);
        EXPECT_EQ(pullOpenGrab(shape(c.anchor), down, c.pointer, kEdge, grab), c.grab);
    }
}

TEST(NoteDraggingTest, AnotherEdgeCapturesThePointerWithinTwentyFivePoints)
{
    const struct {
        KTAnchor current;
        Point pointer;
        std::optional<KTAnchor> edge;
    } cases[] = {
        {KTAnchorBottom, {24, 400}, KTAnchorLeft},
        {KTAnchorBottom, {25, 400}, std::nullopt},
        {KTAnchorBottom, {0, 400}, std::nullopt}, // on the screen's own border: not inside it
        {KTAnchorBottom, {1416, 400}, KTAnchorRight},
        {KTAnchorBottom, {700, 876}, KTAnchorTop},
        {KTAnchorTop, {700, 54}, KTAnchorBottom}, // 24 above the edge frame
        {KTAnchorTop, {700, 10}, KTAnchorBottom}, // over the panel below it
        {KTAnchorTop, {700, 55}, std::nullopt},
        {KTAnchorLeft, {10, 400}, std::nullopt}, // its own edge
        // In a corner the note keeps an edge it is within reach of, and otherwise takes the
        // later of the two.
        {KTAnchorLeft, {10, 40}, std::nullopt},
        {KTAnchorBottom, {10, 40}, std::nullopt},
        {KTAnchorTop, {10, 40}, KTAnchorLeft},
        {KTAnchorTop, {1430, 40}, KTAnchorRight},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << c.current << " to " << c.pointer.x << ", " << c.pointer.y);
        EXPECT_EQ(capturingEdge(c.current, c.pointer, kEdge, kWhole), c.edge);
    }
    EXPECT_EQ(middleOfTab(KTAnchorTop, {300, 200}, 26), (Point{150, 13}));
    EXPECT_EQ(middleOfTab(KTAnchorRight, {300, 200}, 32), (Point{16, 100}));
}

TEST(NoteDraggingTest, ReleaseFlicksClicksAndWhatTheyDo)
{
    const struct {
        KTAnchor anchor;
        Point speed;
        bool detached;
        bool open;
        bool fold;
    } flicks[] = {
        {KTAnchorBottom, {0, -201}, false, false, true},
        {KTAnchorBottom, {0, -200}, false, false, false},
        {KTAnchorBottom, {0, -250}, true, false, false}, // a torn-off note never folds by a flick
        {KTAnchorBottom, {0, 201}, true, true, false},
        {KTAnchorTop, {0, 250}, false, false, true},
        {KTAnchorTop, {0, -250}, false, true, false},
        {KTAnchorLeft, {-250, 0}, false, false, true},
        {KTAnchorLeft, {250, 900}, false, true, false},
        {KTAnchorRight, {250, 0}, false, false, true},
        {KTAnchorRight, {-250, 0}, false, true, false},
    };
    for (const auto &f : flicks) {
        SCOPED_TRACE(testing::Message() << "anchor " << f.anchor << " speed " << f.speed.x << ", " << f.speed.y);
        const ReleaseFlags flags = flickFlags(f.anchor, f.speed, f.detached);
        EXPECT_EQ(flags.open, f.open);
        EXPECT_EQ(flags.fold, f.fold);
    }

    EXPECT_TRUE(isClick({100, 100}, {103.9, 96.1}));
    EXPECT_FALSE(isClick({100, 100}, {104, 100}));
    EXPECT_FALSE(isClick({100, 100}, {100, 96}));

    using A = ReleaseAction;
    const struct {
        ReleaseState state;
        ReleaseFlags flags;
        ReleaseAction action;
    } releases[] = {
        {{false, false, false, 200}, {}, A::None}, // a folded tab moved along its edge
        {{false, false, false, 200}, {true, false}, A::Expand},
        {{true, false, true, 200}, {false, true}, A::Shrink}, // held: back to its place, whatever the flick
        {{true, false, false, 200}, {false, true}, A::Collapse},
        {{true, false, false, 19}, {}, A::Collapse}, // pushed past the end, 19 points showing
        {{true, false, false, 20}, {}, A::Expand}, // 20 showing: springs back
        {{true, true, false, 200}, {}, A::None}, // torn off: stays where it was dropped
        {{true, true, false, 200}, {true, false}, A::None},
        {{true, true, false, 200}, {false, true}, A::Collapse}, // a click folds it all the same
    };
    for (const auto &r : releases) {
        SCOPED_TRACE(testing::Message() << "expanded " << r.state.expanded << " detached " << r.state.detached
                                        << " sticky " << r.state.sticky << " extent " << r.state.visibleExtent);
        EXPECT_EQ(releaseAction(r.state, r.flags), r.action);
    }
}

TEST(NoteDraggingTest, ResizeMovesTheNamedSidesAndKeepsTheMinimumSize)
{
    // A bottom note's tab at (100, 400): content from (100, 205) to (400, 405).
    const Shape bottom = shape(KTAnchorBottom);
    const Point origin{100, 400};
    const struct {
        KTMoveType type;
        Point delta;
        Point b;
        Point a;
    } cases[] = {
        {KTMoveTypeTop, {0, 30}, {100, 435}, {400, 205}},
        {KTMoveTypeTop, {0, -40}, {100, 365}, {400, 205}}, // content 160 high
        {KTMoveTypeTop, {0, -41}, {100, 365}, {400, 205}}, // no lower
        {KTMoveTypeBottom, {0, 40}, {100, 405}, {400, 245}},
        {KTMoveTypeBottom, {0, 100}, {100, 405}, {400, 245}},
        {KTMoveTypeLeft, {-50, 7}, {50, 405}, {400, 205}},
        {KTMoveTypeLeft, {500, 0}, {240, 405}, {400, 205}},
        {KTMoveTypeRight, {-500, 0}, {100, 405}, {260, 205}},
        {KTMoveTypeTop + KTMoveTypeRight, {20, 10}, {100, 415}, {420, 205}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " by " << c.delta.x << ", " << c.delta.y);
        const std::optional<Corners> corners = resizedCorners(bottom, origin, c.type, c.delta, 160);
        ASSERT_TRUE(corners);
        EXPECT_EQ(corners->b, c.b);
        EXPECT_EQ(corners->a, c.a);
    }
    EXPECT_FALSE(resizedCorners(shape(KTAnchorNone), origin, KTMoveTypeTop, {0, 10}, 160));

    // The tab goes with the side it hangs from; with the far side moved it stays put.
    const Corners grown{{100, 435}, {400, 205}};
    EXPECT_EQ(tabPositionAfterResize(bottom, grown, KTMoveTypeTop, {300, 230}, {250, 418}), (Point{250, 448}));
    const Corners lowered{{100, 405}, {400, 245}};
    EXPECT_EQ(tabPositionAfterResize(bottom, lowered, KTMoveTypeBottom, {300, 160}, {250, 418}), (Point{250, 418}));
    // Side notes keep the tab at the middle of the content.
    const Corners left{{0, 500}, {300, 300}};
    EXPECT_EQ(tabPositionAfterResize(shape(KTAnchorLeft), left, KTMoveTypeBottom, {300, 200}, {}), (Point{313, 400}));
    EXPECT_EQ(tabPositionAfterResize(shape(KTAnchorRight), left, KTMoveTypeTop, {300, 200}, {}), (Point{-13, 400}));
}
