// SPDX-License-Identifier: GPL-3.0-or-later
// A folder level on real temporary folders: what it lists, how it sorts, how it follows changes,
// what opening an entry and dropping files on it do.

#include "folderfixture.h"

#include "folderpopup/levels/skplisting.h"
#include "core/controller/ktedgedocumentcontroller.h"
#include "platform/base/notificationcenter.h"
#include "platform/base/workspace.h"
#include "themes/titletheme.h"
#include "platform/base/clock.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

using SKPListing::sort;

// Tests the listing functions on entries made by hand, and whole levels on real folders through
// the FolderItemTest fixture. A level starts listing when it is constructed and goes on in the
// background, so most checks read it through names() or listedImages(), which run the event loop
// until the listing has ended. Later changes come either from the folder watcher or from a direct
// call to fileModifiedAtPath(). The navigation tests put a virtual clock in place to step through
// delayed pops, and OpeningTest catches launches, so no program starts.
SKPItemEntryPtr entry(const QString &name, std::optional<int> special = 0)
{
    auto e = std::make_shared<SKPItemEntry>();
    e->name = name;
    e->url = QUrl::fromLocalFile(QStringLiteral("/f/") + name);
    e->special = special;
    return e;
}

QStringList namesOf(const SKPItemEntries &entries)
{
    QStringList list;
    for (const SKPItemEntryPtr &e : entries)
        list << e->name;
    return list;
}

} // namespace

// Runs once without and once with the Reveal in Finder entry. document() replaces the document in
// each pass; the level that used the former one is gone by then, as it lives inside the loop body.
TEST_F(FolderItemTest, ListingSkipsDotFilesAndTheCustomIconFile)
{
    makeFile(QStringLiteral(".hidden"));
    makeFile(QStringLiteral("Icon\r"));
    makeFile(QStringLiteral("Report.txt"));
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Sub")));
    for (const bool reveal : {false, true}) {
        setRevealInFinder(reveal);
        SKPViewController level(QUrl::fromLocalFile(folder()), &document(), {});
        QStringList expected{QStringLiteral("Report.txt"), QStringLiteral("Sub")};
        QStringList listed = names(level);
        if (reveal) {
            ASSERT_FALSE(listed.isEmpty());
            // The pseudo entry ends the list and is marked by special 1, where files and folders
            // carry 0. It is taken off so that both passes compare the same two names.
            EXPECT_TRUE(listedImages(level).last()->isRevealInFinder());
            EXPECT_EQ(listedImages(level).last()->special, 1);
            listed.removeLast();
        }
        // No sort key is stored, so the level orders by modification date, and the two dates are
        // nearly equal. Sorting here makes the check one of content, not of order.
        listed.sort();
        EXPECT_EQ(listed, expected) << "reveal " << reveal;
        EXPECT_TRUE(level.isRoot());
        EXPECT_TRUE(listedImages(level).first()->filetype.has_value());
        EXPECT_TRUE(listedImages(level).first()->modDate.has_value());
    }
    EXPECT_TRUE(alerts.isEmpty());
}

// Tells two cases apart: an empty URL gives the explaining text without an alert, while a URL to a
// folder that does not exist gives an alert.
TEST_F(FolderItemTest, MissingFoldersListNothingAndAlertOnce)
{
    // The bookmark did not resolve: the missing-folder text and no listing.
    SKPViewController none(QUrl(), &document(), {});
    EXPECT_TRUE(none.images().isEmpty());
    EXPECT_NE(none.view()->findChild<QLabel *>(QStringLiteral("missingFolderText")), nullptr);
    EXPECT_FALSE(none.isWatching());
    EXPECT_TRUE(alerts.isEmpty());

    // A folder that is gone: one alert, however often the level lists again.
    setRevealInFinder(true);
    const QString gone = m_dir.path() + QStringLiteral("/Gone");
    SKPViewController missing(QUrl::fromLocalFile(gone), &document(), {});
    // Construction and two reloads make three attempts in all, yet one alert is expected.
    missing.reloadIconsAndReloadData();
    missing.reloadIconsAndReloadData();
    // Reveal in Finder is switched on above, so an empty list shows that a failed listing does not
    // add the pseudo entry.
    EXPECT_TRUE(listedImages(missing).isEmpty()) << "no pseudo entry either";
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_FALSE(missing.isWatching());
}

TEST_F(FolderItemTest, AnUnreadableFolderListsNothingAndAlerts)
{
    // Permission bits do not stop root from reading, so the folder would list normally and the
    // test would fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    // An empty set of permissions takes away reading, writing and entering, even for the owner.
    ASSERT_TRUE(QFile::setPermissions(folder(), QFileDevice::Permissions()));
    SKPViewController denied(QUrl::fromLocalFile(folder()), &document(), {});
    // Given back before the checks, so that the temporary folder can be removed whatever they
    // find. Nothing waits for a listing here: the alert is expected by the time the constructor
    // has returned.
    QFile::setPermissions(folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_TRUE(denied.images().isEmpty());
    EXPECT_EQ(alerts.size(), 1);
}

// Sorts the same four entries by several keys. Reveal gets neither dates nor a type, yet it ends
// last in both directions, because its special 1 ranks after 0 before the key is looked at.
TEST(FolderListing, SortsByEveryKeyWithRevealLastAndMissingValuesAtTheSmallEnd)
{
    const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    SKPItemEntries entries{entry(QStringLiteral("cherry")), entry(QStringLiteral("apple")), entry(QStringLiteral("Banana")),
                            entry(QStringLiteral("Reveal"), 1)};
    // By date the order is Banana (60 seconds before t0), cherry (t0), apple (60 seconds after).
    // The table expects that for an empty key as well, which therefore means the modification
    // date.
    entries[0]->modDate = t0;
    entries[1]->modDate = t0.addSecs(60);
    entries[2]->modDate = t0.addSecs(-60);
    entries[0]->filetype = QStringLiteral("Text");
    entries[2]->filetype = QStringLiteral("Image");
    // With a single creation date set, cherry and Banana tie. They have to stay in the order of
    // the input, cherry before Banana.
    entries[1]->creationDate = t0;
    struct Case {
        // The name cases expect apple before Banana, so case is ignored: by character code the
        // capital B would come first.
        QString key;
        bool ascending;
        QStringList order;
    } const cases[] = {
        {QStringLiteral("name"), true, {"apple", "Banana", "cherry", "Reveal"}},
        {QStringLiteral("name"), false, {"cherry", "Banana", "apple", "Reveal"}},
        {QString(), true, {"Banana", "cherry", "apple", "Reveal"}},
        {QStringLiteral("modDate"), false, {"apple", "cherry", "Banana", "Reveal"}},
        // apple has no type: first ascending, last (yet before Reveal) descending.
        {QStringLiteral("filetype"), true, {"apple", "Banana", "cherry", "Reveal"}},
        {QStringLiteral("filetype"), false, {"cherry", "Banana", "apple", "Reveal"}},
        // Only apple has a creation date; the others keep their order (stable).
        {QStringLiteral("creationDate"), false, {"apple", "cherry", "Banana", "Reveal"}},
    };
    for (const Case &c : cases) {
        // sort() works in place. A fresh copy gives each case the original order, on which the
        // expectation for ties rests.
        SKPItemEntries sorted = entries;
        sort(sorted, c.key, c.ascending);
        EXPECT_EQ(namesOf(sorted), c.order) << qPrintable(c.key) << " ascending " << c.ascending;
    }
    // Entries added by change tracking carry no "special": they come first, Reveal stays last.
    SKPItemEntries withNew = entries;
    // By name zeta would come after cherry, so its first place can come only from the missing
    // special value.
    withNew.append(entry(QStringLiteral("zeta"), std::nullopt));
    sort(withNew, QStringLiteral("name"), true);
    EXPECT_EQ(namesOf(withNew).first(), QStringLiteral("zeta"));
    EXPECT_EQ(namesOf(withNew).last(), QStringLiteral("Reveal"));
}

// The folder itself counts as inside, and a slash at its end makes no difference. "/a/Notes2"
// shares the beginning of "/a/Notes" but is another component, and an empty folder path contains
// nothing.
TEST(FolderListing, InsideComparesWholePathComponents)
{
    EXPECT_TRUE(SKPListing::isInside(QStringLiteral("/a/Notes/x"), QStringLiteral("/a/Notes")));
    EXPECT_TRUE(SKPListing::isInside(QStringLiteral("/a/Notes"), QStringLiteral("/a/Notes/")));
    EXPECT_FALSE(SKPListing::isInside(QStringLiteral("/a/Notes2/x"), QStringLiteral("/a/Notes")));
    EXPECT_FALSE(SKPListing::isInside(QStringLiteral("/a/x"), QString()));
}

TEST_F(FolderItemTest, LevelSortsByTheItemsKeyAndDirection)
{
    // The dates and names are chosen to give different orders: newest first is new, Mid, old, by
    // name it is Mid, new, old. A sort by the wrong key would show.
    makeFile(QStringLiteral("old.txt"), 30);
    makeFile(QStringLiteral("new.txt"), 1);
    makeFile(QStringLiteral("Mid.txt"), 10);
    KTDocument &doc = document();
    SKPViewController level(QUrl::fromLocalFile(folder()), &doc, {});
    // No key stored: modification date, descending by default.
    EXPECT_EQ(names(level), (QStringList{"new.txt", "Mid.txt", "old.txt"}));
    model().setSortKey(QStringLiteral("name"));
    model().setAscending(true);
    // Sorts the entries already listed by the key and direction now in the model, without reading
    // the folder again.
    level.sort();
    EXPECT_EQ(names(level), (QStringList{"Mid.txt", "new.txt", "old.txt"}));
}

// Calls fileModifiedAtPath() directly instead of waiting for the watcher, so the moment of the
// change is known and the cache can be checked right after it.
TEST_F(FolderItemTest, ReconcilingAddsNewFilesFirstDropsGoneOnesAndEmptiesTheCache)
{
    makeFile(QStringLiteral("a.txt"), 5);
    makeFile(QStringLiteral("b.txt"), 4);
    auto cache = std::make_shared<SKPIconCache>();
    // The cache is keyed by the full path of the file. The pixels do not matter, as the test asks
    // only whether the icon is null.
    cache->insert(path(QStringLiteral("a.txt")), QImage(4, 4, QImage::Format_ARGB32));
    KTDocument &doc = document();
    model().setSortKey(QStringLiteral("name"));
    model().setAscending(true);
    SKPViewController level(QUrl::fromLocalFile(folder()), &doc, cache);
    ASSERT_EQ(names(level), (QStringList{"a.txt", "b.txt"}));
    EXPECT_FALSE(listedImages(level).first()->icon.isNull()) << "the cached icon is reused";

    // A rename is one removal and one addition; a new file comes first, whatever the order.
    ASSERT_TRUE(QFile::rename(path(QStringLiteral("b.txt")), path(QStringLiteral("0-renamed.txt"))));
    makeFile(QStringLiteral("zz.txt"));
    level.fileModifiedAtPath();
    // Has to come before names(): that call runs the event loop, in which icon loads can put
    // images back into the cache.
    EXPECT_EQ(cache->count(), 0) << "emptied by the change (the new files' loads fill it again)";
    QStringList after = names(level);
    ASSERT_EQ(after.size(), 3);
    // By name a.txt would stand between the two additions. Being last shows that the new entries
    // were put in front and not sorted in.
    EXPECT_EQ(after.last(), QStringLiteral("a.txt"));
    after.removeLast();
    // The order of the two additions among themselves is left open, so they are sorted before the
    // comparison.
    after.sort();
    EXPECT_EQ(after, (QStringList{"0-renamed.txt", "zz.txt"}));
    for (const SKPItemEntryPtr &e : listedImages(level))
        EXPECT_FALSE(e->icon.isNull()) << qPrintable(e->name) << " shows an icon at once";

    // The next full listing puts them in their sorted place.
    level.reloadIconsAndReloadData();
    EXPECT_EQ(names(level), (QStringList{"0-renamed.txt", "a.txt", "zz.txt"}));
}

// A large folder shows its first entries before the rest is read: growing batches, each sorted,
// then the whole; a listing that is given up stops reading and reports nothing.
TEST_F(FolderItemTest, ALargeFolderArrivesInGrowingSortedBatches)
{
    // Padded to four digits, as in f0007.txt, so that the order of the names is also that of the
    // numbers.
    for (int i = 0; i < 1000; ++i)
        makeFile(QStringLiteral("f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    QList<qsizetype> handed;
    const std::optional<SKPItemEntries> all = SKPListing::listFolder(folder(), {}, nullptr,
        [&handed](const SKPItemEntries &soFar) { handed << soFar.size(); }, nullptr);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 1000);
    // These are running totals, not sizes of parts: every batch holds all entries so far and is
    // twice as long as the one before. The next step would be 1024, more than the 1000 files, so
    // the rest comes with the returned list.
    EXPECT_EQ(handed, (QList<qsizetype>{64, 128, 256, 512}));
    // Set before the call, so the listing gives up at the start. No value together with an empty
    // error text is how a caller tells this from a folder that cannot be read.
    const std::atomic_bool cancel{true};
    QString error;
    EXPECT_FALSE(SKPListing::listFolder(folder(), {}, &error, {}, &cancel).has_value());
    EXPECT_TRUE(error.isEmpty()) << "given up is no failure";

    KTDocument &doc = document();
    model().setSortKey(QStringLiteral("name"));
    model().setAscending(false);
    SKPViewController *level = nullptr;
    QList<QStringList> shown;
    auto owner = std::make_unique<SKPViewController>(QUrl::fromLocalFile(folder()), &doc, std::weak_ptr<SKPIconCache>());
    level = owner.get();
    // Connected after the constructor has begun the listing, but before waitFor() runs the event
    // loop. The first batch of 64 is still expected, so batches have to be delivered through that
    // loop.
    QObject::connect(level, &SKPViewController::entriesChanged, [&] {
        QStringList batch;
        for (const SKPItemEntryPtr &e : level->images())
            batch << e->name;
        shown << batch;
    });
    ASSERT_TRUE(waitFor([&] { return !level->isListing(); }));
    ASSERT_FALSE(shown.isEmpty());
    QList<qsizetype> sizes;
    for (const QStringList &batch : std::as_const(shown)) {
        sizes << batch.size();
        QStringList sorted = batch;
        // Matches the descending name order set on the model. The names differ only in their
        // digits, so a plain string comparison gives the same order as the level's.
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        EXPECT_EQ(batch, sorted) << batch.size() << " entries out of order";
    }
    // The same growth as above, followed by the complete list as the last change.
    EXPECT_EQ(sizes, (QList<qsizetype>{64, 128, 256, 512, 1000}));
}

// A change on disk is compared on a worker against the entries shown; the main thread only merges.
TEST(FolderListing, RefreshMergesWhatCameAndWentOrRecoloursWhenNothingDid)
{
    QTemporaryDir dir;
    // Creates an empty file and returns its path; the file is closed when `f` goes out of scope.
    const auto file = [&dir](const QString &name) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return dir.filePath(name);
    };
    const auto shownEntry = [](const QString &path) {
        auto e = std::make_shared<SKPItemEntry>();
        e->name = QFileInfo(path).fileName();
        e->url = QUrl::fromLocalFile(path);
        // Marks the entry as one from a full listing. Without a value it would look like one added
        // by change tracking.
        e->special = 0;
        return e;
    };
    const SKPItemEntries shown{shownEntry(file(QStringLiteral("b.txt"))), shownEntry(file(QStringLiteral("c.txt"))),
                               SKPListing::revealInFinderEntry({})};
    // Answers {6} for whatever URL it is asked about, so an empty list in the result can only come
    // from refresh() itself.
    const SKPListing::TagColors red = [](const QUrl &) { return QList<qint64>{6}; };

    SKPListing::Refresh same = SKPListing::refresh(shown, dir.path(), red, QStringLiteral("name"), true);
    EXPECT_TRUE(same.change.added.isEmpty() && same.change.removed.isEmpty());
    // No merged list when nothing came or went: the caller keeps its entries and applies the
    // colours by position.
    EXPECT_TRUE(same.entries.isEmpty());
    EXPECT_EQ(same.colors, (QList<QList<qint64>>{{6}, {6}, {}})) << "in the order shown, none for Reveal in Finder";

    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("c.txt"))));
    (void)file(QStringLiteral("a.txt"));
    // `shown` still holds c.txt and lacks a.txt, so the comparison finds one removal and one
    // addition.
    SKPListing::Refresh changed = SKPListing::refresh(shown, dir.path(), red, QStringLiteral("name"), true);
    ASSERT_EQ(changed.change.added.size(), 1);
    ASSERT_EQ(changed.change.removed.size(), 1);
    // Compares pointers: the removed entry is the very object that was shown, not a new one with
    // an equal name.
    EXPECT_EQ(changed.change.removed.first(), shown.at(1));
    QStringList merged;
    for (const SKPItemEntryPtr &e : std::as_const(changed.entries))
        merged << e->name;
    EXPECT_EQ(merged, (QStringList{"a.txt", "b.txt", "Reveal in Finder"})) << "the new file first, Reveal in Finder last";
    // Also a comparison of pointers. A rebuilt b.txt would have the same name but would have lost
    // what was already loaded into it.
    EXPECT_EQ(changed.entries.at(1), shown.at(0)) << "kept entries are the same entries, icons and all";
    // The counterpart of the first call: a result carries either a merged list or colours, not
    // both.
    EXPECT_TRUE(changed.colors.isEmpty());
}

// Changes that come while the folder is still being listed, or while a reconcile runs, are
// reconciled once it ends: none is lost and none restarts the listing. A burst of new files gets
// an icon each, a slice at a time.
TEST_F(FolderItemTest, ChangesDuringAListingOrAReconcileAreReconciledAfterIt)
{
    for (int i = 0; i < 300; ++i)
        makeFile(QStringLiteral("old%1.txt").arg(i));
    // The listing is still running when the test goes on, as the next line asserts. The calls
    // below have to be remembered until it ends.
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), {});
    ASSERT_TRUE(level.isListing());
    level.fileModifiedAtPath(); // nothing new yet, the listing has barely begun
    for (int i = 0; i < 600; ++i)
        makeFile(QStringLiteral("new%1.txt").arg(i));
    level.fileModifiedAtPath();
    // 300 old and 600 new files. Whether the listing or the reconcile after it finds a new file is
    // a matter of timing, but it must appear exactly once.
    ASSERT_EQ(names(level).size(), 900);
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("old0.txt"))));
    level.fileModifiedAtPath();
    // Created after the reconcile was asked for, which may already have read the folder. A second
    // pass has to pick it up.
    makeFile(QStringLiteral("last.txt"));
    level.fileModifiedAtPath(); // while the one before runs
    // names() waits on isListing(), so the level has to report true while a reconcile runs or is
    // still due. Otherwise the old list would be read here.
    const QStringList after = names(level);
    // One file went and one came, so the count stays at 900 and proves little; the two checks
    // below tell what happened.
    EXPECT_EQ(after.size(), 900);
    EXPECT_TRUE(after.contains(QStringLiteral("last.txt")));
    EXPECT_FALSE(after.contains(QStringLiteral("old0.txt")));
    // A missing special value marks the entries added by change tracking. Those from the full
    // listing are left out of this check.
    for (const SKPItemEntryPtr &e : listedImages(level))
        EXPECT_FALSE(e->icon.isNull() && !e->special.has_value()) << qPrintable(e->name) << " was added without an icon";
}

TEST_F(FolderItemTest, ChangesInTheFolderReachTheLevel)
{
    // Set before the level exists, so that its watcher starts with the short delay; TearDown puts
    // the value back to 0.
    SKPViewController::setEventLatencyForTesting(0.05);
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Sub")));
    makeFile(QStringLiteral("kept.txt"));
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), {});
    ASSERT_TRUE(level.isWatching());
    int changes = 0;
    QObject::connect(&level, &SKPViewController::entriesChanged, [&changes] { ++changes; });

    makeFile(QStringLiteral("added.txt"));
    // The watcher reports in its own time, so the condition is tried repeatedly while the event
    // loop runs, for up to five seconds.
    EXPECT_TRUE(waitFor([&] { return names(level).contains(QStringLiteral("added.txt")); }));
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("added.txt"))));
    EXPECT_TRUE(waitFor([&] { return !names(level).contains(QStringLiteral("added.txt")); }));

    // A subfolder coming and going is a change of the folder; what happens inside it is not shown here.
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Sub2")));
    EXPECT_TRUE(waitFor([&] { return names(level).contains(QStringLiteral("Sub2")); }));
    ASSERT_TRUE(QDir(folder()).rmdir(QStringLiteral("Sub")));
    EXPECT_TRUE(waitFor([&] { return !names(level).contains(QStringLiteral("Sub")); }));
    // Several file events may arrive as one change, so no exact number can be expected.
    EXPECT_GT(changes, 0);
    // What remains is kept.txt and Sub2.
    EXPECT_EQ(names(level).size(), 2);
}

// Entries keep full URLs, which become wrong when the folder they were listed from is no longer
// the level's. The check announces a move only if it finds such an entry.
TEST_F(FolderItemTest, ContentsRepairPointsEntriesAtTheLevelsFolder)
{
    makeFile(QStringLiteral("a.txt"));
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), {});
    int moved = 0;
    QObject::connect(&level, &SKPViewController::contentsMoved, [&moved] { ++moved; });
    level.checkContentsValidity();
    EXPECT_EQ(moved, 0);
    // Entries that point at a folder whose name only begins like this one's are outside it.
    listedImages(level).first()->url = QUrl::fromLocalFile(folder() + QStringLiteral("2/a.txt"));
    // The entry now points to "Shown2/a.txt", while the level shows "Shown". A comparison of mere
    // text beginnings would take it for valid and miss the repair.
    level.checkContentsValidity();
    EXPECT_EQ(moved, 1);
    EXPECT_EQ(listedImages(level).first()->url, QUrl::fromLocalFile(path(QStringLiteral("a.txt"))));
}

// ---- Opening, going back

class OpeningTest : public FolderItemTest
{
protected:
    // The base class comes first, as it sets up the services and the folder. The hooks then record
    // the calls and answer true, so the level goes on as after a success.
    void SetUp() override
    {
        FolderItemTest::SetUp();
        // Keeps program and arguments as one line joined by spaces, which is why the tests look at
        // how the line ends.
        platform::Workspace::setLauncherForTesting([this](const QString &program, const QStringList &arguments) {
            launched << program + u' ' + arguments.join(u' ');
            return true;
        });
        platform::Workspace::setOpenerForTesting(QStringLiteral("/usr/bin/true"));
        platform::Workspace::setRevealCallForTesting([this](const QStringList &urls) {
            revealed << urls;
            return true;
        });
    }
    // The hooks are static and hold `this`, so they are cleared while the fixture still exists,
    // before the base class takes down the document.
    void TearDown() override
    {
        platform::Workspace::setLauncherForTesting({});
        platform::Workspace::setOpenerForTesting({});
        platform::Workspace::setRevealCallForTesting({});
        FolderItemTest::TearDown();
    }
    QStringList launched;
    QStringList revealed;
};

TEST_F(OpeningTest, FilesOpenThroughTheDesktopAndRevealShowsTheFolder)
{
    makeFile(QStringLiteral("doc.txt"));
    setRevealInFinder(true);
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), {});
    // doc.txt and the pseudo entry, which stands last.
    ASSERT_EQ(listedImages(level).size(), 2);
    level.openFile(path(QStringLiteral("doc.txt")), SKPItemInfo{std::nullopt, listedImages(level).first()});
    ASSERT_EQ(launched.size(), 1);
    EXPECT_TRUE(launched.first().endsWith(path(QStringLiteral("doc.txt"))));
    EXPECT_EQ(level.openingItemPath(), QUrl::fromLocalFile(path(QStringLiteral("doc.txt"))));

    // No path is given; the entry passed along is the pseudo entry. The folder shown to the user
    // is the level's own.
    level.openFile(QString(), SKPItemInfo{std::nullopt, listedImages(level).last()});
    EXPECT_EQ(launched.size(), 1) << "Reveal in Finder opens nothing";
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(revealed.first(), QUrl::fromLocalFile(folder()).toString());
}

// Checks both directions: the new level is on the stack as soon as openFolder() returns, while
// back() pops it after a delay on the clock.
TEST_F(OpeningTest, FolderPushesALevelAndBackPopsItLater)
{
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Sub")));
    // makeFile() only appends the name to the folder's path, so Sub has to exist already.
    makeFile(QStringLiteral("Sub/inner.txt"));
    platform::VirtualClock clock;
    // Timed steps now happen only when the test advances the clock. Listing is not held up by it,
    // since waitFor() measures real time.
    platform::Clock::setCurrent(&clock);
    KTDocument &doc = document();
    SKPNavigationController navigation;
    auto root = std::make_unique<SKPViewController>(QUrl::fromLocalFile(folder()), &doc, std::weak_ptr<SKPIconCache>());
    // Kept because the ownership moves to the navigation controller in the next line.
    SKPViewController *rootLevel = root.get();
    navigation.pushViewController(std::move(root), {});
    ASSERT_EQ(listedImages(*rootLevel).size(), 1);
    rootLevel->openFolder(path(QStringLiteral("Sub")), SKPItemInfo{std::nullopt, listedImages(*rootLevel).first()});
    ASSERT_EQ(navigation.viewControllers().size(), 2u);
    auto *sub = dynamic_cast<SKPViewController *>(navigation.topViewController());
    ASSERT_NE(sub, nullptr);
    EXPECT_FALSE(sub->isRoot());
    EXPECT_EQ(names(*sub), QStringList{QStringLiteral("inner.txt")});
    ASSERT_NE(sub->titleField(), nullptr);
    EXPECT_EQ(sub->titleField()->toolTip(), QStringLiteral("Sub"));
    EXPECT_TRUE(launched.isEmpty()) << "a folder is not handed to the desktop";

    sub->back();
    // At 0.05 seconds both levels are still there, at 0.05 + 0.06 = 0.11 the upper one is gone.
    // This leaves the delay some room between the two.
    clock.advance(0.05);
    EXPECT_EQ(navigation.viewControllers().size(), 2u);
    clock.advance(0.06);
    EXPECT_EQ(navigation.viewControllers().size(), 1u);
    // `clock` is a local variable, so it must not stay the current clock once the test returns.
    platform::Clock::setCurrent(nullptr);
}

// Builds a stack of four levels, the root with A, B and C, and has the top one close three of
// them.
TEST_F(OpeningTest, CloseViewControllersPopsOneLevelEveryStep)
{
    // Parents come first, as mkdir() creates just the last part of a path.
    for (const char *name : {"A", "A/B", "A/B/C"})
        ASSERT_TRUE(QDir(folder()).mkdir(QString::fromLatin1(name)));
    platform::VirtualClock clock;
    platform::Clock::setCurrent(&clock);
    KTDocument &doc = document();
    SKPNavigationController navigation;
    navigation.pushViewController(std::make_unique<SKPViewController>(QUrl::fromLocalFile(folder()), &doc, std::weak_ptr<SKPIconCache>()), {});
    QString at = folder();
    for (const char *name : {"A", "B", "C"}) {
        auto *top = static_cast<SKPViewController *>(navigation.topViewController());
        at += u'/' + QString::fromLatin1(name);
        // Each of these folders holds a single subfolder, so the first entry is the one to open.
        top->openFolder(at, SKPItemInfo{std::nullopt, listedImages(*top).first()});
    }
    ASSERT_EQ(navigation.viewControllers().size(), 4u);
    static_cast<SKPViewController *>(navigation.topViewController())->closeViewControllers(3);
    // Runs what is due without moving the time: the first pop happens at once, from four levels to
    // three.
    clock.runPending();
    EXPECT_EQ(navigation.viewControllers().size(), 3u);
    clock.advance(0.19);
    EXPECT_EQ(navigation.viewControllers().size(), 3u);
    // 0.19 + 0.01 makes 0.2 seconds, the time between two pops. The third follows at 0.4 and
    // leaves the root.
    clock.advance(0.01);
    EXPECT_EQ(navigation.viewControllers().size(), 2u);
    clock.advance(0.2);
    EXPECT_EQ(navigation.viewControllers().size(), 1u);
    platform::Clock::setCurrent(nullptr);
}

// ---- Drops

TEST_F(FolderItemTest, DropsCopyLinkOrMoveUnderUniqueNames)
{
    const QString outside = m_dir.path() + QStringLiteral("/Outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    // Makes a file outside the level's folder with its own name as content and returns its full
    // path.
    const auto source = [&outside](const QString &name) {
        QFile file(outside + u'/' + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
        return file.fileName();
    };
    makeFile(QStringLiteral("a.txt"));
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), {});

    // Copy onto a name that is taken: a-2.txt, and the dragged file stays.
    const QString a = source(QStringLiteral("a.txt"));
    // An empty target means the level's own folder. The result is the number of files that were
    // dropped successfully.
    EXPECT_EQ(level.dropFiles({a}, {}, SKPViewController::Copy), 1);
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("a-2.txt"))));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(names(level).contains(QStringLiteral("a-2.txt")));

    // Link: a link of the same (unique) name that leads to the dragged file.
    EXPECT_EQ(level.dropFiles({a}, {}, SKPViewController::Link), 1);
    // a.txt and a-2.txt are taken by now, so the next free number is 3.
    const QFileInfo link(path(QStringLiteral("a-3.txt")));
    EXPECT_TRUE(link.isSymLink());
    EXPECT_EQ(link.symLinkTarget(), QFileInfo(a).absoluteFilePath());

    // Move, and a move the drag's source does not allow, which copies.
    const QString b = source(QStringLiteral("b.txt"));
    const QString c = source(QStringLiteral("c.txt"));
    EXPECT_EQ(level.dropFiles({b}, {}, SKPViewController::Move), 1);
    EXPECT_FALSE(QFileInfo::exists(b));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("b.txt"))));
    // The last argument says whether the drag's source allows a move. With false the file is
    // copied and the original stays, but it still counts as one.
    EXPECT_EQ(level.dropFiles({c}, {}, SKPViewController::Move, false), 1);
    EXPECT_TRUE(QFileInfo::exists(c));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("c.txt"))));
    EXPECT_TRUE(alerts.isEmpty());
}

// The first part expects 0 and no alert for targets that take no files; the second expects an
// alert for one file of a drop while the other is copied.
TEST_F(FolderItemTest, DropsOnPackagesFilesLaunchersOrIntoThemselvesChangeNothing)
{
    // A folder on disk, but its ending makes it a package, which is treated like a file and not
    // filled.
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("Note.rtfd")));
    ASSERT_TRUE(QDir(folder()).mkpath(QStringLiteral("Box/Inner")));
    makeFile(QStringLiteral("plain.txt"));
    // If this launcher were started, it would create /tmp/skp-never; the test looks for that file
    // below.
    makeFile(QStringLiteral("tool.desktop"), 0, "[Desktop Entry]\nType=Application\nName=T\nExec=/bin/touch /tmp/skp-never\n");
    const QString dragged = path(QStringLiteral("plain.txt"));
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), {});
    EXPECT_EQ(level.dropFiles({dragged}, path(QStringLiteral("Note.rtfd")), SKPViewController::Copy), 0);
    EXPECT_EQ(level.dropFiles({dragged}, path(QStringLiteral("plain.txt")), SKPViewController::Copy), 0);
    EXPECT_EQ(level.dropFiles({dragged}, path(QStringLiteral("nothing-here")), SKPViewController::Copy), 0);
    // A launcher lying in some folder is no installed application: it never starts.
    EXPECT_EQ(level.dropFiles({dragged}, path(QStringLiteral("tool.desktop")), SKPViewController::Copy), 0);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/skp-never")));
    EXPECT_TRUE(QDir(path(QStringLiteral("Note.rtfd"))).isEmpty());
    EXPECT_TRUE(alerts.isEmpty());

    // A folder dropped into its own subfolder is refused with an alert; the next file still goes.
    EXPECT_EQ(level.dropFiles({path(QStringLiteral("Box")), dragged}, path(QStringLiteral("Box/Inner")), SKPViewController::Copy), 1);
    EXPECT_EQ(alerts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Box/Inner/Box"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("Box/Inner/plain.txt"))));
}

TEST_F(FolderItemTest, AColourThemeChangeRestylesEveryOpenLevelsTitle)
{
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Sub")));
    KTDocument &doc = document();
    // The document's folder is the parent of Sub, so this level is not the root and gets a title
    // and a back button, even without a navigation controller.
    SKPViewController sub(QUrl::fromLocalFile(path(QStringLiteral("Sub"))), &doc, {});
    ASSERT_NE(sub.titleField(), nullptr);
    ASSERT_NE(sub.backButton(), nullptr);
    EXPECT_TRUE(sub.titleField()->font().bold());
    TitleTheme::setSkpThemeSelectedTag(1);
    platform::NotificationCenter::defaultCenter().post(KTEdgeDocumentController::colorThemeDidChangeNotification);
    // Read right after the post, with no run of the event loop in between, so the level has to
    // restyle within that call.
    EXPECT_FALSE(sub.titleField()->font().bold());
    EXPECT_EQ(sub.titleField()->font().pixelSize(), 13);
    // The selected theme is static and would carry over into later tests.
    TitleTheme::setSkpThemeSelectedTag(0);
}

// The text of the label itself is shortened, not just its painting, so the test can read the
// result from text().
TEST_F(FolderItemTest, ALongFolderNameShortensAtItsEndInTheTitle)
{
    const QString name = QStringLiteral("A folder with a name far too long for the title bar of a small popup");
    ASSERT_TRUE(QDir(folder()).mkdir(name));
    SKPViewController sub(QUrl::fromLocalFile(path(name)), &document(), {});
    sub.view()->resize(220, 200);
    // Qt holds back the resize event of a hidden widget until it is shown, and the width available
    // to the title is known only after that.
    sub.view()->show();
    QCoreApplication::processEvents();
    const QString shown = sub.titleField()->text();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << qPrintable(shown);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("A folder"))) << qPrintable(shown);
    // The full name stays within reach as the tooltip.
    EXPECT_EQ(sub.titleField()->toolTip(), name);
    sub.view()->hide();
}
