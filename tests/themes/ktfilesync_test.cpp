// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ktfilesync.h"

#include "platform/storage/cloudcontainer.h"
#include "platform/storage/fileoperations.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "platform/data/userdefaults.h"
#include "tests/support/test_env.h"
#include "tests/themes/themefixtures.h"
#include "themes/thememanager.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <memory>

namespace {

// Checks how KTFileSync keeps a local folder of theme bundles in step with the "Mobile Themes"
// folder of a cloud container. Each "machine" is a KTFileSync with its own local folder, and those
// in one test share a container and a key-value store, so two of them can pass changes to each
// other through the synced folder. Bundles are made with fixed dates, since the dates decide which
// side is copied. The tests then run or await a sync and compare folder listings, contents and the
// paths reported by its signals.
QStringList names(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

void setDate(const QString &path, qint64 secs)
{
    // Access and modification time are both set, in whole seconds, so equal arguments give exactly
    // equal dates.
    const struct timespec times[2] = {{secs, 0}, {secs, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

// A theme bundle holding one file, dated `secs`.
QString makeBundle(const QString &folder, const QString &name, const QByteArray &contents, qint64 secs)
{
    const QString bundle = folder + u'/' + name + QStringLiteral(".notesthemebundle");
    // Starting from an empty bundle keeps files of an earlier one from adding their own dates.
    QDir(bundle).removeRecursively();
    skptest::writeFile(bundle + QStringLiteral("/contents"), contents);
    // The folder is dated last: creating a file in it moves its modification time to the present.
    // Setting the date of a file already there leaves the folder's date alone.
    setDate(bundle + QStringLiteral("/contents"), secs);
    setDate(bundle, secs);
    return bundle;
}

// The comparison table writes an absent bundle as empty contents, so it counts on reading a
// missing file to give an empty array.
QByteArray contentsOf(const QString &bundle)
{
    return skptest::readFile(bundle + QStringLiteral("/contents"));
}

QString bundleName(const char *name)
{
    return QString::fromUtf8(name) + QStringLiteral(".notesthemebundle");
}

class FileSyncTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_synced = skptest::homePath() + QStringLiteral("/Sync");
        QDir().mkpath(m_synced);
        // The container gets its folder before the store is built on it.
        m_cloud.setFolderPath(m_synced);
        m_store = std::make_unique<platform::UbiquitousKeyValueStore>(m_cloud, skptest::homePath() + QStringLiteral("/kv.plist"));
    }

    /// A machine's sync of its own local folder, started.
    std::unique_ptr<KTFileSync> machine(const QString &name)
    {
        auto sync = unstarted(name);
        // The wait runs the event loop, which the start needs. EXPECT is used because a fatal
        // assertion cannot return from a function that has a result.
        EXPECT_TRUE(QTest::qWaitFor([&] { return sync->isStarted(); }, 5000));
        return sync;
    }
    /// The same, still looking for the synced folder.
    std::unique_ptr<KTFileSync> unstarted(const QString &name)
    {
        KTFileSyncOptions options;
        // The options carry bare pointers and the callbacks capture the fixture, so a sync must
        // not outlive it. The tests hold theirs in local variables, which go first.
        options.container = &m_cloud;
        options.store = m_store.get();
        options.latency = 0.05;
        // Bundles are matched by file name alone, and the list is read at each call, so a test can
        // change it after the sync was made.
        options.isDownloaded = [this](const QString &path) { return !m_notDownloaded.contains(QFileInfo(path).fileName()); };
        // The request is only noted down. Nothing arrives, so a bundle listed as not downloaded
        // stays so for the whole test.
        options.startDownloading = [this](const QString &path) { m_downloadsStarted << QFileInfo(path).fileName(); };
        return std::make_unique<KTFileSync>(skptest::homePath() + u'/' + name, options);
    }
    // Follows m_synced, not the container: it still names the first folder after a test points
    // m_cloud elsewhere.
    [[nodiscard]] QString remote() const { return m_synced + QStringLiteral("/Mobile Themes"); }

    QString m_synced;
    // Declared before the store built from it, and therefore destroyed after it.
    platform::CloudContainer m_cloud;
    std::unique_ptr<platform::UbiquitousKeyValueStore> m_store;
    QStringList m_notDownloaded;
    QStringList m_downloadsStarted;
};

} // namespace

TEST_F(FileSyncTest, ComparingTheTwoFolders)
{
    struct Case {
        const char *what;
        std::function<void(const QString &local, const QString &remote)> prepare;
        QStringList notDownloaded;
        QByteArray localAfter, remoteAfter; // contents of "T" afterwards; empty: none there
        QStringList reported;               // "local"/"remote" for the T reported
    };
    // The newer side is copied over the older one, and the path reported is that of the side
    // written to. With equal dates nothing is copied even if the contents differ.
    const Case cases[] = {
        {"equal dates",
         [](const QString &l, const QString &r) {
             makeBundle(l, QStringLiteral("T"), "mine", 1000);
             makeBundle(r, QStringLiteral("T"), "theirs", 1000);
         },
         {}, "mine", "theirs", {}},
        {"local newer",
         [](const QString &l, const QString &r) {
             makeBundle(l, QStringLiteral("T"), "mine", 2000);
             makeBundle(r, QStringLiteral("T"), "theirs", 1000);
         },
         {}, "mine", "mine", {QStringLiteral("remote")}},
        {"remote newer",
         [](const QString &l, const QString &r) {
             makeBundle(l, QStringLiteral("T"), "mine", 1000);
             makeBundle(r, QStringLiteral("T"), "theirs", 2000);
         },
         {}, "theirs", "theirs", {QStringLiteral("local")}},
        {"a picture changed inside the remote bundle, the folder's own date not",
         [](const QString &l, const QString &r) {
             makeBundle(l, QStringLiteral("T"), "mine", 1000);
             // Only the inner file is dated 3000 while both folders stay at 1000, so the remote
             // bundle wins only if the dates of the files inside count.
             setDate(makeBundle(r, QStringLiteral("T"), "theirs", 1000) + QStringLiteral("/contents"), 3000);
         },
         {}, "theirs", "theirs", {QStringLiteral("local")}},
        {"remote only", [](const QString &, const QString &r) { makeBundle(r, QStringLiteral("T"), "theirs", 1000); }, {}, "theirs",
         "theirs", {QStringLiteral("local")}},
        {"local only, never in the synced folder: uploaded, not removed",
         [](const QString &l, const QString &) { makeBundle(l, QStringLiteral("T"), "mine", 1000); }, {}, "mine", "mine",
         {QStringLiteral("remote")}},
        {"remote newer but not downloaded: the local one stays",
         [](const QString &l, const QString &r) {
             makeBundle(l, QStringLiteral("T"), "mine", 1000);
             // By date alone the remote bundle would win, 2000 against 1000; its name in the
             // not-downloaded list is what holds the copy back.
             makeBundle(r, QStringLiteral("T"), "theirs", 2000);
         },
         {bundleName("T")}, "mine", "theirs", {}},
        {"remote only, not downloaded", [](const QString &, const QString &r) { makeBundle(r, QStringLiteral("T"), "theirs", 1000); },
         {bundleName("T")}, "", "theirs", {}},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh local folder for each case keeps the cases apart. The counter goes up here, and
        // the sync below must use the same value: the first case has "Local1" in both places.
        const QString localFolder = skptest::homePath() + QStringLiteral("/Local%1").arg(++round);
        // All cases share the synced folder, so the bundle of the case before has to go.
        QDir(remote()).removeRecursively();
        QDir().mkpath(remote());
        QDir().mkpath(localFolder);
        c.prepare(localFolder, remote());
        m_notDownloaded = c.notDownloaded;
        m_downloadsStarted.clear();
        // Not yet started, so that the spy is in place before the first sync can end.
        auto sync = unstarted(QStringLiteral("Local%1").arg(round));
        QSignalSpy ended(sync.get(), &KTFileSync::syncDidEnd);
        // Its start runs the first sync.
        ASSERT_TRUE(QTest::qWaitFor([&] { return ended.size() == 1; }, 5000));
        sync->sync();
        // Checked without waiting: sync() has to send its end signal before it returns.
        ASSERT_EQ(ended.size(), 2);

        const QString localT = localFolder + u'/' + bundleName("T");
        const QString remoteT = remote() + u'/' + bundleName("T");
        EXPECT_EQ(contentsOf(localT), c.localAfter);
        EXPECT_EQ(contentsOf(remoteT), c.remoteAfter);
        // A download is asked for in just those cases that list a bundle as not downloaded.
        EXPECT_EQ(m_downloadsStarted.contains(bundleName("T")), !c.notDownloaded.isEmpty());
        QStringList reported;
        for (const QString &side : c.reported)
            reported << (side == QLatin1String("local") ? localT : remoteT);
        // The signal's argument is the list of bundle paths written by that sync.
        EXPECT_EQ(ended.at(0).first().toStringList(), reported);
        // Settled: whatever the first sync copied, the next one copies nothing.
        EXPECT_TRUE(ended.at(1).first().toStringList().isEmpty());
        // A copy must take the date of its source as well. Were it dated at the time of copying,
        // it would look newer, and the next sync would copy it back. Cases where the sides differ
        // or a bundle is absent have nothing to compare.
        if (!c.localAfter.isEmpty() && c.localAfter == c.remoteAfter) {
            EXPECT_EQ(platform::FileOperations::modificationDate(localT).toSecsSinceEpoch(),
                      platform::FileOperations::modificationDate(remoteT).toSecsSinceEpoch());
        }
    }
}

TEST_F(FileSyncTest, ChangesOnOneMachineReachTheOther)
{
    auto a = machine(QStringLiteral("A"));
    auto b = machine(QStringLiteral("B"));
    const QString aLocal = a->localFolder();
    const QString bLocal = b->localFolder();
    // The steps build on each other: the bundle added first is then renamed, and the renamed one
    // deleted. Each changes the local folder of A on disk first and then tells its sync about it.
    struct Step {
        const char *what;
        std::function<void()> onA;
        QStringList onBAfter;
    };
    const Step steps[] = {
        {"add",
         [&] {
             makeBundle(aLocal, QStringLiteral("Owl"), "owl", 1000);
             // The spy is made before the call so that the end of the upload cannot be missed.
             // Waiting for it ensures that B finds the complete bundle.
             QSignalSpy uploaded(a.get(), &KTFileSync::uploadDidEnd);
             a->addFileToRemote(aLocal + u'/' + bundleName("Owl"));
             ASSERT_TRUE(uploaded.wait(5000));
         },
         {bundleName("Owl")}},
        {"rename",
         [&] {
             QDir().rename(aLocal + u'/' + bundleName("Owl"), aLocal + u'/' + bundleName("Barn Owl"));
             // The old path comes first, then the new one; by now the old one no longer exists on
             // disk.
             a->renameFile(aLocal + u'/' + bundleName("Owl"), aLocal + u'/' + bundleName("Barn Owl"));
         },
         {bundleName("Barn Owl")}},
        {"delete",
         [&] {
             platform::FileOperations::removeItem(aLocal + u'/' + bundleName("Barn Owl"));
             a->localFileDeleted(aLocal + u'/' + bundleName("Barn Owl"));
         },
         {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.onA();
        // After the delete step B still holds "Barn Owl" while the synced folder does not. B must
        // remove it, not upload it as a new theme of its own. The sync of A that follows would
        // bring it back if B had got this wrong.
        b->sync();
        EXPECT_EQ(names(bLocal), step.onBAfter);
        a->sync();
        EXPECT_EQ(names(aLocal), step.onBAfter);
        EXPECT_EQ(names(remote()), step.onBAfter);
    }
}

TEST_F(FileSyncTest, ThemesOfALostOrOtherSyncedFolderAreNeverRemoved)
{
    auto a = machine(QStringLiteral("A"));
    // Put straight into the synced folder, so A knows the theme as one that came from there. Its
    // absence later could then be mistaken for a deletion.
    makeBundle(remote(), QStringLiteral("Owl"), "owl", 1000);
    a->sync();
    ASSERT_EQ(names(a->localFolder()), QStringList{bundleName("Owl")});

    // The synced folder cannot be listed (unmounted): nothing goes.
    QDir().rename(remote(), remote() + QStringLiteral(" away"));
    a->sync();
    EXPECT_EQ(names(a->localFolder()), QStringList{bundleName("Owl")});
    // Put back before the switch, so the next part tests a change of folder and not a lost one.
    QDir().rename(remote() + QStringLiteral(" away"), remote());

    // Another synced folder, which never held it: the theme is uploaded there, not removed.
    const QString other = skptest::homePath() + QStringLiteral("/Other");
    QDir().mkpath(other);
    m_cloud.setFolderPath(other);
    // No sync() is called from here on: A has to notice the new folder, create "Mobile Themes" in
    // it and upload by itself, within five seconds for each check.
    QTRY_COMPARE_WITH_TIMEOUT(a->remoteFolder(), other + QStringLiteral("/Mobile Themes"), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(names(other + QStringLiteral("/Mobile Themes")), QStringList{bundleName("Owl")}, 5000);
    EXPECT_EQ(names(a->localFolder()), QStringList{bundleName("Owl")});
}

TEST_F(FileSyncTest, StartCopiesTheSyncedColourSetsAndWatchesTheSyncedFolder)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // Set 1 exists only in the local defaults and set 2 only in the store. Both are written before
    // the machine starts, because the start does the copying.
    defaults.setString(QStringLiteral("#111111"), QStringLiteral("BGColorSet1"));
    defaults.setString(QStringLiteral("Mine"), QStringLiteral("BGColorSetTitle1"));
    m_store->setString(QStringLiteral("#ff0000"), QStringLiteral("BGColorSet2"));
    m_store->setString(QStringLiteral("Work"), QStringLiteral("BGColorSetTitle2"));
    auto a = machine(QStringLiteral("A"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("BGColorSet2")), QStringLiteral("#ff0000"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("BGColorSetTitle2")), QStringLiteral("Work"));
    // Keys the store does not hold stay as they are.
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("BGColorSet1")), QStringLiteral("#111111"));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("BGColorSetTitle1")), QStringLiteral("Mine"));
    // The start also records a date for the synced folder.
    EXPECT_TRUE(defaults.contains(QStringLiteral("RemoteFolderModificationDate")));

    // Another machine's new theme comes in by itself.
    makeBundle(remote(), QStringLiteral("Owl"), "owl", 1000);
    // Nothing calls sync() here, so the theme can arrive only through the watch on the synced
    // folder.
    QTRY_COMPARE_WITH_TIMEOUT(names(a->localFolder()), QStringList{bundleName("Owl")}, 5000);
}

TEST_F(FileSyncTest, LibraryReadsItsCollectionsAgainAfterASyncAndSyncsTheDefaultTheme)
{
    themetest::resetThemeDefaults();
    const QString custom = skptest::homePath() + QStringLiteral("/Custom");
    // The first folder is never created, so there are no built-in themes and the library starts
    // empty.
    ThemeManager library(skptest::homePath() + QStringLiteral("/no-built-ins"), custom);
    ASSERT_TRUE(QTest::qWaitFor([&] { return library.fileSync().isStarted(); }, 5000));
    EXPECT_TRUE(library.collections().isEmpty());

    // A bundle from another machine.
    const QString bundle = remote() + QStringLiteral("/Birds.notesthemebundle");
    themetest::writeDescription(bundle, QStringLiteral("Birds"), {themetest::character(QStringLiteral("OWL"))});
    QSignalSpy loaded(&library, &ThemeManager::collectionsDidLoad);
    library.fileSync().sync();
    // The event loop isn't run in between, so the collections must have been read again by the
    // time sync() returns.
    EXPECT_FALSE(loaded.isEmpty());
    ASSERT_EQ(library.collections().size(), 1);
    EXPECT_EQ(library.collections().first()->key(), QStringLiteral("Birds"));

    library.setDefaultThemeIdentifier(QStringLiteral("OWL"));
    // Choosing a default theme must write it to the shared store at once, where other machines can
    // read it.
    EXPECT_EQ(platform::UbiquitousKeyValueStore::defaultStore().stringForKey(QStringLiteral("KTDefaultThemeIdentifier")),
              QStringLiteral("OWL"));
}
