// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/windowlevel.h"

#include <QWindow>

#include <gtest/gtest.h>

using platform::CGWindowLevelForKey;
using platform::WindowLevelKey;

// Pins the numeric window levels and checks how a level is applied to a QWindow. The first test
// compares the level of the listed keys with fixed numbers and their order, and the second writes
// levels and reads them back along with the stay-on-top hint, including zero, negative and null
// cases.
TEST(WindowLevel, NamedLevelsKeepTheirNumbers)
{
    const struct {
        WindowLevelKey key;
        int level;
    } cases[] = {
        {WindowLevelKey::Normal, 0},     {WindowLevelKey::Floating, 3},   {WindowLevelKey::TornOffMenu, 3},
        {WindowLevelKey::ModalPanel, 8}, {WindowLevelKey::Utility, 19},   {WindowLevelKey::Dock, 20},
        {WindowLevelKey::MainMenu, 24},  {WindowLevelKey::Status, 25},    {WindowLevelKey::PopUpMenu, 101},
        {WindowLevelKey::Overlay, 102},  {WindowLevelKey::Help, 200},     {WindowLevelKey::Dragging, 500},
        {WindowLevelKey::ScreenSaver, 1000},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CGWindowLevelForKey(c.key), c.level) << static_cast<int>(c.key);
    // The rules of the edge windows depend on this order.
    static_assert(CGWindowLevelForKey(WindowLevelKey::Dock) - 2 < CGWindowLevelForKey(WindowLevelKey::MainMenu));
}

// The hint follows the sign of the level: above 0 sets it, while 0 and below clear it.
TEST(WindowLevel, AboveNormalStaysOnTopAndIsReadBack)
{
    QWindow window;
    EXPECT_EQ(platform::windowLevel(&window), 0);

    // MainMenu is 24, so 28 must come back: levels between the named ones are kept exactly.
    platform::setWindowLevel(&window, CGWindowLevelForKey(WindowLevelKey::MainMenu) + 4);
    EXPECT_EQ(platform::windowLevel(&window), 28);
    EXPECT_TRUE(window.flags().testFlag(Qt::WindowStaysOnTopHint));

    platform::setWindowLevel(&window, CGWindowLevelForKey(WindowLevelKey::Normal));
    EXPECT_EQ(platform::windowLevel(&window), 0);
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowStaysOnTopHint));

    // Below normal is not on top either, and a null window is ignored.
    platform::setWindowLevel(&window, -1);
    EXPECT_FALSE(window.flags().testFlag(Qt::WindowStaysOnTopHint));
    platform::setWindowLevel(nullptr, 5);
    // A null window reads as 0, the same answer as for a normal window.
    EXPECT_EQ(platform::windowLevel(nullptr), 0);
}
