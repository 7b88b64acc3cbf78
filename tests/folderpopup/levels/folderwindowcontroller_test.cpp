// SPDX-License-Identifier: GPL-3.0-or-later
// The folder item's controller: its menu and actions, the cache clearing, following its folder
// when it is renamed, the folder's tags on the tab, and closing the item.

#include "folderfixture.h"

#include "appsupport/xattr.h"
#include "folderpopup/levels/ktfolderwindowcontroller.h"
#include "folderpopup/levels/skpnavigationcontroller.h"
#include "folderpopup/views/skpbackgroundview.h"
#include "platform/files/bookmark.h"
#include "platform/files/filelabels.h"
#include "tests/fakes/xattrtestdir.h"
#include "themes/theme.h"

#include <QMenu>
#include <QPointer>

namespace {

// Runs a folder item's controller against real files on disk and looks at what it leaves in the
// model, the menu, the popup and the file system. Tests get their controller from controller(),
// which opens a document and builds the controller on it; loadNib() then builds the popup, whose
// navigation controller holds the levels, and unloadNib() folds it. Saving is replaced by a
// counter, so a test can say how often a change was saved. Effects of the file system or of timers
// come later, so tests wait for them, drain the event queue or advance a virtual clock. The save
// handler and the latencies are static and outlast a single test.
QAction *actionNamed(QMenu &menu, const QString &text)
{
    // Only the menu's own actions are searched, not those of submenus, so a test that finds an
    // entry here also shows that it sits at the top level.
    for (QAction *action : menu.actions()) {
        // Spaces around the text are ignored, so an entry indented with blanks is found by its
        // bare name.
        if (action->text().trimmed() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Holds the one controller under test and the save count. The handler installed in SetUp captures
// this object, so it must be taken out again before the fixture dies.
class FolderControllerTest : public FolderItemTest
{
protected:
    void SetUp() override
    {
        FolderItemTest::SetUp();
        KTFolderWindowController::setSaveHandler([this](KTDocument &d) {
            ++saves;
            d.model()->setDirty(false);
        });
    }
    void TearDown() override
    {
        // The controller was built on a pointer to the fixture's document, so it goes first, while
        // the document and the save handler that counts into this object are both still there.
        m_controller.reset();
        KTFolderWindowController::setSaveHandler({});
        // The latency is static; without this, the 0.05 that the rename tests set would carry over
        // into later tests.
        KTFolderWindowController::setRootLatencyForTesting(0);
        FolderItemTest::TearDown();
    }
    // Without an argument the item shows the fixture's own folder(). The returned reference is
    // good until the next call or until m_controller is reset.
    KTFolderWindowController &controller(const QString &shown = {})
    {
        KTDocument &doc = document(shown);
        // The new controller is complete before the assignment destroys an earlier one, so the two
        // overlap for a moment. A test that needs the old one gone first resets m_controller
        // itself, as the loop over renamed parents does.
        m_controller = std::make_unique<KTFolderWindowController>(&doc);
        return *m_controller;
    }
    std::unique_ptr<KTFolderWindowController> m_controller;
    int saves = 0;
};

TEST_F(FolderControllerTest, MenuMarksTheChoicesAndSortActionsSaveAndResort)
{
    makeFile(QStringLiteral("b.txt"), 1);
    // With 1 and 2 as second arguments the default order, by date and descending, lists b.txt
    // before a.txt. That is the reverse of ascending names, so the later resort cannot pass
    // unnoticed.
    makeFile(QStringLiteral("a.txt"), 2);
    KTFolderWindowController &c = controller();
    // The caller owns the returned menu.
    std::unique_ptr<QMenu> menu(c.contextualMenu({}));
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("Close"));
    EXPECT_NE(actionNamed(*menu, QStringLiteral("Expand")), nullptr);
    EXPECT_TRUE(actionNamed(*menu, QStringLiteral("Modification Date"))->isChecked()) << "no key stored";
    EXPECT_TRUE(actionNamed(*menu, QStringLiteral("Descending"))->isChecked());
    EXPECT_FALSE(actionNamed(*menu, QStringLiteral("Ascending"))->isChecked());
    EXPECT_TRUE(actionNamed(*menu, QStringLiteral("View Style Grid"))->isChecked());
    // The entry is present but cannot be chosen; it stands among the sort choices without being
    // one.
    EXPECT_FALSE(actionNamed(*menu, QStringLiteral("Sort Order"))->isEnabled());

    // The popup is loaded after the menu was made, so the triggers below also show that a menu
    // opened while folded acts on a popup that came later.
    c.loadNib();
    auto *root = dynamic_cast<SKPViewController *>(c.navigationController()->topViewController());
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(names(*root), (QStringList{"b.txt", "a.txt"}));
    actionNamed(*menu, QStringLiteral("Name"))->trigger();
    actionNamed(*menu, QStringLiteral("Ascending"))->trigger();
    EXPECT_EQ(model().sortKey(), QStringLiteral("name"));
    EXPECT_TRUE(model().isAscending());
    // Each of the two triggers saves by itself: one for the key, one for the direction.
    EXPECT_EQ(saves, 2);
    // Read through the pointer taken before the triggers: the level on show is sorted again in
    // place, not replaced by a new one.
    EXPECT_EQ(names(*root), (QStringList{"a.txt", "b.txt"}));
    actionNamed(*menu, QStringLiteral("View Style List"))->trigger();
    // Type 1 is the list style; the grid tests set the same number and get list mode.
    EXPECT_EQ(model().folderStackType(), 1);

    // The marks are read from a newly made menu, which shows that they come from the model's
    // present state.
    std::unique_ptr<QMenu> after(c.contextualMenu({}));
    EXPECT_TRUE(actionNamed(*after, QStringLiteral("Name"))->isChecked());
    EXPECT_TRUE(actionNamed(*after, QStringLiteral("View Style List"))->isChecked());
}

TEST_F(FolderControllerTest, AnItemWhoseFolderIsGoneSaysSoFirst)
{
    const QString gone = m_dir.path() + QStringLiteral("/Gone");
    // The folder has to exist while the item is made; it is removed only afterwards, so the
    // controller meets a folder that vanished and not one that never was.
    ASSERT_TRUE(QDir().mkpath(gone));
    KTFolderWindowController &c = controller(gone);
    ASSERT_TRUE(QDir(gone).removeRecursively());
    std::unique_ptr<QMenu> menu(c.contextualMenu({}));
    EXPECT_EQ(menu->actions().at(0)->text(), QStringLiteral("This item no longer exists on this Mac"));
    EXPECT_FALSE(menu->actions().at(0)->isEnabled());
    EXPECT_TRUE(menu->actions().at(1)->isSeparator());
    EXPECT_FALSE(c.canShowPreview());
}

TEST_F(FolderControllerTest, CellSizeChangesClearTheCacheOnceASecondAfterTheLast)
{
    platform::VirtualClock clock;
    // Installed before the controller exists, so that its delays run on this clock and pass only
    // through advance(), without real waiting.
    platform::Clock::setCurrent(&clock);
    KTFolderWindowController &c = controller();
    c.iconCache()->insert(QStringLiteral("/x"), QImage(1, 1, QImage::Format_ARGB32));
    // Folded: nothing happens.
    c.updateCollectionView();
    // Two seconds is well past the one-second delay, so a clear armed while folded would have
    // shown by now.
    clock.advance(2);
    EXPECT_EQ(c.iconCache()->count(), 1);

    model().setExpanded(true);
    c.loadNib();
    c.updateCollectionView();
    clock.advance(0.6);
    // The second change starts the second over. At 1.2 after the first change only 0.6 has passed
    // since this one, so the image is still there; the next 0.5 brings it to 1.1 and the cache
    // empties.
    c.updateCollectionView();
    clock.advance(0.6);
    EXPECT_EQ(c.iconCache()->count(), 1);
    clock.advance(0.5);
    EXPECT_EQ(c.iconCache()->count(), 0);
    c.iconCache()->insert(QStringLiteral("/x"), QImage(1, 1, QImage::Format_ARGB32));
    clock.advance(5);
    EXPECT_EQ(c.iconCache()->count(), 1) << "the clear armed no further clear";

    // A setting the icons depend on changed while folded: the cache goes at once all the same,
    // so the next unfolding makes the icons anew at the new size.
    model().setExpanded(false);
    c.unloadNib();
    c.updateCollectionViewClearingIconCache();
    EXPECT_EQ(c.iconCache()->count(), 0);
    // The controller goes before the clock is taken away, since its timers may still refer to this
    // local clock.
    m_controller.reset();
    platform::Clock::setCurrent(nullptr);
}

TEST_F(FolderControllerTest, AFoldedPopupGoesOnTheNextTurnOrWithItsControllerIfThatComesFirst)
{
    KTFolderWindowController &c = controller();
    c.loadNib();
    // A QPointer turns null when its widget is destroyed, so it tells a hidden popup from a
    // deleted one. It is taken before the fold, while the navigation controller can still be
    // asked.
    QPointer<QWidget> view = c.navigationController()->view();
    ASSERT_TRUE(view);
    c.unloadNib();
    EXPECT_TRUE(view) << "a folded popup may still be inside one of its own events";
    EXPECT_FALSE(view->isVisible());
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(view) << "it goes on the next turn";

    // A quit right after a fold ends the controller before that turn: the popup goes with it,
    // while the widgets can still be deleted, not later from the event queue.
    c.loadNib();
    view = c.navigationController()->view();
    c.unloadNib();
    m_controller.reset();
    EXPECT_FALSE(view);
    // The view is already gone; delivering the queue once more shows that no second deletion of it
    // was left behind.
    QCoreApplication::sendPostedEvents();
}

TEST_F(FolderControllerTest, ARenamedFolderRetitlesTheTabAndShowsTheNewFolderFromItsRoot)
{
    // Shortens the wait before the controller reacts to its folder, so the rename is noticed well
    // within the time waitFor allows.
    KTFolderWindowController::setRootLatencyForTesting(0.05);
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Sub")));
    makeFile(QStringLiteral("Sub/x.txt"));
    KTFolderWindowController &c = controller();
    ASSERT_TRUE(c.isTrackingFolder());
    c.loadNib();
    auto *root = static_cast<SKPViewController *>(c.navigationController()->topViewController());
    // Opens Sub as a second level, so that the return to a single level after the rename is a real
    // change.
    root->openFolder(path(QStringLiteral("Sub")), SKPItemInfo{std::nullopt, listedImages(*root).first()});
    ASSERT_EQ(c.navigationController()->viewControllers().size(), 2u);

    const QString renamed = m_dir.path() + QStringLiteral("/Renamed.d");
    ASSERT_TRUE(QDir().rename(folder(), renamed));
    // The title is the folder's name without its suffix: Renamed.d gives Renamed. The wait is
    // needed because the rename is reported through the event loop.
    ASSERT_TRUE(waitFor([&] { return model().theme()->title() == QStringLiteral("Renamed"); }));
    // The new title and the renewed bookmark go out in one save, not one each.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(c.navigationController()->viewControllers().size(), 1u);
    // The root is fetched anew, because the levels of the old folder were replaced; the earlier
    // pointer must not be used from here on.
    auto *newRoot = static_cast<SKPViewController *>(c.navigationController()->topViewController());
    EXPECT_EQ(newRoot->folderPath(), renamed);
    // The stored bookmark now names the new place: a fresh model from it resolves there.
    DataModel fresh;
    fresh.setBookmarkData(model().bookmarkData());
    EXPECT_EQ(fresh.folderURL().toLocalFile(), renamed);
    const std::optional<platform::ResolvedBookmark> stored = platform::Bookmark::resolve(model().bookmarkData());
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->stale) << "the renewed bookmark names the folder as it is now";

    // A removed folder leaves the item as it is.
    saves = 0;
    ASSERT_TRUE(QDir(renamed).removeRecursively());
    // Four times the latency set above, so a reaction to the removal would have come by now.
    // Nothing signals that nothing happened, hence the fixed wait.
    QTest::qWait(200);
    EXPECT_EQ(model().theme()->title(), QStringLiteral("Renamed"));
    EXPECT_EQ(saves, 0);
}

TEST_F(FolderControllerTest, AnItemFollowsItsFolderOrSavedSearchWhenAFolderAboveIsRenamed)
{
    KTFolderWindowController::setRootLatencyForTesting(0.05);
    const QString grand = m_dir.path() + QStringLiteral("/Grand");
    const QString shownFolder = grand + QStringLiteral("/Parent/Projects");
    const QString search = grand + QStringLiteral("/Parent/Recent.savedSearch");
    ASSERT_TRUE(QDir().mkpath(shownFolder));
    // An empty file is enough here: the item is followed by its place on disk, and the test puts
    // no search into it.
    QFile file(search);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString renamedGrand = m_dir.path() + QStringLiteral("/Grand Renamed");
    // The folder and the saved search go through the same steps, each with its own controller and
    // its own count of saves.
    for (const QString &shown : {shownFolder, search}) {
        SCOPED_TRACE(shown.toStdString());
        saves = 0;
        KTFolderWindowController &c = controller(shown);
        ASSERT_TRUE(c.isTrackingFolder()) << "a saved-search file is followed like a folder";
        ASSERT_TRUE(QDir().rename(grand, renamedGrand));
        // Works on a copy, as replace() changes the string it is called on. A path ending in
        // /Grand/Parent/Projects becomes one ending in /Grand Renamed/Parent/Projects.
        const QString now = QString(shown).replace(grand, renamedGrand);
        ASSERT_TRUE(waitFor([&] { return c.folderURL().toLocalFile() == now; }, 3000));
        EXPECT_EQ(saves, 1);
        EXPECT_EQ(model().theme()->title(), QFileInfo(shown).completeBaseName());
        // The stored bookmark names the new place.
        DataModel fresh;
        fresh.setBookmarkData(model().bookmarkData());
        EXPECT_EQ(fresh.folderURL().toLocalFile(), now);
        // The controller goes before the name is put back, or it would follow that rename too.
        // Restoring the name gives the second round the layout it expects.
        m_controller.reset();
        ASSERT_TRUE(QDir().rename(renamedGrand, grand));
    }
}

TEST_F(FolderControllerTest, TheFoldersTagColoursGoOnTheTab)
{
    XATTR_TEST_DIR_OR_SKIP(dir);
    const QString tagged = dir->path() + QStringLiteral("/Tagged");
    ASSERT_TRUE(QDir().mkpath(tagged));
    // An uncoloured tag, and the red label.
    ASSERT_TRUE(Xattr::sharedXattr().setTags({XattrTag(QStringLiteral("Plain"), 0)}, QUrl::fromLocalFile(tagged)));
    // Added after the plain tag, which stays: the list expected below has 0 for the uncoloured tag
    // and then 6 for the label.
    ASSERT_TRUE(platform::setLabelNumber(tagged, 6));
    KTFolderWindowController &c = controller(tagged);
    c.checkContentsValidity();
    EXPECT_EQ(model().theme()->userInfo().value(QStringLiteral("labelColors")).toList(), (QVariantList{0, 6}));
    ASSERT_TRUE(Xattr::sharedXattr().removeAllTags(QUrl::fromLocalFile(tagged)));
    c.checkContentsValidity();
    // With no tags left the key itself is removed; an empty list would not pass here.
    EXPECT_FALSE(model().theme()->userInfo().contains(QStringLiteral("labelColors")));

    // Tagged from outside while the item runs: the tab follows without being asked.
    ASSERT_TRUE(platform::setLabelNumber(tagged, 4));
    // Nothing calls checkContentsValidity() this time, so the colour can only come from the
    // controller's own tracking of the folder.
    EXPECT_TRUE(waitFor([&] {
        return model().theme()->userInfo().value(QStringLiteral("labelColors")).toList() == QVariantList{4};
    }, 2000));
}

TEST_F(FolderControllerTest, CloseRemovesTheItemFileAndNeverTheFolder)
{
    makeFile(QStringLiteral("kept.txt"));
    KTFolderWindowController &c = controller();
    // Noted beforehand, as the document may no longer be there to ask once the item is closed.
    const QString item = m_document->fileURL().toLocalFile();
    bool tookDown = false;
    KTFolderMenuHooks hooks;
    hooks.takeDownWindows = [&tookDown] { tookDown = true; };
    c.deleteItem(hooks);
    // The removal may finish after deleteItem() returns, so it is waited for; by then the hook
    // must have run as well.
    EXPECT_TRUE(waitFor([&] { return !QFileInfo::exists(item); }, 2000));
    EXPECT_TRUE(tookDown);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("kept.txt"))));
}

TEST_F(FolderControllerTest, UnfoldingBuildsThePopupFoldingDropsItAndThePreviewHasNoCache)
{
    makeFile(QStringLiteral("a.txt"));
    KTFolderWindowController &c = controller();
    EXPECT_EQ(c.navigationController(), nullptr);
    // Asking for the content builds the popup by itself, with no loadNib() before it.
    QWidget *content = c.generateContentView();
    ASSERT_NE(content, nullptr);
    ASSERT_NE(c.navigationController(), nullptr);
    EXPECT_EQ(content, c.navigationController()->view());
    auto *root = dynamic_cast<SKPViewController *>(c.navigationController()->topViewController());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->isRoot());
    EXPECT_EQ(root->titleField(), nullptr) << "the root has no title bar";
    // Taking the window away folds the item, which drops the navigation controller along with its
    // popup.
    c.setContentWindow(nullptr);
    EXPECT_EQ(c.navigationController(), nullptr);

    const std::unique_ptr<SKPViewController> preview = c.viewControllerInPopover();
    ASSERT_EQ(listedImages(*preview).size(), 1);
    EXPECT_FALSE(preview->isWatching()) << "a preview lives for seconds";
    (void)preview->cellForIndex(0);
    // The icon is made on a worker and handed over through the event loop. Both steps must be over
    // before an empty cache proves that the preview did not write to it.
    SKPIconLoader::iconLoadingQueue().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.iconCache()->count(), 0);
}

TEST_F(FolderControllerTest, ARepairInAnyLevelRefreshesTheTabsColours)
{
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("Sub")));
    makeFile(QStringLiteral("Sub/x.txt"));
    KTFolderWindowController &c = controller();
    c.loadNib();
    auto *root = static_cast<SKPViewController *>(c.navigationController()->topViewController());
    root->openFolder(path(QStringLiteral("Sub")), SKPItemInfo{std::nullopt, listedImages(*root).first()});
    auto *sub = static_cast<SKPViewController *>(c.navigationController()->topViewController());
    ASSERT_NE(sub, root);
    // Colours the tab shows from before; the folder has no tags now.
    QVariantMap info = model().theme()->userInfo();
    // Puts in a colour that no tag accounts for, so its disappearance shows that the colours were
    // read again.
    info.insert(QStringLiteral("labelColors"), QVariantList{3});
    model().theme()->setUserInfo(info);
    // Points the entry outside its level's folder, which gives the check on the next line
    // something to repair. The level is the second one, so the refresh does not depend on the
    // root.
    listedImages(*sub).first()->url = QUrl::fromLocalFile(QStringLiteral("/elsewhere/x.txt"));
    sub->checkContentsValidity();
    EXPECT_FALSE(model().theme()->userInfo().contains(QStringLiteral("labelColors")));
}

namespace {

/// The inotify watches this process holds now, over all its inotify instances.
int processInotifyWatches()
{
    int count = 0;
    // Linux keeps one file here for each open descriptor, and that of an inotify instance has one
    // "inotify wd:" line for each watch.
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fdinfo")).entryInfoList(QDir::Files)) {
        QFile info(fd.filePath());
        // A descriptor can close between the listing and this point, the one used for the listing
        // among them; it is simply passed over.
        if (!info.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : info.readAll().split('\n'))
            count += line.startsWith("inotify wd:") ? 1 : 0;
    }
    return count;
}

} // namespace

TEST_F(FolderControllerTest, EachShownLevelWatchesItsOwnFolderOnlyAndDropsTheWatchWhenItGoes)
{
    // Fifty subfolders with one folder inside each make a hundred below the root. A recursive
    // watch would therefore raise the count by far more than the single watch expected.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("Sub%1/Deeper").arg(i)));
    KTFolderWindowController &c = controller();
    // Counted once the controller exists, so the watches it holds to follow its folder are in the
    // base and only those of the levels show up in the differences.
    const int before = processInotifyWatches();
    c.loadNib();
    auto *root = static_cast<SKPViewController *>(c.navigationController()->topViewController());
    ASSERT_TRUE(root->isWatching());
    EXPECT_EQ(root->watchCount(), 1);
    EXPECT_EQ(processInotifyWatches() - before, 1);
    root->openFolder(path(QStringLiteral("Sub0")), SKPItemInfo{std::nullopt, listedImages(*root).first()});
    auto *sub = static_cast<SKPViewController *>(c.navigationController()->topViewController());
    ASSERT_NE(sub, root);
    EXPECT_EQ(sub->watchCount(), 1);
    EXPECT_EQ(processInotifyWatches() - before, 2);

    // Still told of a new subfolder, with no watch added for it.
    SKPViewController::setEventLatencyForTesting(0.02);
    c.unloadNib();
    // Folding leaves the levels to the event queue, so their watches are released only after the
    // events have run.
    QCoreApplication::processEvents();
    EXPECT_EQ(processInotifyWatches(), before) << "levels that go take their watches with them";
    c.loadNib();
    // The earlier root went with the folded popup; the new popup has its own.
    root = static_cast<SKPViewController *>(c.navigationController()->topViewController());
    const qsizetype shown = listedImages(*root).size();
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("New")));
    EXPECT_TRUE(waitFor([&] { return listedImages(*root).size() == shown + 1; }));
    EXPECT_EQ(root->watchCount(), 1);

    // A change in a subfolder open as a level is a change inside the root's folder too: the root
    // reconciles, through the level above it, without a watch of its own there.
    root->openFolder(path(QStringLiteral("Sub1")), SKPItemInfo{std::nullopt, listedImages(*root).first()});
    sub = static_cast<SKPViewController *>(c.navigationController()->topViewController());
    ASSERT_EQ(sub->folderPath(), path(QStringLiteral("Sub1")));
    int rootChanges = 0;
    // Using root as the context ends the connection with the level, so the counter is not touched
    // after that.
    QObject::connect(root, &SKPViewController::entriesChanged, root, [&rootChanges] { ++rootChanges; });
    makeFile(QStringLiteral("Sub1/inside.txt"));
    // The two levels reconcile on their own; wait for both rather than assume an order.
    const auto subShowsIt = [&] {
        return std::any_of(listedImages(*sub).cbegin(), listedImages(*sub).cend(),
                           [](const SKPItemEntryPtr &e) { return e->name == u"inside.txt"; });
    };
    EXPECT_TRUE(waitFor([&] { return rootChanges > 0 && subShowsIt(); }));
    EXPECT_EQ(root->watchCount(), 1);
}

namespace {

// A level's grid that counts the tooltips it was told to hide at once.
struct CountingCollection : SKPLevelCollection {
    explicit CountingCollection(int &hidden) : hidden(hidden) {}
    QWidget *widget() override { return &view; }
    void reloadData() override {}
    void setListMode(bool) override {}
    void setCellSize(QSizeF) override {}
    void hideTooltipWithoutAnimation() override { ++hidden; }
    QRectF frameForItemAtIndex(int) const override { return {}; }
    int &hidden;
    QWidget view;
};

} // namespace

TEST_F(FolderControllerTest, TheBackgroundTakesTheOutlineAndTheTooltipGoesWhenTheFoldEnds)
{
    int hidden = 0;
    SKPViewController::setCollectionFactory(
        [&hidden](SKPViewController &) { return std::make_unique<CountingCollection>(hidden); });
    KTFolderWindowController &c = controller();
    c.windowAnimationDidEnd(); // folded, no popup: nothing to hide
    EXPECT_EQ(hidden, 0);
    EXPECT_TRUE(c.animationWindowHasShadow());
    c.loadNib();
    auto *background = qobject_cast<SKPBackgroundView *>(c.navigationController()->view());
    ASSERT_NE(background, nullptr);
    platform::Path outline;
    outline.addRect({10, 10, 200, 100});
    // The translation moves the outline from (10, 10) to (5, 5) and keeps its size of 200 by 100.
    // The last rectangle leaves the bounds as they are.
    static_cast<KTWindowContent &>(c).setCombinedMask(outline, QTransform::fromTranslate(-5, -5), {20, 0, 40, 10});
    ASSERT_TRUE(background->bezierPath().has_value());
    EXPECT_EQ(background->bezierPath()->boundingBox(), (platform::Rect{5, 5, 200, 100}));
    c.windowAnimationDidEnd();
    EXPECT_EQ(hidden, 1);
}
