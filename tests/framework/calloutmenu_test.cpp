// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktmenuview.h"

#include "platform/graphics/graphicscontext.h"
#include "platform/screens/screen.h"
#include "platform/base/clock.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using platform::Rect;

namespace {

// Items are shared pointers, so a test can keep one and change its flags after the menu has
// received it. Without an action the item's function is empty.
std::shared_ptr<KTMenuItem> textItem(const QString &title, std::function<void()> action = {})
{
    auto item = std::make_shared<KTMenuItem>();
    item->title = title;
    item->action = std::move(action);
    return item;
}

/// A mouse event straight to the button, as the pointer grab of a press delivers the release to it.
void sendMouse(QWidget *widget, QEvent::Type type, QPoint at)
{
    // A release reports no buttons as still held, while a press reports the left one, as Qt does
    // for real input.
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // sendEvent() delivers at once and does not take ownership, so the event can live on the stack
    // and its effects can be checked right after the call.
    QCoreApplication::sendEvent(widget, &event);
}

// This only starts the tap; the action runs once the tap delay has passed on the virtual clock.
void click(QWidget *widget)
{
    sendMouse(widget, QEvent::MouseButtonPress, widget->rect().center());
    sendMouse(widget, QEvent::MouseButtonRelease, widget->rect().center());
}

class CalloutMenu : public testing::Test
{
protected:
    void SetUp() override
    {
        // The virtual clock is installed before anything is shown, so the delay moves only when a
        // test advances it.
        platform::Clock::setCurrent(&m_clock);
        // The size of 400 x 300 matters to the placement test, whose target rectangles are given
        // in this widget's y-up coordinates.
        m_parent.setGeometry(100, 100, 400, 300);
        m_parent.show();
        m_menu.setWindow(&m_parent);
    }

    // Children come in the order they were added, which the tests rely on to take the first and
    // the last button of the row. Fetch the list anew after the items change, and do not keep the
    // pointers across a new layout.
    QList<KTMenuItemButton *> buttons() const
    {
        QList<KTMenuItemButton *> result;
        for (QObject *child : m_menu.children())
            if (auto *button = dynamic_cast<KTMenuItemButton *>(child))
                result.append(button);
        return result;
    }
    /// The parent's frame in global y-up coordinates.
    Rect parentFrame() const { return platform::Screen::fromQtGlobal(QRectF(m_parent.geometry())); }

    // The clock is a member of the fixture, so the global pointer to it must be dropped before the
    // fixture is destroyed.
    void TearDown() override { platform::Clock::setCurrent(nullptr); }

    /// Lets the tap delay go by.
    void waitOutTheTap() { m_clock.advance(KTMenuItemButton::kTapDelay / 1000.0); }

    // Members are destroyed in reverse order: the menu goes before the parent it is attached to,
    // and both go before the clock.
    platform::VirtualClock m_clock;
    QWidget m_parent;
    KTMenuView m_menu{Rect(0, 0, 200, 60)};
};

} // namespace

TEST(CalloutMenuAlone, WithoutAWindowEveryItemIsCompactAndNothingMoves)
{
    KTMenuView menu(Rect(0, 0, 200, 60));
    menu.setItems({textItem("Copy"), textItem("Paste"), textItem("Select All")});
    menu.updateUI();
    // Level 2 is the tightest of the three levels these tests meet: 0 is full width, 1 is capped
    // width.
    for (const auto &item : menu.rowItems())
        EXPECT_EQ(item->truncateLevel(), 2);
    EXPECT_EQ(menu.frame(), Rect(0, 0, 20, 80));
    // With no window there is nothing to measure the target against, so the frame must stay as
    // updateUI() left it.
    menu.setTargetRect(Rect(10, 10, 5, 5));
    menu.updateLocation();
    EXPECT_EQ(menu.frame(), Rect(0, 0, 20, 80));
    EXPECT_FALSE(menu.isVisible());
}

TEST_F(CalloutMenu, RowsShortenInTwoSteps)
{
    const double screen = platform::Screen(m_parent.screen()).frame().width();
    // Three titles too wide together at full width, but within the limit at most 200 each.
    const QString longTitle(60, QLatin1Char('m'));
    m_menu.setItems({textItem(longTitle), textItem(longTitle), textItem(longTitle)});
    // The titles' width depends on the font, so the test first makes sure that they really do not
    // fit; otherwise shortening would not be tested.
    ASSERT_GT(3 * m_menu.items().constFirst()->standardWidth(), screen - 20);
    m_menu.showPrimaryItems();
    for (const auto &item : m_menu.rowItems()) {
        EXPECT_EQ(item->truncateLevel(), 1);
        EXPECT_EQ(item->displayWidth, 200);
    }
    // Three items of 200 make 600; the other 40 points of the frame are not item width.
    EXPECT_EQ(m_menu.frame().width(), 640);
    EXPECT_TRUE(m_menu.isVisible());

    // New items on a visible menu are laid out at once, with no further call to show it. These
    // short titles fit, so the level falls back to 0.
    m_menu.setItems({textItem("Cut"), textItem("Copy")});
    ASSERT_EQ(m_menu.rowItems().size(), 2);
    for (const auto &item : m_menu.rowItems())
        EXPECT_EQ(item->truncateLevel(), 0);
    EXPECT_EQ(buttons().size(), 2);
    EXPECT_TRUE(buttons().constFirst()->isLeft);
    EXPECT_TRUE(buttons().constLast()->isRight);
}

TEST_F(CalloutMenu, PagesAddAPageButtonAtTheirOuterEnd)
{
    // Set only to show that setItems() drops it again.
    m_menu.setCancelAction([] {});
    m_menu.setItems({textItem("One"), textItem("Two")}, {textItem("Three")});
    EXPECT_FALSE(m_menu.cancelAction());
    m_menu.showPrimaryItems();
    // Two items of the first page plus the page button, which comes last here.
    ASSERT_EQ(m_menu.rowItems().size(), 3);
    EXPECT_EQ(m_menu.rowItems().constLast()->displayWidth, 36);
    EXPECT_EQ(m_menu.rowItems().constLast()->title, KTMenuItem::showSecondaryItem()->title);

    // The page button turns the page.
    buttons().constLast()->action();
    EXPECT_EQ(m_menu.itemPageIndex(), 1);
    // The second page has one item, and its page button stands in front: going forward is at the
    // right end, going back at the left.
    ASSERT_EQ(m_menu.rowItems().size(), 2);
    EXPECT_EQ(m_menu.rowItems().constFirst()->displayWidth, 36);
    EXPECT_EQ(m_menu.rowItems().constLast()->title, "Three");
    // Hiding also turns back to the first page, so the next opening does not start on the second.
    m_menu.setHidden(true);
    EXPECT_EQ(m_menu.itemPageIndex(), 0);
    EXPECT_FALSE(m_menu.isVisible());
}

TEST_F(CalloutMenu, PlacementAboveBelowAndInsideTheScreen)
{
    m_menu.setItems({textItem("Copy")});
    struct Case {
        const char *name;
        Rect target;
        bool below;
    };
    // The targets end at 120 and at 290 of the parent's 300 points, so the second leaves only 10
    // points up to the parent's top edge.
    const Case cases[] = {
        {"middle", Rect(150, 100, 60, 20), false},
        {"near the top", Rect(150, 280, 60, 10), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_menu.setTargetRect(c.target);
        m_menu.showPrimaryItems();
        // The target is in the parent's coordinates and the menu's frame is global, so the
        // parent's origin is added before the two are compared.
        const Rect p = parentFrame();
        const double targetMinY = p.minY() + c.target.minY(), targetMaxY = targetMinY + c.target.height();
        EXPECT_EQ(m_menu.arrow()->isTop, c.below);
        // For the middle target the menu's bottom edge is at 120 - 15 + 5 = 110 above the parent's
        // bottom; for the one near the top it is at 280 - 15 - 56 = 209.
        if (c.below)
            EXPECT_EQ(m_menu.frame().minY(), targetMinY - 15 - 56);
        else
            EXPECT_EQ(m_menu.frame().minY(), targetMaxY - 15 + 5);
        // The arrow sits on the edge that faces the target, centred under it.
        const Rect arrow = m_menu.arrowFrame();
        // The arrow's frame is relative to the menu. With y going up, an arrow in the upper half
        // means that the menu hangs below its target.
        EXPECT_EQ(arrow.midY() > m_menu.frame().height() / 2, c.below);
        EXPECT_NEAR(m_menu.frame().minX() + arrow.midX(), p.minX() + c.target.midX(), 1);
    }

    // Near the left screen edge: the arrow stays 35 points in, the window inside the screen.
    m_parent.move(0, 100);
    // The target's middle is 5 points from the screen edge. An arrow centred on it would be 5
    // points in, but it is held at 35.
    m_menu.setTargetRect(Rect(0, 100, 10, 10));
    m_menu.showPrimaryItems();
    const Rect screen = platform::Screen(m_parent.screen()).frame();
    EXPECT_GE(m_menu.frame().minX(), screen.minX());
    EXPECT_NEAR(m_menu.frame().minX() + m_menu.arrowFrame().midX(), screen.minX() + 35, 1);
}

TEST_F(CalloutMenu, TapsWithSlackDelayAndHiding)
{
    int taps = 0;
    auto item = textItem("Copy", [&taps] { ++taps; });
    m_menu.setItems({item});
    m_menu.showPrimaryItems();
    struct Case {
        int outside;
        bool fires;
    };
    // The release point is this many pixels right of the button's edge: 15 still counts as a tap
    // and 25 does not, so the slack ends somewhere between.
    for (const Case &c : {Case{15, true}, Case{25, false}}) {
        // The case that fires hides the menu, so it is shown again and its button fetched again
        // for each case.
        m_menu.showPrimaryItems();
        KTMenuItemButton *button = buttons().constFirst();
        const int before = taps;
        sendMouse(button, QEvent::MouseButtonPress, button->rect().center());
        EXPECT_TRUE(button->isHighlighted());
        sendMouse(button, QEvent::MouseButtonRelease, QPoint(button->width() + c.outside, button->height() / 2));
        // Stops 10 ms short of the delay; the next advance covers exactly the rest.
        m_clock.advance(KTMenuItemButton::kTapDelay / 1000.0 - 0.01);
        EXPECT_EQ(taps, before) << "runs only after the delay";
        m_clock.advance(0.01);
        EXPECT_EQ(taps - before, c.fires ? 1 : 0) << c.outside;
        // Only a tap that fires closes the menu; a release too far away leaves it open.
        EXPECT_EQ(m_menu.isVisible(), !c.fires) << c.outside;
    }

    // An item that stays: the menu stays shown and the highlight goes.
    item->hideWhenTapped = false;
    m_menu.showPrimaryItems();
    KTMenuItemButton *button = buttons().constFirst();
    click(button);
    waitOutTheTap();
    EXPECT_TRUE(m_menu.isVisible());
    EXPECT_FALSE(button->isHighlighted());

    // A disabled item neither highlights nor fires.
    item->disabled = true;
    // The same button is used without a new layout, so the disabled flag has to be read from the
    // item at the time of the press.
    const int before = taps;
    sendMouse(button, QEvent::MouseButtonPress, button->rect().center());
    EXPECT_FALSE(button->isHighlighted());
    sendMouse(button, QEvent::MouseButtonRelease, button->rect().center());
    // The full delay passes before the count is checked, as a tap that was wrongly accepted would
    // fire only then.
    waitOutTheTap();
    EXPECT_EQ(taps, before);
}

TEST_F(CalloutMenu, ATapSurvivesARelayoutDuringItsDelay)
{
    int taps = 0;
    m_menu.setItems({textItem("Copy", [&taps] { ++taps; })});
    m_menu.showPrimaryItems();
    KTMenuItemButton *button = buttons().constFirst();
    click(button);
    // The row is replaced while the tap on "Copy" is still waiting. The pending tap must not
    // depend on the old row: its action still runs once, and the menu still closes. The old button
    // pointer is not touched after this line.
    m_menu.setItems({textItem("Other")});
    waitOutTheTap();
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(m_menu.isVisible());
}

TEST_F(CalloutMenu, ButtonsAndArrowDraw)
{
    m_menu.setItems({textItem("Copy"), textItem("Paste")});
    m_menu.showPrimaryItems();
    KTMenuItemButton *button = buttons().constFirst();
    auto render = [&](bool lit) {
        button->setSelected(lit);
        platform::BitmapContext bitmap({double(button->width()), double(button->height())}, 1.0, true);
        button->draw(bitmap.context());
        return bitmap.finish();
    };
    const QImage normal = render(false), selected = render(true);
    // Image rows count from the top, so this is 3 columns in and 8 rows above the bottom edge.
    const QPoint inside(3, button->height() - 8);
    EXPECT_GT(qAlpha(normal.pixel(inside)), 200);
    // Compared with the normal state rather than with a fixed colour, so only a clear shift
    // towards blue is required.
    EXPECT_GT(qBlue(selected.pixel(inside)), qBlue(normal.pixel(inside)) + 60);
    // The first button's outer corner is rounded away.
    EXPECT_LT(qAlpha(normal.pixel(0, 0)), 60);

    // Column 12 is the middle of the 25. Filled at row 8 and empty at row 20, the arrow ends above
    // the lower edge.
    platform::BitmapContext arrow({25, 25}, 1.0, true);
    m_menu.arrow()->isTop = false;
    m_menu.arrow()->draw(arrow.context());
    const QImage down = arrow.finish();
    EXPECT_GT(qAlpha(down.pixel(12, 8)), 200);
    EXPECT_LT(qAlpha(down.pixel(12, 20)), 20);
}
