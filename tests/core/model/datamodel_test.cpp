// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/model/datamodel.h"
#include "appsupport/xattr.h"
#include "tests/core/model/modeltestsupport.h"
#include "platform/files/bookmark.h"
#include "platform/files/extendedattributes.h"
#include "platform/files/filelabels.h"
#include "platform/data/userdefaults.h"
#include "tests/fakes/logcapture.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::EdgeInsets;
using platform::Point;
using platform::Size;

namespace {

// These feed the size clamp, where ordinary comparisons with NaN are false and could let it
// through.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A note of 250 x 337 on `location` of screen `screenIndex`, with a tab of `theme`.
std::unique_ptr<DataModel> note(Point location, quint64 screenIndex = 0, const FixedTheme &theme = FixedTheme())
{
    // The default theme is a temporary that ends with the caller's statement, so this helper
    // relies on setTheme keeping no pointer to the object it is given.
    auto model = std::make_unique<DataModel>();
    // The expected places below are worked out from this size: half the width is 125 and half the
    // height 168.5.
    model->setWindowSize({250, 337});
    model->setLocation(location);
    model->setScreenIndex(screenIndex);
    model->setTheme(&theme);
    return model;
}

// Guards the numbers in the rest of the file, which are written for these two frames. If the test
// platform is set up with other screens, this test says so before the geometry tests fail one by
// one.
TEST(DataModelScreens, TheTestRunsOnTwoScreens)
{
    const QList<platform::Screen> screens = platform::Screen::screens();
    ASSERT_EQ(screens.size(), 2);
    EXPECT_EQ(screens[0].frame(), platform::Rect(0, 0, 1440, 877));
    // Above and to the left of the main screen, in y-up coordinates.
    EXPECT_EQ(screens[1].frame(), platform::Rect(-1280, 877, 1280, 1024));
}

// A location is a pair of fractions of the screen, and an edge is recognised by an exact 0 or 1.
// The x value is looked at first, so the corners (0, 0) and (0, 1) belong to the left edge and (1,
// 0) to the right one. A point off all edges has no anchor.
TEST(DataModelGeometry, AnchorFollowsLocation)
{
    const struct {
        Point location;
        KTAnchor anchor;
    } cases[] = {
        {{0, 0}, KTAnchorLeft},   {{1, 0}, KTAnchorRight}, {{0.5, 0}, KTAnchorBottom},
        {{0.5, 1}, KTAnchorTop},  {{0.5, 0.5}, KTAnchorNone}, {{0, 1}, KTAnchorLeft},
    };
    for (const auto &c : cases) {
        DataModel model;
        model.setLocation(c.location);
        EXPECT_EQ(model.anchor(), c.anchor) << c.location.x << "," << c.location.y;
    }
    // Pins the constant to the largest signed 64-bit number, so that it cannot change unnoticed.
    EXPECT_EQ(KTAnchorNone, 9223372036854775807LL);
}

// Each side is rounded up to a whole point and kept between 160 and 2000: 250.2 becomes 251,
// 159.9999 becomes 160 and 3000 becomes 2000. NaN has to end on a bound as well, here the upper
// one, so that it never reaches the layout.
TEST(DataModelGeometry, WindowSizeIsClampedToWholePoints)
{
    const struct {
        Size in;
        Size out;
    } cases[] = {
        {{100, 3000}, {160, 2000}},
        {{250.2, 337.7}, {251, 338}},
        {{160, 2000}, {160, 2000}},
        {{kNaN, kNaN}, {2000, 2000}},
        {{kInf, -kInf}, {2000, 160}},
        {{-5, 1e300}, {160, 2000}},
        {{159.9999, 0}, {160, 160}},
    };
    for (const auto &c : cases) {
        DataModel model;
        model.setWindowSize(c.in);
        EXPECT_EQ(model.windowSize(), c.out) << c.in.width << " x " << c.in.height;
        // No insets: the content is the window as shown on its screen.
        EXPECT_EQ(model.contentSize(), model.shownWindowSize());
    }
}

// The stored size is what the user chose; the shown size is that size cut down to what the screen
// has room for. Only the shown one may depend on the screen, so that a note gets its full size
// back on a larger one.
TEST(DataModelGeometry, ShownSizeFitsTheScreenOnlyWhereTheStoredOneDoesNot)
{
    // Tab 20 thick, descenders bottom 3, top 4, left 5, right 6. Main screen 1440 x 877 with its
    // menu bar along a side edge; the second 1280 x 1024.
    const FixedTheme theme({40, 20}, {3, 4, 5, 6});
    struct Case {
        Point location;
        quint64 screen;
        Size stored;
        Size shown;
    };
    // On the bottom edge the height is limited to 877 - 20 + 3 = 860, the screen less the tab plus
    // the descender, and the width to 1440 - 20 = 1420, which leaves 10 points at each end. On a
    // side edge the tab limits the width instead, and on the main screen the menu bar takes
    // another 22 off the height. The last case is exactly 1420 x 860 and must not shrink.
    const Case cases[] = {
        {{0.5, 0}, 0, {500, 1100}, {500, 877 - 20 + 3}},
        {{0.5, 1}, 0, {1800, 300}, {1440 - 20, 300}},
        {{0, 0.5}, 0, {400, 1100}, {400, 877 - 22 - 20}},
        {{1, 0.5}, 0, {2000, 2000}, {1440 - 20 + 6, 877 - 22 - 20}},
        {{0, 0.5}, 1, {2000, 2000}, {1280 - 20 + 5, 1024 - 20}},
        {{0.5, 0}, 1, {300, 1100}, {300, 1024 - 20 + 3}},
        {{0.5, 0}, 0, {250, 337}, {250, 337}},
        {{0.5, 0}, 0, {1420, 860}, {1420, 860}},
    };
    for (const Case &c : cases) {
        auto model = note(c.location, c.screen, theme);
        model->setWindowSize(c.stored);
        EXPECT_EQ(model->shownWindowSize(), c.shown) << c.location.x << "," << c.location.y << " on " << c.screen;
        EXPECT_EQ(model->contentSize(), c.shown);
        // Asking for the shown size must not write the smaller size back into the model.
        EXPECT_EQ(model->windowSize(), c.stored);
    }
}

// Observers get the size after clamping, not the one passed in: 100 x 400.5 arrives as 160 x 401.
TEST(DataModelGeometry, WindowSizeObserversSeeOldAndNewSize)
{
    DataModel model;
    model.setWindowSize({300, 300});
    QList<std::pair<Size, Size>> seen;
    // Adding an observer does not call it for the current size, and the token is what takes it
    // away again. The single entry checked below covers both, as sizes are also set before and
    // after.
    const int token = model.addWindowSizeObserver([&](Size o, Size n) { seen.append({o, n}); });
    model.setWindowSize({100, 400.5});
    model.removeWindowSizeObserver(token);
    model.setWindowSize({500, 500});
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].first, Size(300, 300));
    EXPECT_EQ(seen[0].second, Size(160, 401));
}

// The point becomes a fraction along the edge, measured within the given screen and kept between
// 0.001 and 0.999. An exact 0 or 1 there would put the note in a corner, where the anchor could be
// read as another edge.
TEST(DataModelGeometry, NearestLocationStaysOffTheEndsOfTheEdge)
{
    const platform::Screen main = platform::Screen::screens().at(0);
    const platform::Screen second = platform::Screen::screens().at(1);
    const struct {
        Point point;
        platform::Screen screen;
        KTAnchor preferred;
        Point location;
        quint64 index;
    } cases[] = {
        {{720, 0}, main, KTAnchorBottom, {0.5, 0}, 0},
        {{5000, 0}, main, KTAnchorBottom, {0.999, 0}, 0},
        {{-5000, 0}, main, KTAnchorTop, {0.001, 1}, 0},
        {{0, 438.5}, main, KTAnchorRight, {1, 0.5}, 0},
        {{0, 9999}, main, KTAnchorNone, {0, 0.999}, 0},
        {{-640, 877 + 256}, second, KTAnchorLeft, {0, 0.25}, 1},
    };
    for (const auto &c : cases) {
        DataModel model;
        model.setNearestLocationTo(c.point, c.screen, c.preferred);
        EXPECT_DOUBLE_EQ(model.location().x, c.location.x) << c.point.x << "," << c.point.y;
        EXPECT_DOUBLE_EQ(model.location().y, c.location.y) << c.point.x << "," << c.point.y;
        EXPECT_EQ(model.screenIndex(), c.index);
    }
}

// A screen that does not exist has no size to divide by. The fraction falls back to 0.5 and the
// index to 0, so neither NaN nor the stale index 7 stays in the model.
TEST(DataModelGeometry, NoScreenGivesTheMiddleOfTheEdgeNotNaN)
{
    DataModel model;
    model.setScreenIndex(7);
    model.setNearestLocationTo({100, 100}, platform::Screen(), KTAnchorBottom);
    EXPECT_EQ(model.location(), Point(0.5, 0));
    EXPECT_EQ(model.screenIndex(), 0u);
}

// The middle of the edge is at 0.5 * 1440 = 720, and half the width less gives 595. Unfolded, the
// tab sits on top of the content, so its y is the content height of 337.
TEST(DataModelGeometry, BottomNoteOnTheMainScreen)
{
    auto centred = note({0.5, 0});
    EXPECT_EQ(centred->headerOriginWhenCollapsed(), Point(595, 0));
    EXPECT_EQ(centred->expandedHeaderOrigin(), Point(595, 337));
    EXPECT_FALSE(centred->expandedHeaderOriginAdjusted());

    // Folded, the tab may hang over the end of the screen: 1.44 - 125 rounds to -124. Unfolded,
    // the note is pushed in to 10 points from the side, and the flag says that the two x values
    // differ.
    auto nearEnd = note({0.001, 0});
    EXPECT_EQ(nearEnd->headerOriginWhenCollapsed(), Point(-124, 0));
    EXPECT_EQ(nearEnd->expandedHeaderOrigin(), Point(10, 337));
    EXPECT_TRUE(nearEnd->expandedHeaderOriginAdjusted());
}

TEST(DataModelGeometry, NotesOnTheSecondScreenUseItsFrame)
{
    // Bottom edge of the screen above-left: its bottom is at y = 877.
    auto bottom = note({0.5, 0}, 1);
    // -1280 + 640 - 125 is -765. Both coordinates start from the screen's own origin, which is not
    // at zero here.
    EXPECT_EQ(bottom->headerOriginWhenCollapsed(), Point(-765, 877));
    EXPECT_EQ(bottom->expandedHeaderOrigin(), Point(-765, 877 + 337));
    // No menu bar on a second screen: the top margin is 10 points from its top.
    auto left = note({0, 0.999}, 1);
    const Point folded = left->headerOriginWhenCollapsed();
    EXPECT_EQ(folded, Point(-1280, std::round(877 + 0.999 * 1024 - 337.0 / 2)));
    // The note would reach past the top, so it is moved down until 10 points are left: 877 + 1024
    // - 337 - 10 = 1554. On the left edge the tab is beyond the content, hence the 250 added to x.
    EXPECT_EQ(left->expandedHeaderOrigin(), Point(-1280 + 250, 877 + 1024 - 337 - 10));
    EXPECT_TRUE(left->expandedHeaderOriginAdjusted());
    // An unplugged screen falls back to the main one.
    auto gone = note({0.5, 0}, 5);
    EXPECT_EQ(gone->headerOriginWhenCollapsed(), Point(595, 0));
}

TEST(DataModelGeometry, MainScreenLeavesRoomForTheMenuBar)
{
    auto right = note({1, 0.999});
    // Tab 20 wide on a side edge, right descender 0: x = 1440 - 20.
    EXPECT_EQ(right->headerOriginWhenCollapsed().x, 1420);
    // Compared with the second screen, 22 more points are kept free at the top: 877 - 22 - 337 -
    // 10 = 508. The content opens to the left, so x goes down by 250.
    EXPECT_EQ(right->expandedHeaderOrigin(), Point(1420 - 250, 877 - 22 - 337 - 10));
}

// A descender is the part of a tab that reaches over the screen's edge, so on each edge the tab is
// moved outwards by the value for that side. Four different values are used so that a mix-up of
// sides shows.
TEST(DataModelGeometry, TabOriginsOnEachEdgeUseTheDescenders)
{
    const FixedTheme theme({40, 20}, {3, 4, 5, 6});
    struct Case {
        Point location;
        Point folded;
    };
    // P on the main screen's edge frame; content 250 x 337; tab thickness 20 on every edge.
    const Case cases[] = {
        {{0.5, 0}, {720 - 125, 0 - 3}},
        {{0.5, 1}, {720 - 125, 877 - 20 + 4}},
        {{0, 0.5}, {0 - 5, std::round(438.5 - 168.5)}},
        {{1, 0.5}, {1440 - 20 + 6, std::round(438.5 - 168.5)}},
        {{0.25, 0.25}, {360, std::round(877 * 0.25)}},
    };
    for (const Case &c : cases) {
        auto model = note(c.location, 0, theme);
        EXPECT_EQ(model->headerOriginWhenCollapsed(), c.folded) << c.location.x << "," << c.location.y;
    }
}

TEST(DataModelGeometry, AnchorNoneHasNoUnfoldedPlace)
{
    auto model = note({0.25, 0.5});
    EXPECT_EQ(model->anchor(), KTAnchorNone);
    EXPECT_EQ(model->headerOriginWhenCollapsed(), Point(360, std::round(438.5)));
    // This location raises the adjusted flag when the unfolded place is asked for. The same
    // question after the move away from the edge has to lower it again, or the model would report
    // an adjustment for a place that does not exist.
    auto adjusted = note({0.001, 0});
    (void)adjusted->expandedHeaderOrigin();
    adjusted->setLocation({0.25, 0.5});
    EXPECT_EQ(adjusted->expandedHeaderOrigin(), Point(0, 0));
    EXPECT_FALSE(adjusted->expandedHeaderOriginAdjusted());
}

// A detached note is stored by its header position and drawn from its header origin, so going from
// one to the other and back must not make it wander.
TEST(DataModelGeometry, FloatingOriginAndHeaderPositionUndoEachOther)
{
    const FixedTheme theme({40, 20}, {3, 4, 5, 6});
    for (const Point location : {Point{0.5, 0}, Point{0.5, 1}, Point{0, 0.5}, Point{1, 0.5}}) {
        auto model = note(location, 0, theme);
        // Fractions are used on purpose: the origin may be rounded to whole points, which is why
        // the way back is allowed to be off by half a point.
        model->setHeaderPosition({400.25, 300.75});
        const Point back = model->headerPositionFromHeaderOrigin(model->floatingHeaderOriginFromHeaderPosition());
        EXPECT_NEAR(back.x, 400.25, 0.5) << location.x << "," << location.y;
        EXPECT_NEAR(back.y, 300.75, 0.5) << location.x << "," << location.y;
        // headerOrigin chooses between two places: the floating one while the note is detached,
        // the folded one on the edge once it is not.
        model->setDetached(true);
        EXPECT_EQ(model->headerOrigin(), model->floatingHeaderOriginFromHeaderPosition());
        model->setDetached(false);
        EXPECT_EQ(model->headerOrigin(), model->headerOriginWhenCollapsed());
    }
}

// Here y follows the header position while x is held inside the screen: 5 is raised to 10, and
// 5000 is lowered to 1440 - 250 - 10 = 1180.
TEST(DataModelGeometry, ShrinkingOriginKeepsTheMarginAlongTheEdge)
{
    auto model = note({0.5, 0});
    model->setHeaderPosition({5, 500});
    // Tab 40 x 20 on the bottom edge: y = 500 - 10, x kept 10 points inside the frame.
    EXPECT_EQ(model->expandedHeaderOriginForShrinking(), Point(10, 490));
    model->setHeaderPosition({5000, 500});
    EXPECT_EQ(model->expandedHeaderOriginForShrinking(), Point(1440 - 250 - 10, 490));
}

// The note's own edge gets 70 points, the opposite side 30 and the two sides along it 20. A note
// on no edge gets the same insets as one on the right.
TEST(DataModelGeometry, AnimationWindowInsets)
{
    const struct {
        Point location;
        EdgeInsets insets;
    } cases[] = {
        {{0.5, 1}, {70, 20, 30, 20}},
        {{0.5, 0}, {30, 20, 70, 20}},
        {{0, 0.5}, {20, 70, 20, 30}},
        {{1, 0.5}, {20, 30, 20, 70}},
        {{0.5, 0.5}, {20, 30, 20, 70}},
    };
    // Tab 30 thick on every edge, so that it differs from the 20-point sides.
    const FixedTheme theme({40, 30});
    for (const auto &c : cases) {
        auto model = note(c.location, 0, theme);
        EXPECT_EQ(model->windowContentInsetForAnimationWindow(), c.insets) << c.location.x << "," << c.location.y;
    }
}

TEST(DataModelCopy, KeepsGeometryTextThemeAndTypeOnly)
{
    // Everything is set to something other than its default before the copy, so that a field
    // wrongly carried over, or wrongly left behind, can be seen.
    const FixedTheme theme({40, 20}, {0, 0, 0, 0}, QStringLiteral("CHAR1"));
    auto model = note({0.3, 0}, 1, theme);
    model->setDetached(true);
    model->setExpanded(true);
    model->setVertical(true);
    model->setDirty(true);
    model->setHeaderPosition({12, 34});
    model->setAttributedString(platform::AttributedString(QStringLiteral("text")));
    model->setFileType(FolderDocumentType);
    model->setBookmarkData("data");
    model->setSortKey(QStringLiteral("name"));
    model->setAscending(true);
    model->setFolderStackType(1);

    const std::unique_ptr<DataModel> copy = model->copy();
    EXPECT_EQ(copy->windowSize(), Size(250, 337));
    EXPECT_TRUE(copy->isDetached());
    EXPECT_TRUE(copy->isExpanded());
    EXPECT_EQ(copy->headerPosition(), Point(12, 34));
    EXPECT_EQ(copy->location(), Point(0.3, 0));
    EXPECT_EQ(copy->screenIndex(), 1u);
    EXPECT_EQ(copy->attributedString()->string(), QStringLiteral("text"));
    EXPECT_EQ(copy->fileType(), FolderDocumentType);
    // From here on the values must be those of a new model. The copy is clean and has no bookmark,
    // although its file type is still that of a folder.
    EXPECT_FALSE(copy->isVertical());
    EXPECT_FALSE(copy->isDirty());
    EXPECT_TRUE(copy->bookmarkData().isEmpty());
    EXPECT_TRUE(copy->sortKey().isNull());
    EXPECT_FALSE(copy->isAscending());
    EXPECT_EQ(copy->folderStackType(), 0);

    // The theme is the copy's own.
    ASSERT_NE(copy->theme(), nullptr);
    EXPECT_NE(copy->theme(), model->theme());
    // Changes the copy's theme to show that the two models do not share it: different pointers
    // alone would not rule out shared contents.
    copy->theme()->setTitle(QStringLiteral("changed"));
    EXPECT_NE(model->theme()->title(), QStringLiteral("changed"));
    EXPECT_EQ(copy->theme()->identifier(), QStringLiteral("CHAR1"));
}

// Setting a folder option on one model also writes it to the defaults, where it outlives that
// model.
TEST(DataModelDefaults, FolderSettingsAreMirroredIntoTheDefaults)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    DataModel model;
    model.setSortKey(QStringLiteral("modDate"));
    model.setAscending(true);
    model.setFolderStackType(1);
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("KTSortKey")), QStringLiteral("modDate"));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("KTSortInAscending")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("KTFolderStackType")), 1);
    // A null key removes the entry instead of storing an empty text, so a later reader can tell
    // that no order was chosen.
    model.setSortKey(QString());
    EXPECT_FALSE(defaults.contains(QStringLiteral("KTSortKey")));
}

// Gives each test a folder of its own below the test's home. It is removed with the fixture, so
// tests can use the same folder names without meeting.
class DataModelFolder : public ::testing::Test
{
protected:
    QTemporaryDir m_dir{skptest::homePath() + QStringLiteral("/folders-XXXXXX")};
};

TEST_F(DataModelFolder, BookmarkResolvesToTheFolderUntilItIsGone)
{
    const QString folder = m_dir.path() + QStringLiteral("/Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    DataModel model;
    model.setFolderURL(QUrl::fromLocalFile(folder));
    ASSERT_FALSE(model.bookmarkData().isEmpty());
    // Both paths are made canonical, because the temporary folder may be reached through a link
    // while the bookmark answers with the real path.
    EXPECT_EQ(QFileInfo(model.folderURL().toLocalFile()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());

    FixedTheme theme;
    model.setTheme(&theme);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        // Every lookup tries again, but a folder that stays gone is logged once, not at each lookup;
        // once it is back and gone again, it is logged again.
        skptest::LogCapture log;
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(model.folderURL().isEmpty());
        // A new folder at the old place is accepted by the bookmark. It also ends the first
        // absence, so that the next failure counts as news.
        ASSERT_TRUE(QDir().mkpath(folder));
        EXPECT_FALSE(model.folderURL().isEmpty()) << "found again where it was";
        ASSERT_TRUE(QDir(folder).removeRecursively());
        EXPECT_TRUE(model.folderURL().isEmpty());
        // Six lookups fail, but only two lines of each kind are logged: one for the five of the
        // first absence and one for the second.
        EXPECT_EQ(log.messages().filter(QStringLiteral("still nill")).size(), 2) << qPrintable(log.messages().join(u'\n'));
        EXPECT_EQ(log.messages().filter(QStringLiteral("failed to resolve")).size(), 2);
    }
    model.updateThemeUserInfo();
    const QVariantMap info = model.theme()->userInfo();
    // A missing folder still gets an icon. The key for the label colours is left out altogether,
    // not set to an empty list.
    EXPECT_EQ(info.keys(), QStringList{QStringLiteral("icon")});
}

TEST_F(DataModelFolder, ABookmarkFoundMovedIsRenewedOnceAndOnlyAFolderItemTurnsDirty)
{
    const QString folder = m_dir.path() + QStringLiteral("/Projects");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Both types go through the same steps, and only the dirty flag at the end may differ.
    for (const QString &type : {FolderDocumentType, QStringLiteral("RTF")}) {
        SCOPED_TRACE(type.toStdString());
        DataModel model;
        model.setFileType(type);
        model.setFolderURL(QUrl::fromLocalFile(folder));
        // Shows that a new bookmark is not stale, so the staleness found below comes from the
        // replacement alone.
        ASSERT_FALSE(platform::Bookmark::resolve(model.bookmarkData())->stale);
        // Replaced at its place, as a sync or a save by renaming does: found there, but stale.
        ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".old")));
        ASSERT_TRUE(QDir().mkpath(folder));
        skptest::LogCapture log;
        // The place counts for more than the folder that moved: the answer is Projects, not
        // Projects.old. The first lookup renews the bookmark, so the next two find nothing stale
        // and log nothing.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(model.folderURL().toLocalFile(), QFileInfo(folder).canonicalFilePath());
        EXPECT_EQ(log.messages().filter(QStringLiteral("stale")).size(), 1) << qPrintable(log.messages().join(u'\n'));
        const std::optional<platform::ResolvedBookmark> renewed = platform::Bookmark::resolve(model.bookmarkData());
        ASSERT_TRUE(renewed);
        EXPECT_FALSE(renewed->stale);
        EXPECT_EQ(model.isDirty(), type == FolderDocumentType) << "only a folder item stores its bookmark";
        // The next round renames to the same name, which would fail if this folder were still
        // there.
        ASSERT_TRUE(QDir(folder + QStringLiteral(".old")).removeRecursively());
    }
}

// Data that cannot be read as a bookmark gives an empty URL and no crash. Setting a folder that
// does not exist clears the old data, so the model does not keep a bookmark for something else.
TEST_F(DataModelFolder, BadBookmarkDataGivesNoURL)
{
    DataModel model;
    model.setBookmarkData(QByteArray("not a bookmark at all"));
    EXPECT_TRUE(model.folderURL().isEmpty());
    model.setFolderURL(QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/missing")));
    EXPECT_TRUE(model.bookmarkData().isEmpty());
}

TEST_F(DataModelFolder, TagColoursAreDistinctInFirstSeenOrder)
{
    const QString folder = m_dir.path() + QStringLiteral("/Tagged");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The tags are kept in extended attributes, so on a file system without them there is nothing
    // to test.
    if (!platform::xattrsSupported(folder))
        GTEST_SKIP() << "no user xattrs on this file system";
    // Without a tag list every named tag has colour 0; the label number adds its own colour.
    const QUrl url = QUrl::fromLocalFile(folder);
    ASSERT_TRUE(Xattr::sharedXattr().setTags({XattrTag(QStringLiteral("Work"), 0), XattrTag(QStringLiteral("Home"), 0)}, url));
    // The label is written next to the tags and not instead of them, so the colours come from two
    // sources.
    ASSERT_TRUE(platform::setLabelNumber(folder, 6));

    DataModel model;
    FixedTheme theme;
    model.setTheme(&theme);
    model.setFolderURL(url);
    model.updateThemeUserInfo();
    const QVariantMap info = model.theme()->userInfo();
    // Work and Home both have colour 0, which is listed once; the label's 6 follows. The order is
    // that in which the colours are met, not a sorted one.
    EXPECT_EQ(info.value(QStringLiteral("labelColors")).toList(), (QVariantList{qint64(0), qint64(6)}));
    EXPECT_FALSE(info.value(QStringLiteral("icon")).value<QImage>().isNull());

    // An untagged folder has an icon and no colours.
    const QString plain = m_dir.path() + QStringLiteral("/Plain");
    ASSERT_TRUE(QDir().mkpath(plain));
    // The same model goes on to the next folder, so this also shows that the colours of the first
    // one are taken out of the theme again.
    model.setFolderURL(QUrl::fromLocalFile(plain));
    model.updateThemeUserInfo();
    EXPECT_FALSE(model.theme()->userInfo().contains(QStringLiteral("labelColors")));
}

} // namespace
