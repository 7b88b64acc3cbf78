// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/fukidashi.h"

#include "drawing_support.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/base/path.h"

#include <gtest/gtest.h>

#include <vector>

using drawtest::samePath;
using platform::Point;
using platform::Rect;

namespace {

using Bubble = void (*)(platform::GraphicsContext &, const Rect &, double, double, Point, double);

// Checks the outlines of rounded rectangles with a triangular tail that points at a tip. The
// fixture clears the context's current path, lets one of the functions add its outline, and
// returns the result as a QPainterPath; nothing is painted. The tail functions share one
// signature, so the tests can run them from tables. The results are judged by their points, by
// which positions lie inside, or by comparison with another outline.
class Bubbles : public testing::Test
{
protected:
    platform::BitmapContext m_bitmap{platform::Size{400, 400}};
    platform::GraphicsContext &context() { return m_bitmap.context(); }

    QPainterPath bubble(Bubble add, const Rect &rect, double ow, double oh, Point tip, double t)
    {
        context().beginPath();
        add(context(), rect, ow, oh, tip, t);
        return context().currentPath().qpainterPath();
    }
    QPainterPath rounded(const Rect &rect, double ow, double oh)
    {
        context().beginPath();
        addRoundedRectToPath(context(), rect, ow, oh);
        return context().currentPath().qpainterPath();
    }
};

// Lists every element of the path. Qt stores a curve as three elements, so control points show up
// here along with the corners of the outline.
std::vector<Point> points(const QPainterPath &path)
{
    std::vector<Point> result;
    for (int i = 0; i < path.elementCount(); ++i)
        result.push_back({path.elementAt(i).x, path.elementAt(i).y});
    return result;
}

/// Index of the run of three consecutive points `a`, `b`, `c` in `path`, or -1.
int indexOfTail(const QPainterPath &path, Point a, Point b, Point c)
{
    const auto p = points(path);
    auto same = [](Point x, Point y) { return std::abs(x.x - y.x) < 1e-9 && std::abs(x.y - y.y) < 1e-9; };
    // Written as i + 2 < size because the size is unsigned: size - 2 would wrap round to a huge
    // number for a path of fewer than two points.
    for (size_t i = 0; i + 2 < p.size(); ++i)
        if (same(p[i], a) && same(p[i + 1], b) && same(p[i + 2], c))
            return int(i);
    return -1;
}

} // namespace

TEST_F(Bubbles, TailLeavesItsEdgeBetweenTheBasePoints)
{
    const Rect rect(100, 200, 300, 150);
    struct Case {
        const char *name;
        Bubble add;
        Point tip;
        Point first, second;
    };
    // The tail's base is centred on the tip and reaches 8 to either side: a tip at x = 250 gives
    // 242 and 258 on the top edge, y = 200. First and second follow the direction of the outline,
    // so the left edge runs from 288 up to 272 and the right one from 272 down to 288. "To right"
    // has its tail on the left edge as well.
    const Case cases[] = {
        {"from top", addFukidashiRoundedRectFromTopToPath, {250, 150}, {242, 200}, {258, 200}},
        {"from left", addFukidashiRoundedRectFromLeftToPath, {50, 280}, {100, 288}, {100, 272}},
        {"to right", addFukidashiRoundedRectToPathToRight, {50, 280}, {100, 288}, {100, 272}},
        {"from right", addFukidashiRoundedRectFromRightToPath, {450, 280}, {400, 272}, {400, 288}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QPainterPath path = bubble(c.add, rect, 10, 10, c.tip, 8);
        EXPECT_GE(indexOfTail(path, c.first, c.tip, c.second), 0);
        // The tail is filled: a point just off the edge toward the tip lies inside.
        const Point base{(c.first.x + c.second.x) / 2, (c.first.y + c.second.y) / 2};
        // A tenth of the way from base to tip. For the top tail that is (250, 195), above the
        // rectangle's edge at 200, so only the tail can contain it.
        const Point near{base.x + (c.tip.x - base.x) * 0.1, base.y + (c.tip.y - base.y) * 0.1};
        EXPECT_TRUE(platform::Path(path).contains(near));
        // Corners are circles of radius ow: the very corner point stays outside.
        EXPECT_FALSE(platform::Path(path).contains({rect.maxX() - 1, rect.maxY() - 1}));
        // The arc's centre is (390, 340). The point (399, 349) is about 12.7 away and so outside
        // the radius of 10; (396, 346) is about 8.5 away and inside.
        EXPECT_TRUE(platform::Path(path).contains({rect.maxX() - 4, rect.maxY() - 4}));
    }
}

TEST_F(Bubbles, RightTailStartsTheOutlineAndOthersStartMidRight)
{
    const Rect rect(0, 0, 100, 60);
    QPainterPath path = bubble(addFukidashiRoundedRectFromRightToPath, rect, 10, 10, {130, 30}, 5);
    // The tip's y of 30 plus the half width of 5 gives 35, the lower base point.
    EXPECT_EQ(path.elementAt(0).x, 100);
    EXPECT_EQ(path.elementAt(0).y, 35);
    // The tail's last point is the start, so closing adds no segment of its own.
    const auto p = points(path);
    EXPECT_EQ(p.back().x, 100);
    EXPECT_EQ(p.back().y, 35);

    path = bubble(addFukidashiRoundedRectFromTopToPath, rect, 10, 10, {50, -20}, 5);
    EXPECT_EQ(path.elementAt(0).x, 100);
    // Half of the height of 60: without a tail on the right, the outline starts in the middle of
    // that edge.
    EXPECT_EQ(path.elementAt(0).y, 30);
}

TEST_F(Bubbles, NoTipGivesTheEllipticRoundedRectZeroOvalThePlainRectangle)
{
    const Bubble all[] = {addFukidashiRoundedRectToPathToRight, addFukidashiRoundedRectFromLeftToPath,
                          addFukidashiRoundedRectFromTopToPath, addFukidashiRoundedRectFromRightToPath};
    const Rect rect(10, 20, 120, 50);
    platform::Path plain;
    plain.addRect(rect);
    for (Bubble add : all) {
        // A tip of {0, 0} stands for no tail. The unequal radii, 20 and 8, would show up a
        // function that mixed up width and height.
        EXPECT_TRUE(samePath(bubble(add, rect, 20, 8, {0, 0}, 6), rounded(rect, 20, 8)));
        // One zero radius is enough to give the plain rectangle, and the tail is dropped as well
        // although a tip is given.
        EXPECT_TRUE(samePath(bubble(add, rect, 0, 8, {200, 40}, 6), plain.qpainterPath()));
        EXPECT_TRUE(samePath(bubble(add, rect, 8, 0, {200, 40}, 6), plain.qpainterPath()));
    }
}

TEST_F(Bubbles, ToRightAndFromLeftAgreeAtAnyOrigin)
{
    // Origins at zero, below zero and at fractions catch an offset that is left out or added
    // twice. For the first rectangle the tip is (-20, 23).
    for (const Rect &rect : {Rect(0, 0, 80, 40), Rect(-30, 55, 80, 40), Rect(300.5, 7.25, 20, 90)}) {
        const Point tip{rect.minX() - 20, rect.midY() + 3};
        EXPECT_TRUE(samePath(bubble(addFukidashiRoundedRectToPathToRight, rect, 6, 2, tip, 4),
                             bubble(addFukidashiRoundedRectFromLeftToPath, rect, 6, 2, tip, 4)));
    }
}

TEST_F(Bubbles, RoundedRectFallsBackOnlyForExactZero)
{
    const Rect rect(0, 0, 50, 30);
    platform::Path plain;
    plain.addRect(rect);
    EXPECT_TRUE(samePath(rounded(rect, 0, 5), plain.qpainterPath()));
    // Half-point ovals still round: the corner point itself is cut off.
    const platform::Path half(rounded(rect, 0.5, 0.5));
    // The arc's centre is (49.5, 29.5). This point is about 0.64 from it, just beyond the radius
    // of 0.5, while the centre itself is inside.
    EXPECT_FALSE(half.contains({49.95, 29.95}));
    EXPECT_TRUE(half.contains({49.5, 29.5}));
}
