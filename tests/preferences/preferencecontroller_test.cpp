// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/preferencecontroller.h"

#include "platform/data/bundle.h"
#include "platform/files/bookmark.h"
#include "platform/data/userdefaults.h"
#include "platform/base/clock.h"
#include "platform/windows/windowlevel.h"
#include "tests/support/test_env.h"

#include <QAbstractButton>
#include <QAbstractProxyModel>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMainWindow>
#include <QSet>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

namespace {

// Turns a short bundle name into a path under the preferences fixtures, so "seed" is looked up as
// "preferences/seed".
QString fixtureBundle(const char *name)
{
    return skptest::fixturePath(QStringLiteral("preferences/") + QString::fromLatin1(name));
}

// Gives each test its own virtual clock and defaults store, while the bundle and controller appear
// only when the test calls makeController(). A test can therefore write defaults first and see how
// seeding treats them.
class PreferencesTest : public testing::Test
{
protected:
    PreferencesTest()
        : defaults(std::make_unique<platform::UserDefaults>(skptest::configHome() + QStringLiteral("/prefs.plist")))
    {
        // The clock is installed before a test body can create a controller, so delays the
        // controller starts afterwards follow virtual time and move only when letTimersRun()
        // advances it.
        platform::Clock::setCurrent(&clock);
    }
    ~PreferencesTest() override
    {
        // Its timers are on the virtual clock, which goes after it.
        controller.reset();
        // The global pointer is cleared while the clock member still exists. Otherwise it would
        // point at a destroyed object until the next fixture is set up.
        platform::Clock::setCurrent(nullptr);
    }

    /// A controller over the fixture bundle `name`, seeding the defaults as the application does.
    PreferenceController &makeController(const char *name = "seed")
    {
        bundle = std::make_unique<platform::Bundle>(fixtureBundle(name));
        // Constructing the controller is what seeds the defaults: the seeding test calls nothing
        // else before it reads the seeded values.
        controller = std::make_unique<PreferenceController>(*defaults, *bundle);
        // The callback reads dockHidden on each call, so a test can flip the flag after the
        // controller exists and the next query sees the new value.
        controller->setDockIsHidden([this] { return dockHidden; });
        return *controller;
    }

    // Lets `ms` of virtual time go by (every delay up to it fires), then what that posted.
    void letTimersRun(int ms)
    {
        // The clock advances in seconds. The floating divisor matters: 999 becomes 0.999, where an
        // integer division would give 0 and no time would pass.
        clock.advance(ms / 1000.0);
        // Objects released with deleteLater() are flushed explicitly, because processEvents()
        // alone does not deliver deferred deletes posted at this loop level. The Finder sheet test
        // counts on this to see its dialog gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    // Members are destroyed in reverse order of declaration, so the clock, declared first,
    // outlives the objects below it.
    platform::VirtualClock clock;
    std::unique_ptr<platform::UserDefaults> defaults;
    std::unique_ptr<platform::Bundle> bundle;
    std::unique_ptr<PreferenceController> controller;
    bool dockHidden = false;
};

} // namespace

// ---- seeding ------------------------------------------------------------------------------------

TEST_F(PreferencesTest, SeedingAddsMissingKeysAndNeverOverwrites)
{
    defaults->setInteger(150, QStringLiteral("HeaderWindowSize"));       // present, "wrong" value
    defaults->setString(QStringLiteral("x"), QStringLiteral("KTFloatOnTop")); // present, wrong type
    defaults->setString(QStringLiteral("kept"), QStringLiteral("NotInSeed"));
    makeController();

    EXPECT_EQ(defaults->integerForKey(QStringLiteral("HeaderWindowSize")), 150);
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("KTFloatOnTop")), QVariant(QStringLiteral("x")));
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("NotInSeed")), QStringLiteral("kept"));
    // Missing keys arrive with their types intact.
    EXPECT_DOUBLE_EQ(defaults->doubleForKey(QStringLiteral("KTNotesTransparency")), 0.9);
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("KTSortKey")), QStringLiteral("name"));
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("KTEdgeClickWindow-0")), 2);
    // The extra parentheses keep the commas inside the braces from being read as further macro
    // arguments.
    EXPECT_EQ(defaults->stringArrayForKey(QStringLiteral("ThemeIdentifierOrder")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(defaults->dictionaryForKey(QStringLiteral("KTShortcut-1")).value(QStringLiteral("keyCode")).toLongLong(),
              45);
    // The length is given because the data starts with a zero byte. Built from the bare literal,
    // the array would stop there and be empty.
    EXPECT_EQ(defaults->dataForKey(QStringLiteral("PlainTextStyleViewControllerTextAttributes")),
              QByteArray("\x00\x01\x02", 3));

    // On disk, so the next launch (another process) sees them.
    platform::UserDefaults reread(defaults->path());
    // A second store opened on the same path reads the file itself while the first is still alive,
    // so the seeded values must already have been written without the test asking for a save.
    EXPECT_DOUBLE_EQ(reread.doubleForKey(QStringLiteral("KTNotesTransparency")), 0.9);
    EXPECT_EQ(reread.integerForKey(QStringLiteral("HeaderWindowSize")), 150);
}

// Seeding goes by whether a key is present, not by its value. The removed key gets its seed value
// back, while one holding false counts as set and stays.
TEST_F(PreferencesTest, ARemovedKeyComesBackAtTheNextSeeding)
{
    makeController();
    defaults->removeObjectForKey(QStringLiteral("KTFloatOnTop"));
    defaults->setBool(false, QStringLiteral("HeaderWindowSize"));
    // Runs the seeding again on the existing controller, which stands for the next launch without
    // building a new one.
    controller->updateUserDefaults();
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("KTFloatOnTop")), QVariant(true));
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("HeaderWindowSize")), QVariant(false));
}

// The four bundles are tried in turn on the same store, so a key leaked by one of them would also
// show in the later rounds.
TEST_F(PreferencesTest, AMissingOrDamagedResourceSeedsNothing)
{
    for (const char *bundleName : {"empty", "notdict", "broken", "no-such-bundle"}) {
        SCOPED_TRACE(bundleName);
        defaults->setInteger(1, QStringLiteral("Marker"));
        makeController(bundleName);
        // Compares the whole store rather than single keys, so even one partly seeded entry fails.
        // The marker shows that existing content survives too.
        EXPECT_EQ(defaults->dictionaryRepresentation(),
                  (QVariantMap{{QStringLiteral("Marker"), QVariant(qint64(1))}}));
    }
}

// ---- window levels ------------------------------------------------------------------------------

TEST_F(PreferencesTest, WindowLevelForAnchor)
{
    // This bundle seeds nothing, so the three inputs written for each case are the only ones that
    // count.
    makeController("empty");
    // The expected levels work out to 0, 28 and 18.
    constexpr qint64 normal = 0, aboveMenuBar = 24 + 4, belowDock = 20 - 2;
    const struct {
        // Held as a variant so that a case can store a bool, an integer or nothing under the same
        // key.
        QVariant floatOnTop;
        KTAnchor anchor;
        bool belowMenuBar;
        bool dock;
        qint64 level;
    } cases[] = {
        // Float on top off (or absent): normal on every edge, whatever else is set.
        {false, KTAnchorBottom, false, false, normal},
        {false, KTAnchorTop, true, true, normal},
        {false, KTAnchorLeft, true, false, normal},
        {false, KTAnchorRight, false, true, normal},
        {QVariant(), KTAnchorLeft, true, true, normal},
        {0, KTAnchorTop, false, false, normal},
        // On: the top edge is always above the menu bar.
        {true, KTAnchorTop, false, false, aboveMenuBar},
        {true, KTAnchorTop, true, false, aboveMenuBar},
        {true, KTAnchorTop, false, true, aboveMenuBar},
        {2, KTAnchorTop, true, true, aboveMenuBar}, // read as an integer
        // Other edges: below the dock when it is hidden or notes stay below the menu bar.
        {true, KTAnchorBottom, false, false, aboveMenuBar},
        {true, KTAnchorLeft, false, false, aboveMenuBar},
        {true, KTAnchorRight, false, false, aboveMenuBar},
        {true, KTAnchorBottom, true, false, belowDock},
        {true, KTAnchorLeft, true, false, belowDock},
        {true, KTAnchorRight, false, true, belowDock},
        {true, KTAnchorBottom, false, true, belowDock},
        {2, KTAnchorRight, true, true, belowDock},
    };
    for (const auto &c : cases) {
        // Every case writes all three inputs again, so none is left over from the case before.
        defaults->setObject(c.floatOnTop, QStringLiteral("KTFloatOnTop"));
        defaults->setBool(c.belowMenuBar, QStringLiteral("KTEdgeBelowMenuBar"));
        dockHidden = c.dock;
        // Nothing is refreshed between cases, so the level has to be worked out from the current
        // defaults and dock state on each call. With float on top set, the right edge and a hidden
        // dock give 18; the left edge with both flags off gives 28.
        EXPECT_EQ(controller->windowLevelForAnchor(c.anchor), c.level)
            << "floatOnTop " << c.floatOnTop.toString().toStdString() << " anchor " << c.anchor << " below "
            << c.belowMenuBar << " dock " << c.dock;
    }
}

// ---- transparency, font, colour -----------------------------------------------------------------

TEST_F(PreferencesTest, TransparencyFallsBackToOpaque)
{
    makeController("empty");
    EXPECT_EQ(controller->transparency(), 1.0);
    EXPECT_EQ(controller->transparency(true), 1.0);

    defaults->setDouble(0.7, QStringLiteral("KTNotesTransparency"));
    // The value passes through single precision, so 0.7 comes back as roughly 0.69999999. The
    // exact comparison needs the same cast; a plain 0.7 would not match.
    EXPECT_EQ(controller->transparency(), static_cast<double>(0.7f));
    EXPECT_EQ(controller->transparency(false), static_cast<double>(0.7f));
    EXPECT_EQ(controller->transparency(true), 1.0); // folded tabs have their own key

    defaults->setDouble(0.5, QStringLiteral("KTNotesTransparencyCollapsed"));
    // No cast is needed here, because 0.5 is exact in single precision.
    EXPECT_EQ(controller->transparency(true), 0.5);

    // Values that are no usable opacity, such as NaN or 3.0, must come out as 1.0 and not reach a
    // window as they are.
    defaults->setDouble(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("KTNotesTransparency"));
    EXPECT_EQ(controller->transparency(), 1.0);
    defaults->setDouble(3.0, QStringLiteral("KTNotesTransparency"));
    EXPECT_EQ(controller->transparency(), 1.0);
}

TEST_F(PreferencesTest, DefaultFontByNameFamilyOrUserFont)
{
    const QStringList families = QFontDatabase::families();
    // Both families are needed: the serif one is found by family and the sans one by font name.
    if (!families.contains(QStringLiteral("DejaVu Sans")) || !families.contains(QStringLiteral("DejaVu Serif")))
        GTEST_SKIP() << "the DejaVu fonts are not installed";
    makeController("empty");
    const QString name = QStringLiteral("KTDefaultFontName");
    const QString family = QStringLiteral("KTDefaultFontFamilyName");
    const QString size = QStringLiteral("KTDefaultFontPointSize");

    // Neither name: the user's font at 13 points, whatever size is stored.
    defaults->setInteger(20, size);
    std::optional<QFont> font = controller->defaultFont();
    // Stops the test here if there is no font, since the lines below dereference the optional.
    ASSERT_TRUE(font);
    EXPECT_EQ(font->family(), QGuiApplication::font().family());
    EXPECT_EQ(font->pointSizeF(), 13.0);

    // A family alone, at the stored size.
    defaults->setString(QStringLiteral("DejaVu Serif"), family);
    font = controller->defaultFont();
    ASSERT_TRUE(font);
    // QFontInfo reports the font that was actually matched, while QFont::family() only repeats the
    // name asked for. A silent substitution would therefore show up here.
    EXPECT_EQ(QFontInfo(*font).family(), QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(font->pointSizeF(), 20.0);

    // The font name wins over the family, and carries its style.
    defaults->setString(QStringLiteral("DejaVuSans-Bold"), name);
    font = controller->defaultFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(QFontInfo(*font).family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(QFontInfo(*font).bold(), true);
    EXPECT_EQ(font->pointSizeF(), 20.0);

    // A name that names no installed font gives nothing, without trying the family.
    defaults->setString(QStringLiteral("NoSuchFont-Regular"), name);
    // The valid family is still stored at this point, so an empty result shows that a failed name
    // ends the search.
    EXPECT_FALSE(controller->defaultFont());
    // The name has to go first, or it would still win and the unknown family would never be looked
    // at.
    defaults->removeObjectForKey(name);
    defaults->setString(QStringLiteral("No Such Family"), family);
    EXPECT_FALSE(controller->defaultFont());

    // No size stored: a usable font, never one of size 0.
    defaults->setString(QStringLiteral("DejaVu Serif"), family);
    defaults->removeObjectForKey(size);
    font = controller->defaultFont();
    ASSERT_TRUE(font);
    EXPECT_GT(font->pointSizeF(), 0.0);
}

// A stored colour is accepted as exactly seven characters, one leading character followed by six
// hex digits. The leading one need not be a hash: "X0000ff" gives blue. Strings of three, four or
// eight characters give no colour.
TEST_F(PreferencesTest, DefaultTextColorFromHexString)
{
    makeController("empty");
    EXPECT_FALSE(controller->defaultTextColor());
    const struct {
        QVariant stored;
        std::optional<platform::Color> expected;
    } cases[] = {
        {QStringLiteral("#00ff00"), platform::Color::calibratedRGB(0, 1, 0)},
        {QStringLiteral("X0000ff"), platform::Color::calibratedRGB(0, 0, 1)},
        {QStringLiteral("red"), std::nullopt},
        {QStringLiteral("#0f0"), std::nullopt},
        {QStringLiteral("#00ff000"), std::nullopt},
        {1234567, std::nullopt}, // not a string
    };
    for (const auto &c : cases) {
        defaults->setObject(c.stored, QStringLiteral("KTDefaultFontColor"));
        EXPECT_EQ(controller->defaultTextColor(), c.expected) << c.stored.toString().toStdString();
    }
}

// The fraction is cut towards zero: 63.9 is stored as 63, not 64, and -0.5 as 0, not -1. A NaN
// leaves 0 in the store and must not be converted to an integer.
TEST_F(PreferencesTest, IconSizeIsStoredTruncated)
{
    makeController("empty");
    int refreshes = 0;
    QObject::connect(controller.get(), &PreferenceController::iconSizeDidChange, controller.get(),
                     [&] { ++refreshes; });
    controller->setIconSize(63.9);
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("SKPIconSize")), QVariant(qint64(63)));
    controller->setIconSize(-0.5);
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("SKPIconSize")), 0);
    controller->setIconSize(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("SKPIconSize")), 0);
    // Three calls but two signals. The first two change the stored size, to 63 and then to 0; the
    // NaN is the one that brings no refresh.
    EXPECT_EQ(refreshes, 2);
}

// ---- window -------------------------------------------------------------------------------------

TEST_F(PreferencesTest, WindowLoadsOnDemandAndPanesKeepTheTopEdge)
{
    makeController("empty");
    EXPECT_FALSE(controller->isWindowLoaded());
    controller->openPreferences();
    QMainWindow *window = controller->window();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(platform::windowLevel(window->windowHandle()), 1);
    // Widgets are found by object name here and below, so renaming them in the window code breaks
    // these lookups even if the window looks the same.
    auto *tabView = window->findChild<QStackedWidget *>(QStringLiteral("tabView"));
    ASSERT_TRUE(tabView);
    ASSERT_EQ(tabView->count(), 5);

    // Each pane gets a window that fits it, under the same top edge and at the same width.
    const QRect before = window->geometry();
    // The entries stand in the order of the stacked pages, because the same index is later
    // compared with the selected tab and the current page.
    void (PreferenceController::*const panes[])() = {
        &PreferenceController::generalPane, &PreferenceController::displayPane, &PreferenceController::skpSizePane,
        &PreferenceController::keyBindingPane, &PreferenceController::infoPane};
    QSet<int> heights;
    int animatedSteps = 0;
    // Visits each pane once and never goes to a direct neighbour, so both upward and downward
    // jumps in the index are covered.
    for (int i : {1, 4, 2, 0, 3}) {
        SCOPED_TRACE(i);
        (controller.get()->*panes[i])();
        EXPECT_EQ(controller->selectedTabIndex(), i);
        EXPECT_EQ(tabView->currentIndex(), i);
        // The height moves there, through the heights between, within a fraction of a second.
        QList<int> seen{window->height()};
        // This loop waits in real time: the virtual clock is not advanced here, yet the height has
        // to move. The 2000 ms bound keeps a stuck animation from hanging the test, and the check
        // after the loop then reports it.
        for (int ms = 0; controller->isAnimatingHeight() && ms < 2000; ms += 10) {
            QTest::qWait(10);
            // Only changes are recorded, so the length of the list is the number of distinct steps
            // seen and not the number of polls.
            if (seen.last() != window->height())
                seen.append(window->height());
        }
        EXPECT_FALSE(controller->isAnimatingHeight());
        const QRect after = window->geometry();
        if (seen.size() > 2) {
            // Sorted forwards means the window only grew; sorted when read backwards means it only
            // shrank. Either is fine, while a mix would be a visible bounce.
            EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()) || std::is_sorted(seen.rbegin(), seen.rend()))
                << "no jump back and forth";
        }
        // Keeps the best count over all panes, since two panes of similar height may give few
        // steps or none. One smooth move is enough for the check after the loop.
        animatedSteps = std::max(animatedSteps, int(seen.size()));
        // The reference geometry was taken before the first switch, so small shifts that add up
        // over several panes are caught as well.
        EXPECT_EQ(after.top(), before.top());
        EXPECT_EQ(after.width(), before.width());
        // The window is 90 taller than the pane it shows, so a pane of 300 would need a window of
        // 390.
        EXPECT_EQ(after.height(), controller->paneHeight(i) + 90);
        EXPECT_GE(tabView->widget(i)->height(), tabView->widget(i)->minimumSizeHint().height()) << "the pane fits";
        heights.insert(after.height());
    }
    EXPECT_GT(heights.size(), 1) << "panes of different sizes get windows of different heights";
    EXPECT_GT(animatedSteps, 3) << "the height moves rather than jumps";
    controller->displayPane();

    // Every pane has a picture, also without an icon theme; the three drawn here differ.
    QSet<QRgb> centres;
    for (const char *name : {"generalToolbarItem", "displayToolbarItem", "skpToolbarItem", "keyBindingToolbarItem",
                             "infoToolbarItem"}) {
        SCOPED_TRACE(name);
        const QAction *item = window->findChild<QAction *>(QString::fromLatin1(name));
        ASSERT_TRUE(item);
        const QImage picture = item->icon().pixmap(32).toImage();
        ASSERT_FALSE(picture.isNull());
        int opaque = 0;
        // Counts the pixels that are more than half opaque. A pixmap can be non-null and still be
        // fully transparent, which the null check above would let through.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                opaque += qAlpha(picture.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 100);
        // The middle pixel serves as a cheap fingerprint of the picture. Five pictures must give
        // at least three different values, so some may share a centre colour.
        centres.insert(picture.pixel(16, 16));
    }
    EXPECT_GE(centres.size(), 3);

    // Rebuilding the toolbar keeps its six items in order.
    controller->updateToolbar();
    // The actions are fetched after the rebuild, so the checks below see the toolbar as it stands
    // now.
    const QList<QAction *> items = window->findChild<QToolBar *>(QStringLiteral("toolbar"))->actions();
    ASSERT_EQ(items.size(), 6);
    EXPECT_EQ(items[0]->text(), QStringLiteral("General"));
    EXPECT_EQ(items[3]->text(), QStringLiteral("Key Binding"));
    EXPECT_TRUE(qobject_cast<QWidgetAction *>(items[4]));
    EXPECT_EQ(items[5]->text(), QStringLiteral("Information"));

    // Every picture is drawn for the scale it shows at, and the five buttons line up: same size,
    // icons and labels at the same heights.
    QToolBar *toolbar = window->findChild<QToolBar *>(QStringLiteral("toolbar"));
    QList<QRect> buttons;
    for (QAction *item : items) {
        // The fifth item holds a widget instead of a pane button. Skipping it leaves the five
        // buttons that have to line up.
        if (qobject_cast<QWidgetAction *>(item))
            continue;
        SCOPED_TRACE(item->text().toStdString());
        // Asks for 32 by 32 logical pixels at a ratio of 2, which must yield 64 by 64 real ones.
        // An icon that only held a 32-pixel picture would come back smaller.
        const QPixmap sharp = item->icon().pixmap(QSize(32, 32), 2.0);
        EXPECT_EQ(sharp.size(), QSize(64, 64)) << "drawn at twice the pixels, not scaled up";
        EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
        buttons.append(toolbar->widgetForAction(item)->geometry());
    }
    ASSERT_EQ(buttons.size(), 5);
    for (const QRect &button : buttons) {
        EXPECT_EQ(button.top(), buttons.first().top());
        EXPECT_EQ(button.height(), buttons.first().height());
    }

    // Escape closes the window.
    window->activateWindow();
    QTest::keyClick(window, Qt::Key_Escape);
    // The window pointer is read after closing, so closing has to hide the window and not delete
    // it.
    EXPECT_FALSE(window->isVisible());
}

// ---- one-time notices ---------------------------------------------------------------------------

TEST_F(PreferencesTest, NoticeShowsLaterAndNotAgainOnceDismissedForGood)
{
    makeController("empty");
    controller->showAlertWithMessgae(QStringLiteral("First folder item"), QStringLiteral("SKPFirstCreationWarning"));
    QWidget *panel = controller->alertWindow();
    EXPECT_FALSE(panel->isVisible()); // not at once
    // Together with the next step this pins the delay: still hidden at 999 ms, shown at 1000 ms.
    letTimersRun(999);
    EXPECT_FALSE(panel->isVisible());
    letTimersRun(1);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isModal());
    EXPECT_TRUE(panel->windowTitle().isEmpty());
    // This is 29, one above the 28 that a floating note can get, so a note on top cannot cover the
    // notice.
    EXPECT_EQ(platform::windowLevel(panel->windowHandle()), 24 + 5);
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("alertMessageField"))->text(),
              QStringLiteral("First folder item"));
    auto *doNotShow = panel->findChild<QAbstractButton *>(QStringLiteral("doNotShowAgainButton"));
    EXPECT_EQ(doNotShow->text(), QStringLiteral("Do not show this again"));

    doNotShow->click();
    EXPECT_FALSE(panel->isVisible());
    // The answer is stored under the notice's key with a fixed prefix, so each notice is
    // remembered separately.
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("PreferenceAlert_SKPFirstCreationWarning")), QVariant(true));

    controller->showAlertWithMessgae(QStringLiteral("again"), QStringLiteral("SKPFirstCreationWarning"));
    // A notice already dismissed for good is dropped at the call itself and does not become the
    // current one. The wait below then shows that no timer was left behind either.
    EXPECT_TRUE(controller->currentNoticeKey().isEmpty());
    letTimersRun(1200);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(PreferencesTest, OkClosesWithoutRememberingAndTheLastNoticeWins)
{
    makeController("empty");
    controller->showAlertWithMessgae(QStringLiteral("one"), QStringLiteral("A"));
    // The second call comes before the first delay has run out and replaces the pending notice, so
    // only "two" is ever shown.
    controller->showAlertWithMessgae(QStringLiteral("two"), QStringLiteral("B"));
    QWidget *panel = controller->alertWindow();
    letTimersRun(1000);
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->findChild<QLabel *>(QStringLiteral("alertMessageField"))->text(), QStringLiteral("two"));

    // An answered notice that arrives meanwhile does not take over the one on screen.
    defaults->setBool(true, QStringLiteral("PreferenceAlert_C"));
    controller->showAlertWithMessgae(QStringLiteral("three"), QStringLiteral("C"));
    // The click is recorded under whichever key is current. Had the call for C changed that key,
    // the answer would not be stored for B, the notice on screen.
    panel->findChild<QAbstractButton *>(QStringLiteral("doNotShowAgainButton"))->click();
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("PreferenceAlert_B")));
    EXPECT_FALSE(defaults->contains(QStringLiteral("PreferenceAlert_A")));

    // A was replaced before it appeared and so was never answered, which is why it can still be
    // shown now.
    controller->showAlertWithMessgae(QStringLiteral("one"), QStringLiteral("A"));
    letTimersRun(1000);
    ASSERT_TRUE(panel->isVisible());
    panel->findChild<QAbstractButton *>(QStringLiteral("okButton"))->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(defaults->contains(QStringLiteral("PreferenceAlert_A")));
    EXPECT_TRUE(controller->currentNoticeKey().isEmpty());
}

// ---- Finder preference grant ---------------------------------------------------------------------

namespace {

// A small well-formed property list. The file with the wrong name gets this content too, so it can
// only be refused for its name.
const QByteArray kFinderPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>FavoriteTagNames</key><array><string>Red</string></array></dict></plist>)";

// Takes the place of the file dialog: it records each request and hands out the prepared answers
// in order. When none are left it answers as a cancelled panel does.
struct FakePanels {
    QList<OpenPanelRequest> requests;
    QList<std::optional<QString>> answers;

    OpenPanelRunner runner()
    {
        // The function keeps a pointer to this object, which must stay in place as long as a panel
        // may be opened. The answer is delivered before the call returns, so the controller must
        // cope with a reply arriving while it is still opening the panel.
        return [this](const OpenPanelRequest &request, std::function<void(std::optional<QString>)> done) {
            requests.append(request);
            done(answers.isEmpty() ? std::nullopt : answers.takeFirst());
        };
    }
};

} // namespace

// The grant takes two steps: the synced file is asked for at once, the local one a second later,
// and tags start only when both bookmarks are stored.
TEST_F(PreferencesTest, FinderGrantStoresBothBookmarksAndStartsTags)
{
    makeController("empty");
    const QString synced = skptest::homePath() + QStringLiteral("/Library/SyncedPreferences/com.apple.finder.plist");
    const QString local = skptest::homePath() + QStringLiteral("/Library/Preferences/com.apple.finder.plist");
    skptest::writeFile(synced, kFinderPlist);
    skptest::writeFile(local, kFinderPlist);
    FakePanels panels;
    panels.answers = {synced, local};
    controller->setOpenPanelRunner(panels.runner());
    int tagStarts = 0;
    controller->setTagsInitializer([&] { ++tagStarts; });

    controller->openFinderPreferences();
    ASSERT_EQ(panels.requests.size(), 1);
    EXPECT_EQ(panels.requests[0].directory, skptest::homePath() + QStringLiteral("/Library/SyncedPreferences"));
    EXPECT_EQ(panels.requests[0].message, QStringLiteral("Enabling Finder Tag 1"));
    EXPECT_EQ(panels.requests[0].parent, controller->window());
    // The fake panel answers at once, so the first bookmark is already stored when
    // openFinderPreferences() returns.
    const auto first = platform::Bookmark::resolve(defaults->dataForKey(QStringLiteral("FinderTagBookmark")));
    ASSERT_TRUE(first);
    // Both sides are compared as canonical paths, so a symbolic link in the home directory does
    // not cause a mismatch.
    EXPECT_EQ(first->path, QFileInfo(synced).canonicalFilePath());
    EXPECT_EQ(tagStarts, 0);

    letTimersRun(1000);
    ASSERT_EQ(panels.requests.size(), 2);
    EXPECT_EQ(panels.requests[1].directory, skptest::homePath() + QStringLiteral("/Library/Preferences"));
    EXPECT_EQ(panels.requests[1].message, QStringLiteral("Enabling Finder Tag 2"));
    const auto second = platform::Bookmark::resolve(defaults->dataForKey(QStringLiteral("FinderPreferences")));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, QFileInfo(local).canonicalFilePath());
    EXPECT_EQ(tagStarts, 1);
    // Opens the store afresh from disk, so the grant must have been saved and not only held in
    // memory.
    EXPECT_TRUE(platform::UserDefaults(defaults->path()).contains(QStringLiteral("FinderPreferences")));
}

TEST_F(PreferencesTest, FinderGrantRefusesOtherFiles)
{
    makeController("empty");
    const QString home = skptest::homePath();
    const QString wrongName = home + QStringLiteral("/Library/SyncedPreferences/com.example.finder.plist");
    const QString damaged = home + QStringLiteral("/damaged/com.apple.finder.plist");
    const QString missing = home + QStringLiteral("/missing/com.apple.finder.plist");
    skptest::writeFile(wrongName, kFinderPlist);
    skptest::writeFile(damaged, "<plist><dict><key>half");
    FakePanels panels;
    controller->setOpenPanelRunner(panels.runner());
    int tagStarts = 0;
    controller->setTagsInitializer([&] { ++tagStarts; });

    // An earlier grant is not lost to a refused choice.
    defaults->setObject(QByteArray("earlier grant"), QStringLiteral("FinderTagBookmark"));

    // In turn: a cancelled panel, a well-formed file with the wrong name, the right name with
    // unreadable content, and the right name where no file exists.
    const std::optional<QString> answers[] = {std::nullopt, wrongName, damaged, missing};
    for (const auto &answer : answers) {
        panels.answers = {answer};
        controller->openFinderPreferences();
    }
    // A single wait past the one-second delay covers all four attempts. A second panel scheduled
    // by one of them would raise the request count above four.
    letTimersRun(1200);
    EXPECT_EQ(panels.requests.size(), std::size(answers)); // no second panel for any of them
    EXPECT_EQ(defaults->dataForKey(QStringLiteral("FinderTagBookmark")), QByteArray("earlier grant"));
    EXPECT_FALSE(defaults->contains(QStringLiteral("FinderPreferences")));
    EXPECT_EQ(tagStarts, 0);

    // This check goes by file name and local scheme alone: the path here does not exist and still
    // passes, while an existing file with another name and a web address with the right name are
    // turned down. Existence and content are judged later, when the choice is made.
    EXPECT_TRUE(controller->panel(nullptr, QUrl::fromLocalFile(home + QStringLiteral("/x/com.apple.finder.plist"))));
    EXPECT_FALSE(controller->panel(nullptr, QUrl::fromLocalFile(wrongName)));
    EXPECT_FALSE(controller->panel(nullptr, QUrl(QStringLiteral("https://example.com/com.apple.finder.plist"))));
}

TEST_F(PreferencesTest, FinderPanelIsASheetThatOnlyEnablesTheFinderFile)
{
    makeController("empty");
    const QString folder = skptest::homePath() + QStringLiteral("/Library/SyncedPreferences");
    skptest::writeFile(folder + QStringLiteral("/com.apple.finder.plist"), kFinderPlist);
    skptest::writeFile(folder + QStringLiteral("/other.plist"), kFinderPlist);
    QDir().mkpath(folder + QStringLiteral("/sub"));

    // No runner is set in this test, so the controller opens its real dialog.
    controller->openFinderPreferences();
    auto *dialog = controller->window()->findChild<QFileDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QFileInfo(dialog->directory().absolutePath()).canonicalFilePath(),
              QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);

    QAbstractProxyModel *proxy = dialog->proxyModel();
    ASSERT_TRUE(proxy);
    auto *files = qobject_cast<QFileSystemModel *>(proxy->sourceModel());
    ASSERT_TRUE(files);
    const auto enabled = [&](const QString &name) {
        // The flags are asked of the proxy, not of the file model, because the proxy is what
        // disables entries. The path is first looked up in the file model and then mapped across.
        return proxy->flags(proxy->mapFromSource(files->index(folder + u'/' + name))).testFlag(Qt::ItemIsEnabled);
    };
    EXPECT_TRUE(enabled(QStringLiteral("com.apple.finder.plist")));
    EXPECT_FALSE(enabled(QStringLiteral("other.plist")));
    EXPECT_TRUE(enabled(QStringLiteral("sub"))); // folders stay open for browsing

    dialog->reject();
    // Long enough for a second panel to appear if cancelling had wrongly scheduled one. It also
    // delivers the deferred delete that removes the closed dialog from the window.
    letTimersRun(1200);
    EXPECT_FALSE(defaults->contains(QStringLiteral("FinderTagBookmark")));
    EXPECT_FALSE(controller->window()->findChild<QFileDialog *>());
}
