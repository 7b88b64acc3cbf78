// SPDX-License-Identifier: GPL-3.0-or-later
// The folder grid: its geometry, the highlight, the keyboard and type-select, and clicks that
// open, reveal or descend.
#include "tests/folderpopup/views/folderfixture.h"

#include "folderpopup/views/skphighlightview.h"
#include "platform/base/workspace.h"
#include "platform/data/userdefaults.h"

#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointingDevice>

namespace {

// Exercises the grid through synthetic events and checks three results: the highlighted index, the
// calls the scripted level recorded, and what reached the replaced desktop hooks. Most tests add
// files, show the grid, send input, then take the recorded calls, which also empties the record
// for the next step. Several run a table of cases on one grid or rebuild it for each case. Static
// hooks and stored settings are shared by the whole process, so tests set them before use and
// clear the desktop hooks that capture their local variables.
class FolderGridKeysTest : public FolderGridTest
{
protected:
    /// `count` plain files, shown in a grid 4 cells wide (or a list).
    void showFiles(int count, bool listMode = false)
    {
        for (int i = 0; i < count; ++i)
            addEntry(addFile(QStringLiteral("file%1.txt").arg(i)));
        // 260 points hold four 60-point cells with 20 left over, too little for a fifth.
        show(4 * 60 + 20, 200, listMode);
    }
};

TEST_F(FolderGridTest, AnEmptyLevelHasNoColumnsAndNoEntryAnywhere)
{
    show();
    EXPECT_EQ(grid->numberOfItems(), 0);
    // An empty grid reports zero columns, not one, so code that divides by the column count must
    // handle this case.
    EXPECT_EQ(grid->numberOfColums(), 0);
    EXPECT_EQ(grid->indexOfItemAtPoint({10, 10}), SKPCollectionView::NotFound);
    EXPECT_EQ(grid->itemAtIndex(0), nullptr);
    for (const int k : {Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Return, Qt::Key_Space})
        key(k);
    EXPECT_EQ(grid->highlightedIndex(), SKPCollectionView::NotFound) << "nothing to highlight";
    EXPECT_TRUE(level.take().isEmpty());
}

TEST_F(FolderGridTest, ColumnsCountOnlyEntriesTheLayoutKnows)
{
    for (int i = 0; i < 3; ++i)
        addEntry(addFile(QStringLiteral("f%1").arg(i)));
    // There is room for four cells, but with three entries the count is 3: it never exceeds the
    // entries laid out.
    show(4 * 60 + 10);
    EXPECT_EQ(grid->numberOfColums(), 3);
    // The level lists two more files before the grid reloads: their frames are not known yet.
    addEntry(addFile(QStringLiteral("f3")));
    addEntry(addFile(QStringLiteral("f4")));
    EXPECT_EQ(grid->numberOfColums(), 3);
    // The entry comes straight from the level, so it is found before a reload, while the column
    // count relies on frames that only reloadData() renews.
    EXPECT_EQ(grid->itemAtIndex(4)->name, QStringLiteral("f4"));
    EXPECT_EQ(grid->itemAtIndex(5), nullptr);
    EXPECT_EQ(grid->itemAtIndex(-1), nullptr);
    grid->reloadData();
    EXPECT_EQ(grid->numberOfColums(), 4);
}

TEST_F(FolderGridTest, AListModeFrameChangeSizesTheRowsAndDropsTheHighlight)
{
    addEntry(addFile(QStringLiteral("a")));
    addEntry(addFile(QStringLiteral("b")));
    show(200, 200, true);
    // The highlight is placed on the second row so that the resize has something to drop.
    grid->showHighlightFrame(grid->frameForItemAtIndex(1), false);
    scrollView->resize(300, 200);
    EXPECT_EQ(grid->cellSize(), QSizeF(grid->width(), 21));
    // Row 1 starts one row height down, at 1 x 21.
    EXPECT_EQ(grid->frameForItemAtIndex(1), QRectF(0, 21, grid->width(), 21));
    EXPECT_EQ(grid->highlightView(), nullptr);
    EXPECT_EQ(grid->highlightedIndex(), SKPCollectionView::NotFound);
}

TEST_F(FolderGridTest, TheFullFrameMarksTheVisiblePartAndTheMarkLiesBehindTheCells)
{
    for (int i = 0; i < 30; ++i)
        addEntry(addFile(QStringLiteral("f%1").arg(i)));
    // Thirty 60-point cells in at most four columns need at least eight rows, 480 points, so a
    // view 130 high can scroll to 60.
    show(250, 130);
    scrollView->verticalScrollBar()->setValue(60);
    grid->showHighlightFullFrame();
    ASSERT_NE(grid->highlightView(), nullptr);
    EXPECT_TRUE(grid->highlightView()->fullscreenMode());
    // The mark is a child of the scrolled grid, so its top equals the scroll offset: 60 rather
    // than 0.
    EXPECT_EQ(grid->highlightView()->geometry(), QRect(0, 60, grid->width(), scrollView->viewport()->height()));

    // Raised to the top first, so the check cannot pass merely because the mark was already
    // lowest. Qt keeps sibling widgets in stacking order in the child list.
    grid->highlightView()->raise();
    grid->sendHighlightFrameToBack();
    EXPECT_EQ(grid->children().first(), grid->highlightView()) << "first child is the lowest";

    // A 4-point frame 3 points inside the edges.
    SKPHighlightView &mark = *grid->highlightView();
    // Full opacity makes pixels on the line read exactly 255 and the untouched ones 0.
    mark.setAlphaValue(1.0);
    QImage image(mark.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    mark.draw(painter);
    painter.end();
    const int midY = image.height() / 2;
    // The 4-point line is centred on the edge 3 points in: it covers points 1 to 5.
    EXPECT_EQ(qAlpha(image.pixel(0, midY)), 0);
    EXPECT_EQ(qAlpha(image.pixel(3, midY)), 255);
    EXPECT_EQ(qAlpha(image.pixel(6, midY)), 0);
    // The bottom line covers the rows from height - 5 to height - 2, so this is its innermost row.
    EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() - 5)), 255);
}

TEST_F(FolderGridTest, ALevelThatRefusesDropsShowsNoFullFrame)
{
    addEntry(addFile(QStringLiteral("a")));
    // Set before show(), though it matters when the full frame is requested: the grid then makes
    // no highlight view at all.
    level.acceptsDrops = false;
    show();
    grid->showHighlightFullFrame();
    EXPECT_EQ(grid->highlightView(), nullptr);
}

TEST_F(FolderGridKeysTest, ArrowsMoveTheHighlightAndStopAtTheEnds)
{
    showFiles(10); // 4 columns: rows 0-3, 4-7, 8-9
    ASSERT_EQ(grid->numberOfColums(), 4);
    struct Step {
        int key;
        Qt::KeyboardModifiers mods;
        qsizetype expected;
    };
    // Each step starts where the one before ended, so the order of the rows matters. Down goes
    // from 2 to 6 and then stays, as 10 is past the last index 9; Up goes from 5 to 1 and then
    // stays, as no row lies above.
    const Step steps[] = {
        {Qt::Key_Down, {}, 0},  // nothing highlighted: the first entry
        {Qt::Key_Right, {}, 1}, {Qt::Key_Tab, {}, 2},   {Qt::Key_Down, {}, 6},  {Qt::Key_Down, {}, 6},
        {Qt::Key_Left, {}, 5},  {Qt::Key_Up, {}, 1},    {Qt::Key_Up, {}, 1},    {Qt::Key_Backtab, Qt::ShiftModifier, 0},
        {Qt::Key_Left, {}, 0},
    };
    for (const Step &s : steps) {
        key(s.key, s.mods);
        EXPECT_EQ(grid->highlightedIndex(), s.expected) << "key " << s.key;
    }
    // With no highlight, Up enters from the end and Down from the start.
    grid->hideHighlightFrame();
    key(Qt::Key_Up);
    EXPECT_EQ(grid->highlightedIndex(), 9) << "after hiding, Up starts at the last entry";
    EXPECT_EQ(grid->highlightView()->geometry(), grid->frameForItemAtIndex(9).toRect());
}

TEST_F(FolderGridKeysTest, TheKeyTableOpensRevealsAndGoesBack)
{
    struct Case {
        bool listMode;
        bool highlighted;
        int key;
        Qt::KeyboardModifiers mods;
        QStringList calls;
    };
    // The calls are compared exactly, so an empty list means the key must do nothing. Left in a
    // list and Ctrl+Up in a grid go back even without a highlight, whereas opening needs one.
    const Case cases[] = {
        {true, true, Qt::Key_Right, {}, {"openFile file1.txt"}},
        {true, true, Qt::Key_Tab, {}, {"openFile file1.txt"}},
        {true, true, Qt::Key_Left, {}, {"close 1"}},
        {true, false, Qt::Key_Left, {}, {"close 1"}},
        {false, true, Qt::Key_Return, {}, {"openFile file1.txt"}},
        {false, false, Qt::Key_Return, {}, {}},
        {false, true, Qt::Key_Down, Qt::ControlModifier, {"openFile file1.txt"}},
        {false, true, Qt::Key_O, Qt::ControlModifier, {"openFile file1.txt"}},
        {false, false, Qt::Key_Up, Qt::ControlModifier, {"close 1"}},
        {false, true, Qt::Key_W, Qt::ControlModifier, {}},
        {false, true, Qt::Key_R, Qt::ControlModifier, {}}, // not a link: nothing
    };
    for (const Case &c : cases) {
        // Every case begins with fresh entries and a new grid, so neither highlight nor mode
        // carries over.
        level.entries.clear();
        scrollView.reset();
        showFiles(3, c.listMode);
        if (c.highlighted) {
            key(Qt::Key_Down);
            // The first Down picks entry 0 and this key moves on to 1. A list needs Down, because
            // Right would open the entry there; the grid needs Right, because its three entries
            // form a single row.
            key(c.listMode ? Qt::Key_Down : Qt::Key_Right);
            ASSERT_EQ(grid->highlightedIndex(), 1);
        }
        // Throws away whatever the set-up keys caused, so only the key under test is compared.
        level.take();
        key(c.key, c.mods);
        EXPECT_EQ(level.take(), c.calls) << (c.listMode ? "list" : "grid") << " key " << c.key;
    }
}

TEST_F(FolderGridKeysTest, EveryKeyFirstAsksTheLevelToCheckItsEntries)
{
    showFiles(2);
    level.calls.clear();
    key(Qt::Key_A, {}, QStringLiteral("a"));
    // value(0) yields an empty string when nothing was recorded, so a missing call fails the
    // comparison instead of crashing.
    EXPECT_EQ(level.calls.value(0), QStringLiteral("check"));
}

TEST_F(FolderGridKeysTest, AHighlightWhoseEntryWentStartsAgain)
{
    showFiles(5);
    key(Qt::Key_Up);
    ASSERT_EQ(grid->highlightedIndex(), 4);
    level.entries.resize(2); // the level lost entries under the highlight
    grid->reloadData();
    key(Qt::Key_Return);
    EXPECT_TRUE(level.take().isEmpty()) << "the stale index opens nothing";
    // Up lands on 1, the last of the two entries left, just as it would with no highlight.
    key(Qt::Key_Up);
    EXPECT_EQ(grid->highlightedIndex(), 1);
}

TEST_F(FolderGridKeysTest, TypeSelectFindsTheFirstNameWithTheTypedPrefix)
{
    for (const char *name : {"apple", "Document", "dog", "zebra"})
        addEntry(addFile(QString::fromLatin1(name)));
    show(260);
    // Matching ignores case and takes the first hit in the level's order, so "d" finds Document
    // before dog.
    key(Qt::Key_D, {}, QStringLiteral("d"));
    EXPECT_EQ(grid->highlightedIndex(), 1);
    // The one-second limit runs from key to key: two gaps of half a second keep "d", "o" and "g"
    // in one prefix.
    clock.advance(0.5);
    key(Qt::Key_O, {}, QStringLiteral("o"));
    clock.advance(0.5);
    key(Qt::Key_G, {}, QStringLiteral("g"));
    EXPECT_EQ(grid->highlightedIndex(), 2) << "\"dog\" within a second per key";
    // Without the pause the prefix would become "dogz", which matches nothing.
    clock.advance(1.1);
    key(Qt::Key_Z, {}, QStringLiteral("z"));
    EXPECT_EQ(grid->highlightedIndex(), 3) << "a pause starts a new prefix";
    clock.advance(1.1);
    key(Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"));
    EXPECT_EQ(grid->highlightedIndex(), 0) << "capitals find lower-case names";
    clock.advance(1.1);
    key(Qt::Key_Q, {}, QStringLiteral("q"));
    EXPECT_EQ(grid->highlightedIndex(), 0) << "no match leaves the highlight";
}

TEST_F(FolderGridTest, AClickOpensTheEntryUnderTheReleaseAndNothingOnEmptySpace)
{
    addEntry(addFile(QStringLiteral("one.txt")));
    addEntry(addFile(QStringLiteral("two.txt")));
    show();
    press(centre(0));
    ASSERT_TRUE(grid->cellAtIndex(0)->isHighlighted()) << "pressed look";
    // The release decides: pressing entry 0 and letting go over entry 1 opens entry 1, and the
    // pressed look leaves entry 0.
    release(centre(1));
    EXPECT_FALSE(grid->cellAtIndex(0)->isHighlighted());
    EXPECT_EQ(level.take(), QStringList{"openFile two.txt"});
    // The level receives the very entry it served and the frame of that cell, not merely a path.
    EXPECT_EQ(level.lastInfo.dictionary, level.entries.at(1));
    EXPECT_EQ(level.lastInfo.itemFrameValue, grid->frameForItemAtIndex(1));
    // Right of the second cell, which ends at 120, and below the only row, which ends at 60.
    click({200, 150});
    EXPECT_TRUE(level.take().isEmpty());

    // A wobble of two points is still a click.
    press(centre(0));
    drag(centre(0) + QPointF(2, 0));
    release(centre(0) + QPointF(2, 0));
    EXPECT_EQ(level.take(), QStringList{"openFile one.txt"});
}

TEST_F(FolderGridTest, OpeningChoosesBetweenFileAndLevel)
{
    const QString folder = addFolder(QStringLiteral("Folder"));
    const QString package = addFolder(QStringLiteral("Tool.app"));
    const QString search = addFile(QStringLiteral("Recent.savedSearch"));
    const QString file = addFile(QStringLiteral("file.txt"));
    QFile::link(folder, path(QStringLiteral("folder link")));
    QFile::link(file, path(QStringLiteral("file link")));
    QFile::link(path(QStringLiteral("nowhere")), path(QStringLiteral("broken link")));
    struct Case {
        QString name;
        bool aliasInFinder;
        QString expected;
    };
    // Being a folder on disk does not decide it: Tool.app is a directory but opens as a file, and
    // the saved search is a file but opens as a level. A link to a folder opens its target as a
    // level unless the setting is on; a link to a file keeps its own path.
    const Case cases[] = {
        {QStringLiteral("Folder"), false, QStringLiteral("openFolder Folder")},
        {QStringLiteral("Tool.app"), false, QStringLiteral("openFile Tool.app")},
        {QStringLiteral("Recent.savedSearch"), false, QStringLiteral("openFolder Recent.savedSearch")},
        {QStringLiteral("file.txt"), false, QStringLiteral("openFile file.txt")},
        {QStringLiteral("folder link"), false, QStringLiteral("openFolder Folder")},
        {QStringLiteral("folder link"), true, QStringLiteral("openFile folder link")},
        {QStringLiteral("file link"), false, QStringLiteral("openFile file link")},
    };
    show();
    for (const Case &c : cases) {
        // Written for every case, including the false ones, so no case depends on the setting left
        // by the one before.
        platform::UserDefaults::standard().setBool(c.aliasInFinder, QStringLiteral("KTOpenFolderAliasInFinder"));
        // The entry goes straight to openEntry and is never listed in the level, so neither layout
        // nor clicks are involved.
        grid->openEntry(std::make_shared<SKPItemEntry>(SKPItemEntry{QUrl::fromLocalFile(path(c.name)), c.name}), {}, {});
        EXPECT_EQ(level.take(), QStringList{c.expected}) << c.name.toStdString() << " " << c.aliasInFinder;
    }
    // A null entry is accepted and ignored.
    grid->openEntry(nullptr, {}, {});
    EXPECT_TRUE(level.take().isEmpty());
}

TEST_F(FolderGridTest, RevealPathsGoToTheFileManager)
{
    QStringList shown;
    QStringList opened;
    // The replaced calls write to local lists and report success, so nothing on the desktop is
    // really opened. They must be removed before the lists go out of scope.
    platform::Workspace::setRevealCallForTesting([&](const QStringList &urls) {
        shown << urls;
        return true;
    });
    platform::Workspace::setLauncherForTesting([&](const QString &, const QStringList &arguments) {
        opened << arguments;
        return true;
    });
    platform::Workspace::setOpenerForTesting(QStringLiteral("/bin/true"));
    const QString file = addFile(QStringLiteral("file.txt"));
    addEntry(file);
    // Its address only marks the entry; the click opens the level's folderPath(), here the
    // temporary folder.
    auto reveal = addEntry(QStringLiteral("Reveal in Finder"), RevealInFinder::revealInFinder());
    show();
    click(centre(0), Qt::ControlModifier);
    EXPECT_EQ(shown, QStringList{QUrl::fromLocalFile(file).toString()});
    click(centre(1));
    EXPECT_EQ(opened, QStringList{QUrl::fromLocalFile(dir.path()).toString()}) << "the reveal entry opens the level's folder";
    EXPECT_TRUE(level.take().isEmpty());
    platform::Workspace::setRevealCallForTesting({});
    platform::Workspace::setLauncherForTesting({});
    platform::Workspace::setOpenerForTesting({});
}

TEST_F(FolderGridTest, ASuperClickIsAContextClick)
{
    addEntry(addFile(QStringLiteral("file.txt")));
    int menus = 0;
    SKPCollectionView::setMenuPresenterForTesting([&](QMenu &, const QPoint &) { ++menus; });
    show();
    // Set in the hook's member as well as in the event, so the grid sees the key whichever of the
    // two it reads.
    modifiers = Qt::MetaModifier;
    click(centre(0), Qt::MetaModifier);
    modifiers = {};
    // One menu for the whole click, though the grid receives both a press and a release.
    EXPECT_EQ(menus, 1);
    EXPECT_TRUE(level.take().isEmpty()) << "no open";
}

TEST_F(FolderGridTest, ListRowsFollowThePointerWithTheHighlight)
{
    addEntry(addFile(QStringLiteral("a")));
    addEntry(addFile(QStringLiteral("b")));
    show(200, 200, true);
    // No button is held, so this is plain pointer movement and not a drag.
    QMouseEvent move(QEvent::MouseMove, centre(1), grid->mapToGlobal(centre(1)), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(grid, &move);
    EXPECT_EQ(grid->highlightedIndex(), 1);
    EXPECT_FALSE(grid->cellAtIndex(1)->isHovering()) << "the base's hover mark is not used";
}

} // namespace

namespace {

TEST_F(FolderGridTest, CommandKeysShowPropertiesAndTheLinksTarget)
{
    QStringList properties;
    QStringList revealed;
    platform::Workspace::setPropertiesCallForTesting([&](const QStringList &urls) {
        properties << urls;
        return true;
    });
    platform::Workspace::setRevealCallForTesting([&](const QStringList &urls) {
        revealed << urls;
        return true;
    });
    const QString target = addFile(QStringLiteral("target.txt"));
    QFile::link(target, path(QStringLiteral("link")));
    addEntry(path(QStringLiteral("link")));
    show();
    // With nothing highlighted, Right picks the first entry, which the two commands below act on.
    key(Qt::Key_Right);
    key(Qt::Key_I, Qt::ControlModifier);
    // Properties are shown for the link itself, while the reveal below follows it to its target.
    EXPECT_EQ(properties, QStringList{QUrl::fromLocalFile(path(QStringLiteral("link"))).toString()});
    key(Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(revealed, QStringList{QUrl::fromLocalFile(target).toString()}) << "the link's target, selected";
    platform::Workspace::setPropertiesCallForTesting({});
    platform::Workspace::setRevealCallForTesting({});
}

TEST_F(FolderGridTest, APinchScalesTheIconSizeInItsRange)
{
    addEntry(addFile(QStringLiteral("a")));
    show();
    struct Case {
        qint64 stored;
        double magnification;
        bool listMode;
        qint64 expected;
    };
    // The stored size is multiplied by 1 + magnification and kept within 60 to 256: 100 x 1.5 =
    // 150, 100 x 0.4 = 40 becomes 60, and 200 x 1.5 = 300 becomes 256. In list mode the size stays
    // as it was.
    const Case cases[] = {
        {100, 0.5, false, 150}, {100, -0.6, false, 60}, {200, 0.5, false, 256}, {100, 0.5, true, 100},
    };
    for (const Case &c : cases) {
        platform::UserDefaults::standard().setInteger(c.stored, QStringLiteral("SKPIconSize"));
        grid->setListMode(c.listMode);
        // Shown again for each case, because the pinch before it removed the highlight and the
        // last check needs one to hide.
        grid->showHighlightFrame(grid->frameForItemAtIndex(0), false);
        QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(5, 5),
                                  QPointF(5, 5), grid->mapToGlobal(QPointF(5, 5)), c.magnification, QPointF());
        QCoreApplication::sendEvent(grid, &pinch);
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey(QStringLiteral("SKPIconSize")), c.expected)
            << c.stored << " x " << (1 + c.magnification);
        EXPECT_EQ(grid->highlightView(), nullptr) << "a pinch hides the highlight in both modes";
    }
}

} // namespace
