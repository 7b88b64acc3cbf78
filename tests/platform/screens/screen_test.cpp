// SPDX-License-Identifier: GPL-3.0-or-later
// Runs with three offscreen screens (screens.json; the offscreen platform orders them by name, and
// the first is the primary): the primary at Qt (0, 0, 1440, 900), one to its
// right reaching 300 points higher, one above and to the left.

#include "platform/screens/screen.h"
#include "tests/fakes/screens_config.h"

#include <QCursor>
#include <QGuiApplication>

#include <gtest/gtest.h>

using platform::Point;
using platform::Rect;
using platform::Screen;

TEST(Screen, ListsEveryScreenInYUpCoordinatesPrimaryFirst)
{
    struct Expected {
        const char *name;
        Rect frame;
        double scale;
    };
    const Expected expected[] = {
        {"A-primary", {0, 0, 1440, 900}, 1.0},
        {"B-right-taller", {1440, 0, 1920, 1200}, 2.0},
        {"C-above-left", {-1280, 900, 1280, 1024}, 1.5},
    };
    const QList<Screen> screens = Screen::screens();
    ASSERT_EQ(screens.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(screens[i].name(), QLatin1String(expected[i].name));
        EXPECT_EQ(screens[i].frame(), expected[i].frame);
        // The offscreen platform reserves nothing for panels.
        EXPECT_EQ(screens[i].visibleFrame(), expected[i].frame);
        EXPECT_DOUBLE_EQ(screens[i].backingScaleFactor(), expected[i].scale);
    }
}

TEST(Screen, ConvertsQtGlobalCoordinatesBothWays)
{
    struct Case {
        QPointF qt;
        Point global;
    };
    const Case cases[] = {
        {{0, 0}, {0, 900}},           // top-left of the primary
        {{0, 900}, {0, 0}},           // the global origin
        {{1440, -300}, {1440, 1200}}, // top-left of the right screen
        {{-1280, -1024}, {-1280, 1924}},
        {{12.5, 100.25}, {12.5, 799.75}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Screen::fromQtGlobal(c.qt), c.global) << c.qt.x() << "," << c.qt.y();
        EXPECT_EQ(Screen::toQtGlobal(c.global), c.qt);
    }
    const Rect r(-1000, 950, 300, 40);
    EXPECT_EQ(Screen::toQtGlobal(r), QRectF(-1000, -90, 300, 40));
    EXPECT_EQ(Screen::fromQtGlobal(Screen::toQtGlobal(r)), r);
}

TEST(Screen, MouseLocationIsInGlobalCoordinates)
{
    QCursor::setPos(QPoint(1500, -250));
    EXPECT_EQ(Screen::mouseLocation(), (Point{1500, 1150}));
    QCursor::setPos(Screen::toQtGlobal(Point{-5, 1000}).toPoint());
    EXPECT_EQ(Screen::mouseLocation(), (Point{-5, 1000}));
}

TEST(Screen, InvalidScreenAnswersNeutralValues)
{
    const Screen none;
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(none.frame().isEmpty());
    EXPECT_DOUBLE_EQ(none.backingScaleFactor(), 1.0);
    EXPECT_FALSE(none == Screen::screens().first());
}
