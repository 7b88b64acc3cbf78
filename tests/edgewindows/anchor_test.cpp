// SPDX-License-Identifier: GPL-3.0-or-later
#include "edges/ktanchor.h"
#include "edges/edgewindowslog.h"
#include "settings/preferenceslog.h"

#include <gtest/gtest.h>

#include <limits>

using platform::Rect;

// Pins down the anchor helpers at and beyond the edges of their input range, and the names under
// which two logging categories appear.
TEST(KTAnchor, OnlyBottomAndTopAreVertical)
{
    // Values outside the named anchors, such as -1 and 4, must simply answer false.
    const std::pair<KTAnchor, bool> cases[] = {
        {KTAnchorBottom, true}, {KTAnchorTop, true},    {KTAnchorLeft, false},
        {KTAnchorRight, false}, {KTAnchorNone, false}, {-1, false},
        {std::numeric_limits<qint64>::min(), false},   {4, false},
    };
    for (const auto &[anchor, vertical] : cases)
        EXPECT_EQ(KTIsVerticalAnchor(anchor), vertical) << anchor;
    static_assert(KTIsVerticalAnchor(KTAnchorTop), "usable in constant expressions");
}

TEST(KTAnchor, ShadowInsetIsTenPointsAndNotClamped)
{
    // The origin moves by 10 and each side shrinks by 20, so 100 by 50 becomes 80 by 30. A 10 by
    // 10 rectangle ends with sides of -10, which callers must expect.
    const std::pair<Rect, Rect> cases[] = {
        {{0, 0, 100, 50}, {10, 10, 80, 30}},
        {{0, 0, 10, 10}, {10, 10, -10, -10}},
        {{-30, 40.5, 20, 21}, {-20, 50.5, 0, 1}},
    };
    for (const auto &[rect, inset] : cases)
        EXPECT_EQ(KTShadowInsetRect(rect), inset) << platform::toString(rect).toStdString();
}

TEST(EdgeWindowsLog, CategoriesAreNamedAfterTheirLayer)
{
    EXPECT_STREQ(lcEdgeWindows().categoryName(), "skiffpane.edgewindows");
    EXPECT_STREQ(lcPreferences().categoryName(), "skiffpane.preferences");
}
