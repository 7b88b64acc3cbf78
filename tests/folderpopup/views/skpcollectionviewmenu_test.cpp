// SPDX-License-Identifier: GPL-3.0-or-later
// The folder grid's context menu by entry kind, Open With, labels, the Trash, the preview panel
// and the file-name tooltip.
#include "tests/folderpopup/views/folderfixture.h"

#include "appsupport/usertagsattribute.h"
#include "appsupport/xattr.h"
#include "core/documents/notefileactions.h"
#include "itemlabels/colorlabelmenuitemview.h"
#include "platform/base/desktopentry.h"
#include "platform/base/workspace.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "platform/files/bookmark.h"
#include "platform/files/extendedattributes.h"
#include "platform/files/filelabels.h"
#include "platform/windows/previewpanel.h"
#include "tests/fakes/testservices.h"
#include "tests/fakes/xattrtestdir.h"
#include "tests/support/test_env.h"

#include <QMenu>
#include <QSemaphore>
#include <QTest>
#include <QScrollBar>
#include <QWidgetAction>

#include <sys/stat.h>

namespace {

// Separators become "-", so that a comparison covers the grouping as well as the order of the
// entries.
QStringList titles(const QMenu &menu)
{
    QStringList list;
    for (const QAction *action : menu.actions())
        list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

TEST_F(FolderGridTest, TheContextMenuOfAFile)
{
    addEntry(addFile(QStringLiteral("file.txt")));
    show();
    // The caller owns the menu. Creating it also makes the grid remember the entry, which is
    // checked at the end of this test.
    const std::unique_ptr<QMenu> menu = grid->createContextMenu(level.entries.at(0));
    EXPECT_EQ(menu->title(), QStringLiteral("Contextual Menu"));
    EXPECT_EQ(titles(*menu), (QStringList{"Open", "Open With", "-", "Move to Trash", "-", "Properties", "Show in Folder",
                                          "Preview", "-", "Label", "-"}));
    // Position 9 follows from the titles above, separators included: "Open" is 0, the separator
    // before the label is 8. Adding an entry to the menu shifts it.
    auto *label = qobject_cast<QWidgetAction *>(menu->actions().at(9));
    ASSERT_NE(label, nullptr);
    auto *picker = qobject_cast<ColorLabelMenuItemView *>(label->defaultWidget());
    ASSERT_NE(picker, nullptr);
    // The picker is 55 points high here and 45 in the tag test below, where the "Tags:" entry
    // replaces its own header.
    EXPECT_EQ(picker->size(), QSize(190, 55)) << "no tag list here: the label picker with its help button";
    EXPECT_TRUE(picker->showMavericksTagHelp());
    // The label calls receive a picker and a position but no file, so the grid has to know from
    // here which file they mean.
    EXPECT_EQ(grid->fileEntryForContextualMenu(), level.entries.at(0));
}

TEST_F(FolderGridTest, ARightClickHighlightsTheEntryAndTheRevealEntryShowsNoMenu)
{
    addEntry(addFile(QStringLiteral("file.txt")));
    addEntry(QStringLiteral("Reveal in Finder"), RevealInFinder::revealInFinder());
    QStringList shown;
    // Showing a real menu would block until someone closed it. Each call adds one string, the
    // menu's first title, so the size of the list counts the menus shown.
    SKPCollectionView::setMenuPresenterForTesting([&](QMenu &menu, const QPoint &) { shown << titles(menu).value(0); });
    show();
    QContextMenuEvent onFile(QContextMenuEvent::Mouse, centre(0).toPoint(), grid->mapToGlobal(centre(0).toPoint()));
    QCoreApplication::sendEvent(grid, &onFile);
    EXPECT_EQ(shown, QStringList{"Open"});
    EXPECT_EQ(grid->highlightedIndex(), 0);
    QContextMenuEvent onReveal(QContextMenuEvent::Mouse, centre(1).toPoint(), grid->mapToGlobal(centre(1).toPoint()));
    QCoreApplication::sendEvent(grid, &onReveal);
    EXPECT_EQ(shown.size(), 1) << "no menu for the reveal entry";
    EXPECT_EQ(grid->highlightedIndex(), 1);
    ASSERT_NE(grid->highlightView(), nullptr);
    // The highlight is on the single cell; the full-frame mode belongs to drops into the level's
    // own folder.
    EXPECT_FALSE(grid->highlightView()->fullscreenMode());
    QContextMenuEvent onNothing(QContextMenuEvent::Mouse, QPoint(230, 190), grid->mapToGlobal(QPoint(230, 190)));
    QCoreApplication::sendEvent(grid, &onNothing);
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(grid->highlightedIndex(), 1) << "a right click on empty space changes nothing";
}

TEST_F(FolderGridTest, OpenWithListsTheDefaultFirstAndEveryOtherOnce)
{
    const QString apps = skptest::dataHome() + QStringLiteral("/applications/");
    // Both applications claim text/plain, so each is a candidate for the file. The %f in Exec is
    // where the file's path goes when one is started.
    const auto entry = [&](const char *id, const char *name) {
        skptest::writeFile(apps + QString::fromLatin1(id),
                           QByteArray("[Desktop Entry]\nType=Application\nName=") + name +
                               "\nExec=/bin/true %f\nMimeType=text/plain;\n");
    };
    entry("viewer.desktop", "Viewer 2.0");
    entry("editor.desktop", "Editor");
    // Names the default. Without it nothing here would put Editor before Viewer, and no title
    // would be sure to carry "(Default)".
    skptest::writeFile(skptest::configHome() + QStringLiteral("/mimeapps.list"),
                       "[Default Applications]\ntext/plain=editor.desktop\n");
    const QString file = addFile(QStringLiteral("notes.txt"));
    QMenu menu;
    SKPCollectionView::fillOpenWithMenu(menu, file);
    // The desktop's own applications for text may follow.
    const QStringList listed = titles(menu);
    EXPECT_EQ(listed.mid(0, 3), (QStringList{"Editor (Default)", "-", "Viewer 2.0"}));
    // Editor is both the default and one of the applications for the type. Counting both spellings
    // catches a second listing further down, where other applications may follow.
    EXPECT_EQ(listed.count(QStringLiteral("Editor (Default)")) + listed.count(QStringLiteral("Editor")), 1);
    QStringList started;
    // Records the command instead of running it; returning true reports a successful start.
    platform::DesktopEntry::setLauncherForTesting([&](const QString &program, const QStringList &arguments) {
        started << program << arguments;
        return true;
    });
    // Action 2 is Viewer: the default is 0 and the separator 1.
    menu.actions().at(2)->trigger();
    // "/bin/true %f" is split into program and arguments, with the file's path in the place of %f.
    EXPECT_EQ(started, (QStringList{"/bin/true", file}));
    // The hook is static and refers to a local list, so it must be removed before the list goes
    // out of scope.
    platform::DesktopEntry::setLauncherForTesting({});
}

TEST_F(FolderGridTest, MovingToTheTrashRescansAndDropsTheHighlight)
{
    QStringList trashed;
    QList<int> sounds;
    // Replaces the real move, so the file stays on disk and the test sees just what the grid does
    // with the answer.
    KTNoteFileActions::setTrashForTesting([&](const QString &p, QString *) {
        trashed << p;
        return true;
    });
    platform::Workspace::setSoundForTesting([&](int id) { sounds << id; });
    const QString file = addFile(QStringLiteral("file.txt"));
    addEntry(file);
    show();
    // With nothing highlighted yet, the first arrow key goes to entry 0. The shortcut below acts
    // on the highlighted entry.
    key(Qt::Key_Right);
    ASSERT_EQ(grid->highlightedIndex(), 0);
    key(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(trashed, QStringList{file});
    EXPECT_EQ(sounds, QList<int>{16});
    // The log names the folder, not the file: the folder's contents have changed, and the file's
    // old path no longer leads anywhere after a real move.
    EXPECT_EQ(level.take(), QStringList{QStringLiteral("modified %1").arg(dir.path())});
    EXPECT_EQ(grid->highlightView(), nullptr);

    KTNoteFileActions::setTrashForTesting([](const QString &, QString *error) {
        *error = QStringLiteral("no Trash");
        return false;
    });
    // Called with a path, as the first move has taken the highlight away and the shortcut would
    // have nothing to act on.
    grid->deleteFileAt(file);
    EXPECT_TRUE(level.take().isEmpty()) << "a failed move is not reported as done";
    // Still the one sound from the first move, so a failed move stays silent as well as
    // unreported.
    EXPECT_EQ(sounds.size(), 1);
    // Both hooks are static. The sound hook refers to a local list and would outlive it if it were
    // left in place.
    KTNoteFileActions::setTrashForTesting({});
    platform::Workspace::setSoundForTesting({});
}

TEST_F(FolderGridTest, TheLabelPickerWritesAndReadsTheLabelNumber)
{
    const QString file = addFile(QStringLiteral("file.txt"));
    // The label is kept in an extended attribute of the file, so on a file system without them
    // there is nothing to test.
    if (!platform::xattrsSupported(file))
        GTEST_SKIP() << "no user attributes on this file system";
    addEntry(file);
    show();
    // Needed for its side effect: it sets the entry that the label calls below act on. The picker
    // used here is a separate one and not part of this menu.
    const std::unique_ptr<QMenu> menu = grid->createContextMenu(level.entries.at(0));
    ColorLabelMenuItemView picker;
    picker.setDelegate(grid);
    // A file without a label gives no value at all, which differs from an empty list.
    EXPECT_EQ(grid->currentlySelectedLabels(picker), std::nullopt);
    // The argument is a position in the picker, not the number stored: position 1 writes 6, and
    // reading the 6 back gives position 1 again.
    grid->applyLabelToSelectedRows(picker, 1); // red, label number 6
    EXPECT_EQ(platform::labelNumber(file), 6);
    EXPECT_EQ(grid->currentlySelectedLabels(picker), (QList<int>{1}));
    grid->applyLabelToSelectedRows(picker, -1);
    grid->applyLabelToSelectedRows(picker, 8);
    EXPECT_EQ(platform::labelNumber(file), 6) << "positions outside the picker change nothing";
    // Position 0 clears the label, which then reads as 0.
    grid->applyLabelToSelectedRows(picker, 0);
    EXPECT_EQ(platform::labelNumber(file), 0);
}

TEST_F(FolderGridTest, ThePreviewOfANamedPipeShowsItsNameWithoutOpeningIt)
{
    // Opening a pipe for reading would wait for a writer: the whole program would hang.
    const QString pipe = path(QStringLiteral("pipe.png"));
    // The name ends in .png, so going by the name alone the pipe would pass for an image. What
    // kind of file it is has to be found out before anything opens it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const platform::PreviewPanel::Content content = platform::PreviewPanel::contentForPath(pipe);
    EXPECT_EQ(content.text, QStringLiteral("pipe.png"));
}

// The panel never reads on the main thread: a file whose read hangs (a stalled mount) shows its
// name at once and its contents when the read ends, or keeps its name once the time limit passed.
TEST_F(FolderGridTest, ThePreviewReadsOnAWorkerAndKeepsTheNameWhenTheReadOutlastsTheLimit)
{
    const QString slow = addFile(QStringLiteral("slow.txt"), "hello");
    // Starts without permits, so the worker waits before its read until the test releases one. The
    // 20 s limit on that wait is real time and keeps a failing test from blocking for good.
    QSemaphore go;
    platform::PreviewPanel::setBeforeReadForTesting([&go](const QString &) { (void)go.tryAcquire(1, 20000); });
    // A destructor, because a failing ASSERT returns from the middle of the test. It is declared
    // after the semaphore and so runs before it is destroyed, while the hook that refers to it is
    // still installed.
    struct Restore {
        ~Restore()
        {
            platform::PreviewPanel::setBeforeReadForTesting({});
            platform::PreviewPanel::setTimeLimitForTesting(0);
        }
    } restore;
    constexpr int kLimitMs = 3000;
    platform::PreviewPanel::setTimeLimitForTesting(kLimitMs);
    // The first round releases the read at 2.99 s, within the limit, and the second at 3.01 s,
    // past it. The limit runs on the virtual clock and the read on a real thread, so the test
    // alone decides which comes first.
    for (const bool pastTheLimit : {false, true}) {
        // In the second round the panel already shows "hello" for this path. It has to go back to
        // the name and read again instead of keeping the old contents.
        platform::PreviewPanel::preview(slow);
        EXPECT_EQ(platform::PreviewPanel::shownContent().text, QStringLiteral("slow.txt")) << "the name, while the read hangs";
        EXPECT_TRUE(platform::PreviewPanel::isReading());
        clock.advance(kLimitMs / 1000.0 - 0.01);
        EXPECT_TRUE(platform::PreviewPanel::isReading()) << "still within the limit";
        if (pastTheLimit) {
            clock.advance(0.02);
            EXPECT_FALSE(platform::PreviewPanel::isReading()) << "the limit passed";
        }
        // One permit for the one read of this round; a spare one would let the next round's read
        // through at once.
        go.release();
        // The worker's read ends in real time; its result comes through the event loop.
        ASSERT_TRUE(platform::PreviewPanel::waitForReadsForTesting());
        // The result is handed over to the main thread as an event, so without this the panel
        // would still show the name in the first round too.
        QCoreApplication::processEvents();
        EXPECT_EQ(platform::PreviewPanel::shownContent().text, pastTheLimit ? QStringLiteral("slow.txt") : QStringLiteral("hello"))
            << (pastTheLimit ? "a late read is dropped" : "the read within the limit is shown");
        // In the first round 2.99 s of the limit have passed, so a timer left over from it would
        // fire in these 3 s. It must not replace the contents or touch the second round's read.
        clock.advance(kLimitMs / 1000.0); // what the first round scheduled falls due and changes nothing
        EXPECT_FALSE(platform::PreviewPanel::isReading());
    }
}

TEST_F(FolderGridTest, ThePreviewShowsTheHighlightedEntryOrTheOneUnderThePointer)
{
    const QString text = addFile(QStringLiteral("read me.txt"), "hello");
    const QString other = addFile(QStringLiteral("other.txt"), "other");
    addEntry(text);
    addEntry(other);
    addEntry(QStringLiteral("Reveal in Finder"), RevealInFinder::revealInFinder());
    show();
    // Nothing is highlighted yet, so the pointer alone decides what the panel shows, and here it
    // finds nothing.
    cursor = grid->mapToGlobal(QPoint(230, 190)); // over no entry
    grid->displayPopover();
    EXPECT_FALSE(platform::PreviewPanel::isVisible());
    cursor = grid->mapToGlobal(centre(1).toPoint());
    grid->displayPopover();
    EXPECT_EQ(platform::PreviewPanel::currentPath(), other);
    EXPECT_EQ(platform::PreviewPanel::contentForPath(other).text, QStringLiteral("other"));

    key(Qt::Key_Space);
    EXPECT_FALSE(platform::PreviewPanel::isVisible()) << "Space closes a shown panel";
    key(Qt::Key_Right);
    key(Qt::Key_Space);
    // The pointer still rests on the second entry, yet the panel shows the first: a highlight
    // takes precedence over the pointer.
    EXPECT_EQ(platform::PreviewPanel::currentPath(), text);
    key(Qt::Key_Right); // the panel follows the highlight
    EXPECT_EQ(platform::PreviewPanel::currentPath(), other);
    key(Qt::Key_Right); // onto the reveal entry: the panel closes
    EXPECT_FALSE(platform::PreviewPanel::isVisible());
    // Asks for the panel directly while the reveal entry is highlighted. That entry stands for no
    // file, so there is nothing to preview.
    grid->showPopover(true);
    EXPECT_FALSE(platform::PreviewPanel::isVisible()) << "nor does it open for it";
}

TEST_F(FolderGridTest, TheFirstTooltipWaitsHalfASecondAndLaterOnesShowAtOnce)
{
    // The names must be too long for a cell, since it is the truncated title that the tooltip
    // completes. The assertion on titleTruncated() below guards this against a change of font or
    // cell size.
    const QString longName = QStringLiteral("A file name far too long for one grid cell.txt");
    addEntry(addFile(longName));
    addEntry(addFile(QStringLiteral("Another file name far too long for a cell.txt")));
    addEntry(addFile(QStringLiteral("short")));
    show();
    // The cells are drawn once before the truncation is read and the pointer moves, so neither
    // step depends on a paint that is still due.
    grid->repaint();
    QCoreApplication::processEvents();
    GridCollectionViewCell *cell = grid->cellAtIndex(0);
    ASSERT_TRUE(cell && cell->titleTruncated());
    QMouseEvent move(QEvent::MouseMove, centre(0), grid->mapToGlobal(centre(0)), Qt::NoButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(grid, &move);
    EXPECT_EQ(grid->tooltipTitle(), longName);
    // The window does not exist during the wait; it is created when the first tooltip appears.
    // Code that uses it has to allow for null until then.
    EXPECT_EQ(grid->tooltipWindow(), nullptr);
    clock.advance(0.5);
    ASSERT_NE(grid->tooltipWindow(), nullptr);
    EXPECT_TRUE(grid->tooltipWindow()->isVisible());
    EXPECT_EQ(grid->tooltipView()->title(), longName);
    EXPECT_EQ(grid->tooltipWindow()->width(), SKPTooltipView::widthForTitle(longName));
    const QPoint cellBottom = grid->mapToGlobal(QPoint(0, int(grid->frameForItemAtIndex(0).bottom())));
    // The tooltip's top edge lies 26 points above the cell's bottom edge, so it covers the lower
    // part of the cell, where it starts.
    EXPECT_EQ(grid->tooltipWindow()->y(), cellBottom.y() - 26);

    grid->hideTooltipWithoutAnimation();
    // Hiding keeps the window, which is why it can still be asked here and is shown again below.
    EXPECT_FALSE(grid->tooltipWindow()->isVisible());
    grid->cellPointerEntered(*grid->cellAtIndex(1));
    EXPECT_TRUE(grid->tooltipWindow()->isVisible()) << "at once the second time";
    // Setting the bar does nothing when all entries fit and it has no range. Scrolling reaches the
    // grid as a move within its parent, so the next step moves it by one point itself.
    scrollView->verticalScrollBar()->setValue(1);
    grid->move(grid->x(), grid->y() - 1); // a scroll
    EXPECT_FALSE(grid->tooltipWindow()->isVisible()) << "scrolling hides it at once";
}

TEST_F(FolderGridTest, ARightClickCancelsAWaitingTooltip)
{
    addEntry(addFile(QStringLiteral("A file name far too long for one grid cell.txt")));
    // Swallows the menu, which would otherwise block the test when the right click opens it.
    SKPCollectionView::setMenuPresenterForTesting([](QMenu &, const QPoint &) {});
    show();
    grid->repaint();
    // Sets up by hand what a pointer entering a truncated cell would, then starts the half-second
    // wait.
    grid->setTooltipTitle(QStringLiteral("long"));
    grid->setTooltipTargetFrame(grid->frameForItemAtIndex(0));
    grid->showTooltip();
    QContextMenuEvent event(QContextMenuEvent::Mouse, centre(0).toPoint(), grid->mapToGlobal(centre(0).toPoint()));
    QCoreApplication::sendEvent(grid, &event);
    // Twice the wait. A null window afterwards means that the tooltip never appeared, not that it
    // was shown and hidden again.
    clock.advance(1);
    EXPECT_EQ(grid->tooltipWindow(), nullptr);
}

} // namespace

namespace {

// Gives the grid a known set of tags. The file lives in a folder of its own, not in the fixture's,
// because the tags are stored in extended attributes and the usual temporary folder may not keep
// them.
class FolderTagsTest : public FolderGridTest
{
protected:
    void SetUp() override
    {
        FolderGridTest::SetUp();
        tagDir = skptest::makeXattrTestDir();
        // A skip during SetUp also keeps the test body from running, so the tests need no check of
        // their own.
        if (!tagDir)
            GTEST_SKIP() << "no candidate folder keeps user extended attributes";
        const QString tagList = tagDir->filePath(QStringLiteral("tags.plist"));
        // Each tag has a name and a colour number: Red 6, Work 4. The numbers differ from the
        // picker positions 1 and 2 on purpose, so that a mix-up of the two shows.
        const QVariantList tags{QVariantMap{{"n", "Red"}, {"l", qint64(6)}}, QVariantMap{{"n", "Work"}, {"l", qint64(4)}}};
        ASSERT_TRUE(platform::writePropertyListFile(
            tagList,
            QVariantMap{{"values", QVariantMap{{"FinderTagDict", QVariantMap{{"value", QVariantMap{{"FinderTags", tags}}}}}}}},
            platform::PlistFormat::Xml));
        const QString favourites = tagDir->filePath(QStringLiteral("finder.plist"));
        // The favourites hold names alone, in the order the picker offers them; the colours come
        // from the tag list above, matched by name.
        ASSERT_TRUE(platform::writePropertyListFile(
            favourites, QVariantMap{{"FavoriteTagNames", QVariantList{"", "Red", "Work"}}}, platform::PlistFormat::Xml));
        platform::UserDefaults &defaults = platform::UserDefaults::standard();
        // The settings hold bookmarks to the two files, not their paths. Both are stored before
        // installTags(), so the service finds them when it starts.
        defaults.setObject(platform::Bookmark::create(tagList).value(), QStringLiteral("FinderTagBookmark"));
        defaults.setObject(platform::Bookmark::create(favourites).value(), QStringLiteral("FinderPreferences"));
        // A service of the test's own: its poll timer runs on the fixture's clock and goes before it.
        m_tagServices.installTags();
        ASSERT_TRUE(Xattr::finderTagAvailable());
        file = tagDir->filePath(QStringLiteral("file.txt"));
        skptest::writeFile(file, "x");
        addEntry(file);
    }
    /// The stored tag entries ("name\ncolour").
    QStringList stored() const
    {
        // Reads the attribute directly and not through the grid, so a wrong write can't be hidden
        // by an equally wrong read. A missing attribute and an unreadable list both give an empty
        // result.
        const std::optional<QByteArray> raw = platform::getXattr(file, UserTagsAttribute::kName);
        QStringList list;
        if (const std::optional<QVariant> plist = raw ? platform::readPropertyList(*raw) : std::nullopt)
            for (const QVariant &v : plist->toList())
                list << v.toString();
        return list;
    }

    // Members are destroyed in reverse order, so the service declared next goes first, while the
    // files it watches still exist.
    std::unique_ptr<QTemporaryDir> tagDir;
    skptest::TestServices m_tagServices;
    QString file;
};

TEST_F(FolderTagsTest, ThePickerOffersTheFavouriteTagsAndTogglesThem)
{
    show();
    const std::unique_ptr<QMenu> menu = grid->createContextMenu(level.entries.at(0));
    // The first eight entries are those of the plain menu. The "Tags:" entry takes position 9 and
    // moves the picker to 10.
    EXPECT_EQ(titles(*menu).mid(8, 3), (QStringList{"-", "Tags:", "Label"}));
    // It is a heading and can't be chosen.
    EXPECT_FALSE(menu->actions().at(9)->isEnabled());
    auto *picker = qobject_cast<ColorLabelMenuItemView *>(qobject_cast<QWidgetAction *>(menu->actions().at(10))->defaultWidget());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->size(), QSize(190, 45));
    EXPECT_TRUE(picker->disableHeader());
    // "Remove All Tags" takes position 0, so the first favourite is at 1, and position and list
    // index agree.
    EXPECT_EQ(picker->labelTitles(), (QStringList{"Remove All Tags", "Red", "Work"}));
    // The colour is looked up by the tag's number 6, not by its position 1.
    EXPECT_EQ(picker->colors().at(1), platform::fileLabelColors().at(6).toQColor());

    grid->applyLabelToSelectedRows(*picker, 1);
    EXPECT_EQ(stored(), QStringList{"Red\n6"}) << "the tag keeps its own colour, not the picker position";
    grid->applyLabelToSelectedRows(*picker, 2);
    // The second tag was added beside the first: unlike the plain label, where one number replaces
    // another, a file can hold several tags.
    EXPECT_EQ(grid->currentlySelectedLabels(*picker), (QList<int>{1, 2}));
    grid->applyLabelToSelectedRows(*picker, 1);
    EXPECT_EQ(stored(), QStringList{"Work\n4"}) << "choosing a tag the file has takes it off";
    grid->applyLabelToSelectedRows(*picker, 0);
    EXPECT_TRUE(stored().isEmpty());
    grid->applyLabelToSelectedRows(*picker, 7);
    EXPECT_TRUE(stored().isEmpty()) << "a position past the picker's lists is ignored";
}

} // namespace

namespace {

TEST_F(FolderGridTest, TheTooltipStaysOnScreenAndNeedsItsCellInSight)
{
    for (int i = 0; i < 30; ++i)
        addEntry(addFile(QStringLiteral("A file name far too long for one grid cell %1.txt").arg(i)));
    show(250, 130);
    const QRect available = scrollView->screen()->availableGeometry();
    // QRect::right() is left + width - 1, hence the + 1. With a right edge of 1919 and a width of
    // 250, x is 1670 and the popup ends at 1670 + 249 = 1919.
    scrollView->move(available.right() - scrollView->width() + 1, available.top() + 100);
    grid->setTooltipTitle(QStringLiteral("A file name far too long for one grid cell 2.txt"));
    // The last cell of the first row is the one nearest the screen's edge, where a tooltip
    // starting at the cell would run off the screen.
    grid->setTooltipTargetFrame(grid->frameForItemAtIndex(grid->numberOfColumns() - 1)); // at the screen's edge
    grid->showTooltip();
    clock.advance(0.5);
    ASSERT_NE(grid->tooltipWindow(), nullptr);
    ASSERT_TRUE(grid->tooltipWindow()->isVisible());
    EXPECT_EQ(grid->tooltipWindow()->geometry().right(), available.right()) << "moved left to end at the edge";

    // A cell whose bottom-left corner is scrolled out of sight gets none.
    grid->hideTooltipWithoutAnimation();
    EXPECT_FALSE(grid->tooltipWindow()->isVisible());
    scrollView->verticalScrollBar()->setValue(70);
    EXPECT_EQ(grid->visibleRect().y(), 70);
    // The tooltip's position depends on this frame, which is in grid coordinates and does not
    // follow the scrolling, so the test sets it anew after moving the bar.
    grid->setTooltipTargetFrame(grid->frameForItemAtIndex(0)); // rows 0 ends at 60, above the view now
    grid->showTooltip();
    // Checked without advancing the clock: a tooltip has been shown before, so this one would have
    // appeared at once.
    EXPECT_FALSE(grid->tooltipWindow()->isVisible());
}

} // namespace
