// SPDX-License-Identifier: GPL-3.0-or-later
// Runs with the three offscreen screens of tests/platform/screens/screens.json: in global
// coordinates A-primary (0, 0, 1440, 900), B-right-taller (1440, 0, 1920, 1200) at scale 2 and
// C-above-left (-1280, 900, 1280, 1024) at scale 1.5.

#include "edges/brinkersextension.h"
#include "platform/data/userdefaults.h"
#include "tests/fakes/screens_config.h"

#include <QCursor>

#include <gtest/gtest.h>

using platform::Point;
using platform::Rect;
using platform::Screen;

namespace {

// Sets the two defaults edgyFrame reads, and removes them again afterwards.
class EdgeDefaults
{
public:
    EdgeDefaults(const QVariant &floatOnTop, const QVariant &belowMenuBar)
    {
        set(QStringLiteral("KTFloatOnTop"), floatOnTop);
        set(QStringLiteral("KTEdgeBelowMenuBar"), belowMenuBar);
    }
    ~EdgeDefaults()
    {
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("KTFloatOnTop"));
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("KTEdgeBelowMenuBar"));
    }

private:
    static void set(const QString &key, const QVariant &value)
    {
        if (value.isValid())
            platform::UserDefaults::standard().setObject(value, key);
        else
            platform::UserDefaults::standard().removeObjectForKey(key);
    }
};

} // namespace

TEST(BrinkersExtension, HiddenDockStripIsGivenBack)
{
    const Rect full(0, 0, 1440, 900);
    struct Case {
        const char *what;
        Rect frame;
        Rect visible;
        Rect edgy;
    };
    const Case cases[] = {
        {"hidden dock at the bottom", full, {0, 4, 1440, 874}, {0, 0, 1440, 878}},
        {"dock shown at the bottom", full, {0, 70, 1440, 808}, {0, 70, 1440, 808}},
        {"hidden dock on the left", full, {4, 0, 1436, 878}, {0, 0, 1440, 878}},
        {"hidden dock on the right", full, {0, 0, 1436, 878}, {0, 0, 1440, 878}},
        {"only the menu bar", full, {0, 0, 1440, 878}, {0, 0, 1440, 878}},
        {"a screen whose own origin is at 4", {4, 4, 800, 600}, {4, 4, 800, 578}, {4, 4, 800, 578}},
        {"secondary screen, dock on the right", {1440, 0, 1920, 1200}, {1440, 0, 1916, 1200},
         {1440, 0, 1920, 1200}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(BrinkersExtension::reclaimHiddenDockStrip(c.visible, c.frame), c.edgy) << c.what;
}

TEST(BrinkersExtension, FloatingOverTheMenuBarUsesTheWholeFrame)
{
    const Rect full(0, 0, 1440, 900);
    const Rect visible(0, 4, 1440, 874);
    struct Case {
        QVariant floatOnTop;
        QVariant belowMenuBar;
        Rect expected;
    };
    const Case cases[] = {
        {QVariant(), QVariant(), {0, 0, 1440, 878}},
        {qint64(1), QVariant(), full},
        {true, false, full},
        {qint64(2), false, full},
        {qint64(1), true, {0, 0, 1440, 878}},
        {qint64(0), false, {0, 0, 1440, 878}},
    };
    for (const Case &c : cases) {
        const EdgeDefaults defaults(c.floatOnTop, c.belowMenuBar);
        EXPECT_EQ(BrinkersExtension::edgyFrameFor(full, visible), c.expected)
            << c.floatOnTop.toString().toStdString() << " / " << c.belowMenuBar.toString().toStdString();
    }
}

TEST(BrinkersExtension, ScreenQuestionsAnswerForEveryScreen)
{
    const QList<Screen> screens = Screen::screens();
    ASSERT_EQ(screens.size(), 3);
    EXPECT_TRUE(BrinkersExtension::isMainScreen(screens[0]));
    EXPECT_FALSE(BrinkersExtension::isMainScreen(screens[1]));
    EXPECT_FALSE(BrinkersExtension::isMainScreen(screens[2]));
    EXPECT_FALSE(BrinkersExtension::isMainScreen(Screen()));
    // Nothing is reserved on these screens, so the edge frame is the frame.
    for (const Screen &s : screens)
        EXPECT_EQ(BrinkersExtension::edgyFrame(s), s.frame()) << s.name().toStdString();
    EXPECT_DOUBLE_EQ(BrinkersExtension::maximumScaleFactor(), 2.0);
    EXPECT_FALSE(BrinkersExtension::dockIsHidden());
}

TEST(BrinkersExtension, MouseScreenAllowsOnePointOfSlack)
{
    const QList<Screen> screens = Screen::screens();
    ASSERT_EQ(screens.size(), 3);
    struct Case {
        Point location;
        int screen;
    };
    const Case cases[] = {
        {{700, 400}, 0},
        {{-1, 400}, 0},      // 1 point left of the primary (nothing else there)
        {{1440, 950}, 1},    // inside the right screen, above the primary's slack
        {{1440.5, 400}, 0},  // in both: the first screen in the list wins
        {{3360, 1200}, 1},   // the far corner of the right screen
        {{-640, 1500}, 2},
        {{-1281, 900}, 2},   // 1 point left of the upper screen
        {{-1282, 900}, 0},   // on no screen: the first
        {{5000, -5000}, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BrinkersExtension::screenAtLocation(c.location), screens[c.screen])
            << c.location.x << ", " << c.location.y;
    }
    QCursor::setPos(Screen::toQtGlobal(Point{-100, 1000}).toPoint());
    EXPECT_EQ(BrinkersExtension::mouseScreen(), screens[2]);
}
