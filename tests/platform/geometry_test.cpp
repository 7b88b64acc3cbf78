// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/geometry.h"

#include <gtest/gtest.h>

using namespace platform;

// Checks rectangle arithmetic in a space where y grows upwards, the conversion to and from Qt's
// downward y, the text forms and the set operations. The values are small enough to verify by
// hand.
TEST(Geometry, YUpEdges)
{
    const Rect r(10, 20, 100, 40);
    EXPECT_EQ(r.maxX(), 110);
    EXPECT_EQ(r.maxY(), 60);
    EXPECT_EQ(r.midY(), 40);
    // Flipping into a 200-point-high space: the rectangle's top edge (maxY) becomes Qt's top.
    EXPECT_EQ(toQt(r, 200), QRectF(10, 140, 100, 40));
    // Top is 200 - 60 = 140; flipping again with the same height restores y 20.
    EXPECT_EQ(fromQt(toQt(r, 200), 200), r);
}

TEST(Geometry, StringFormsRoundTrip)
{
    const Rect r(1.5, -2, 300, 0.25);
    EXPECT_EQ(toString(r), QStringLiteral("{{1.5, -2}, {300, 0.25}}"));
    EXPECT_EQ(rectFromString(toString(r)), r);
    EXPECT_EQ(pointFromString(QStringLiteral("{3, 4}")), (Point{3, 4}));
    EXPECT_EQ(sizeFromString(QStringLiteral("garbage")), (Size{0, 0}));
}

TEST(Geometry, IntersectionAndContainment)
{
    const Rect a(0, 0, 10, 10);
    EXPECT_TRUE(a.contains(Point{0, 0}));
    // The right edge is exclusive: x 10 equals maxX, so it lies outside.
    EXPECT_FALSE(a.contains(Point{10, 5}));
    EXPECT_EQ(a.intersected(Rect(5, 5, 10, 10)), Rect(5, 5, 5, 5));
    EXPECT_TRUE(a.intersected(Rect(20, 20, 1, 1)).isEmpty());
    EXPECT_EQ(a.united(Rect()), a);
}
