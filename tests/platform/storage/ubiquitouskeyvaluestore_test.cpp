// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/ubiquitouskeyvaluestore.h"

#include "platform/data/propertylist.h"
#include "platform/storage/cloudcontainer.h"
#include "tests/fakes/logcapture.h"
#include "tests/fakes/steppedclock.h"
#include "tests/support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using platform::UbiquitousKeyValueStore;
using Entries = UbiquitousKeyValueStore::Entries;

namespace {

// The latency of the test's stores, and the virtual time that passes per turn while a test waits
// for the synced folder's watcher.
constexpr double kLatency = 1.0;
// Four steps make up one latency, so waiting passes through the delay gradually and does not jump
// over it.
constexpr double kStep = 0.25;

// Two machines: each its own local copy, both on one synced folder.
class KeyValueStoreTest : public testing::Test
{
protected:
    // The folder exists before the container is pointed at it. Stores that machine() makes later
    // share this one container, so changing its folder in a test affects them all.
    void SetUp() override
    {
        m_synced = skptest::homePath() + QStringLiteral("/Sync");
        QDir().mkpath(m_synced);
        m_container.setFolderPath(m_synced);
    }

    // The name decides the local file, so stores with different names have only the synced folder
    // in common. The caller owns the store; dropping it is like switching that machine off.
    std::unique_ptr<UbiquitousKeyValueStore> machine(const QString &name)
    {
        auto store = std::make_unique<UbiquitousKeyValueStore>(m_container, skptest::homePath() + u'/' + name + QStringLiteral(".plist"));
        store->setLatency(kLatency);
        return store;
    }
    [[nodiscard]] QString storeFile() const { return m_synced + u'/' + UbiquitousKeyValueStore::storeFileName(); }
    [[nodiscard]] QStringList syncedFiles() const
    {
        // Hidden files are listed too, since sync services leave files whose names start with a
        // dot. Sorting by name makes the list comparable with a sorted expectation.
        return QDir(m_synced).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    /// A store file as another machine (or the sync service) leaves it.
    static QByteArray storeBytes(const QVariantMap &entries)
    {
        // The layout is a dictionary "Entries" of keys, each with a "Value" and a "Time". The
        // result is dereferenced unchecked, so `entries` may hold only types a property list can
        // store.
        return *platform::writePropertyList(QVariantMap{{QStringLiteral("Entries"), entries}}, platform::PlistFormat::Xml);
    }
    // `time` is in milliseconds since the epoch, like the times of the stores' own values. A time
    // of 1 therefore loses to anything set during the test.
    static QVariantMap entry(const QVariant &value, qint64 time) { return {{QStringLiteral("Value"), value}, {QStringLiteral("Time"), time}}; }

    // Settles what the stores' watchers saw: virtual time goes on until `done`.
    [[nodiscard]] bool settles(const std::function<bool()> &done) { return m_clock.until(done, kStep); }

    skptest::SteppedClock m_clock;
    QString m_synced;
    platform::CloudContainer m_container;
};

} // namespace

TEST_F(KeyValueStoreTest, TwoWritersKeepBothKeysAndTheNewestValue)
{
    auto a = machine(QStringLiteral("a"));
    auto b = machine(QStringLiteral("b"));
    // Listens before the first write, so that A announcing its own values as external changes
    // would show up in the list checked below.
    QSignalSpy changedOnA(a.get(), &UbiquitousKeyValueStore::didChangeExternally);
    // The value comes first and the key second: BGColorSet2 is the key here.
    a->setString(QStringLiteral("#ff0000"), QStringLiteral("BGColorSet2"));
    a->setString(QStringLiteral("old"), QStringLiteral("shared"));
    // B's values are set later than A's, on the wall clock their times come from.
    for (const qint64 set = QDateTime::currentMSecsSinceEpoch(); QDateTime::currentMSecsSinceEpoch() == set;) {
    }
    // The loop above guarantees a later millisecond. With equal times the tie rule, and not the
    // order of writing, would choose between "old" and "new".
    b->setString(QStringLiteral("TAB1"), QStringLiteral("KTDefaultThemeIdentifier"));
    b->setString(QStringLiteral("new"), QStringLiteral("shared"));

    // B merged A's keys before writing; A learns of B's through the watcher, not from its own writes.
    EXPECT_EQ(b->stringForKey(QStringLiteral("BGColorSet2")), QStringLiteral("#ff0000"));
    ASSERT_TRUE(settles([&] { return a->stringForKey(QStringLiteral("shared")) == QStringLiteral("new"); }));
    EXPECT_EQ(a->stringForKey(QStringLiteral("KTDefaultThemeIdentifier")), QStringLiteral("TAB1"));
    QStringList announced;
    for (const QList<QVariant> &call : changedOnA)
        announced += call.first().toStringList();
    // Neither the number of announcements nor their order is fixed, so only the set of keys is
    // compared. BGColorSet2 must be missing from it, because A wrote that key itself.
    announced.removeDuplicates();
    announced.sort();
    EXPECT_EQ(announced, QStringList({QStringLiteral("KTDefaultThemeIdentifier"), QStringLiteral("shared")}));

    // A sync service that keeps the other machine's file without a conflict copy loses no key: the
    // machine that wrote it puts it back.
    ASSERT_TRUE(platform::writePropertyListFile(
        storeFile(), QVariantMap{{QStringLiteral("Entries"), QVariantMap{{QStringLiteral("x"), entry(1, 1)}}}}, platform::PlistFormat::Xml));
    // The file now holds only "x", so finding BGColorSet2 in it proves that a machine wrote its
    // own entries back.
    ASSERT_TRUE(settles([&] { return skptest::readFile(storeFile()).contains("BGColorSet2"); }));
    EXPECT_TRUE(skptest::readFile(storeFile()).contains("KTDefaultThemeIdentifier"));
    // The time of 1 does no harm here: B has no entry for "x" that could be newer. Comparing as a
    // number leaves the integer type read from the file out of it.
    ASSERT_TRUE(settles([&] { return b->objectForKey(QStringLiteral("x")).toLongLong() == 1; }));

    // A removal is a newer value too, and each machine's local copy keeps everything.
    a->removeObjectForKey(QStringLiteral("shared"));
    // The removal has to reach B as an entry with a newer time. If the key were merely absent from
    // A's file, B's older value would survive the merge.
    ASSERT_TRUE(settles([&] { return b->objectForKey(QStringLiteral("shared")).isNull(); }));
    EXPECT_EQ(syncedFiles(), QStringList({UbiquitousKeyValueStore::storeFileName()}));
    // Opens a second store on B's local file, which must give the same entries as the store still
    // in memory.
    UbiquitousKeyValueStore reopened(m_container, b->localPath());
    EXPECT_EQ(reopened.dictionaryRepresentation(), b->dictionaryRepresentation());
}

TEST_F(KeyValueStoreTest, ConflictCopiesAreMergedThenRemovedAndOtherFilesLeftAlone)
{
    auto a = machine(QStringLiteral("a"));
    a->setString(QStringLiteral("mine"), QStringLiteral("k"));
    a->setString(QStringLiteral("kept"), QStringLiteral("only-here"));
    // Takes off the six characters of ".plist", so that a conflict suffix can be put between the
    // name and the ending.
    const QString stem = UbiquitousKeyValueStore::storeFileName().chopped(6);
    // One minute ahead of now, so "theirs" is newer than the "mine" written just before.
    const qint64 later = QDateTime::currentMSecsSinceEpoch() + 60000;
    // Each sync service names its copies its own way.
    skptest::writeFile(m_synced + u'/' + stem + QStringLiteral(".sync-conflict-20261219-081000-ABCDEFG.plist"),
                       storeBytes({{QStringLiteral("k"), entry(QStringLiteral("theirs"), later)}}));
    // This copy tests both outcomes of an old time: "other" is taken over because A lacks it,
    // while "stale" loses to "kept".
    skptest::writeFile(m_synced + u'/' + stem + QStringLiteral(" (conflicted copy 2026-12-19 081000).plist"),
                       storeBytes({{QStringLiteral("other"), entry(42, 1)}, {QStringLiteral("only-here"), entry(QStringLiteral("stale"), 1)}}));
    // These names come close to a conflict copy without being one: the second contains the store's
    // full name, and the third says "conflicted copy" but belongs to another file. Removing either
    // would destroy data the store does not own.
    const QStringList foreign{QStringLiteral(".stfolder"), QStringLiteral(".syncthing.") + UbiquitousKeyValueStore::storeFileName() + QStringLiteral(".tmp"),
                              QStringLiteral("Notes conflicted copy.plist")};
    for (const QString &name : foreign)
        skptest::writeFile(m_synced + u'/' + name, "not ours");

    // Called directly, so the merge and the removal of the copies are checked without waiting for
    // the watcher.
    ASSERT_TRUE(a->synchronize());
    EXPECT_EQ(a->stringForKey(QStringLiteral("k")), QStringLiteral("theirs"));
    EXPECT_EQ(a->objectForKey(QStringLiteral("other")).toLongLong(), 42);
    EXPECT_EQ(a->stringForKey(QStringLiteral("only-here")), QStringLiteral("kept"));
    QStringList expected = foreign + QStringList{UbiquitousKeyValueStore::storeFileName()};
    expected.sort();
    EXPECT_EQ(syncedFiles(), expected);
    for (const QString &name : foreign)
        EXPECT_EQ(skptest::readFile(m_synced + u'/' + name), "not ours");

    // A newcomer reads the merged store.
    auto b = machine(QStringLiteral("b"));
    EXPECT_EQ(b->dictionaryRepresentation(), a->dictionaryRepresentation());
}

TEST_F(KeyValueStoreTest, DamagedStoreIsKeptAsideAndNoValueIsLost)
{
    auto a = machine(QStringLiteral("a"));
    a->setString(QStringLiteral("#00ff00"), QStringLiteral("BGColorSet1"));
    skptest::LogCapture log;
    // The two cases fail at different stages: the first cannot be parsed at all, while the second
    // is a valid property list whose root is an array and so has no entries.
    const struct {
        const char *what;
        QByteArray bytes;
    } damaged[] = {
        {"not a property list", "{\"half a"},
        {"no entries", *platform::writePropertyList(QVariantList{1, 2}, platform::PlistFormat::Xml)},
    };
    for (const auto &c : damaged) {
        SCOPED_TRACE(c.what);
        skptest::writeFile(storeFile(), c.bytes);
        // A damaged store does not make synchronizing fail; A's local values are enough to write a
        // new one.
        ASSERT_TRUE(a->synchronize());
        EXPECT_EQ(a->stringForKey(QStringLiteral("BGColorSet1")), QStringLiteral("#00ff00"));
        const QStringList aside = QDir(m_synced).entryList({UbiquitousKeyValueStore::storeFileName() + QStringLiteral(".damaged-*")});
        ASSERT_FALSE(aside.isEmpty());
        // The bytes must be unchanged, so that whatever was in the damaged file can still be
        // recovered by hand.
        EXPECT_EQ(skptest::readFile(m_synced + u'/' + aside.last()), c.bytes);
        // Clears the folder for the next round, whose check would otherwise find a file from this
        // one.
        for (const QString &name : aside)
            QFile::remove(m_synced + u'/' + name);
    }
    EXPECT_TRUE(log.contains(QStringLiteral("is damaged")));
    // The store written in its place holds the values again.
    EXPECT_EQ(machine(QStringLiteral("b"))->stringForKey(QStringLiteral("BGColorSet1")), QStringLiteral("#00ff00"));
}

TEST_F(KeyValueStoreTest, WritesWithoutSyncedFolderArePushedOnceOneIsNamed)
{
    // Undoes the folder that SetUp() named, before the store is created, so the store starts with
    // nowhere to sync.
    m_container.setFolderPath({});
    auto a = machine(QStringLiteral("a"));
    a->setString(QStringLiteral("offline"), QStringLiteral("k"));
    // False means that nothing was synced, not that the value is lost: it can still be read
    // locally.
    EXPECT_FALSE(a->synchronize());
    EXPECT_TRUE(a->storePath().isEmpty());
    EXPECT_EQ(a->stringForKey(QStringLiteral("k")), QStringLiteral("offline"));
    // A QSize has no form in a property list, so the store refuses it and reports that to the
    // caller.
    EXPECT_FALSE(a->setObject(QVariant::fromValue(QSize(1, 2)), QStringLiteral("bad")));

    m_container.setFolderPath(m_synced);
    // Nothing calls synchronize() here. Naming the folder has to be enough for the store to push
    // what it holds.
    ASSERT_TRUE(settles([&] { return QFileInfo::exists(storeFile()); }));
    EXPECT_EQ(machine(QStringLiteral("b"))->stringForKey(QStringLiteral("k")), QStringLiteral("offline"));
}

TEST(KeyValueStoreMerge, NewestWinsAndTiesSettleTheSameWayEverywhere)
{
    using Entry = UbiquitousKeyValueStore::Entry;
    const struct {
        const char *what;
        // An entry is an optional value with its time. An empty value stands for a removal, which
        // keeps its time so that it can compete with values.
        Entry a, b, winner;
    } cases[] = {
        {"newer value", {QVariant(1), 10}, {QVariant(2), 20}, {QVariant(2), 20}},
        {"newer removal", {QVariant(1), 10}, {std::nullopt, 20}, {std::nullopt, 20}},
        {"older removal", {QVariant(1), 30}, {std::nullopt, 20}, {QVariant(1), 30}},
        {"tie of values", {QVariant(QStringLiteral("x")), 10}, {QVariant(QStringLiteral("y")), 10}, {QVariant(QStringLiteral("y")), 10}},
        {"tie with a removal", {std::nullopt, 10}, {QVariant(1), 10}, {QVariant(1), 10}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Besides the disputed "k", each side has a key of its own, which the merge must keep.
        const Entries a{{QStringLiteral("k"), c.a}, {QStringLiteral("a"), {QVariant(1), 1}}};
        const Entries b{{QStringLiteral("k"), c.b}, {QStringLiteral("b"), {QVariant(2), 1}}};
        const Entries ab = UbiquitousKeyValueStore::merged(a, b);
        // Machines merge in different orders. If the result depended on the order, two of them
        // could settle on different values for a tie and never agree.
        EXPECT_EQ(ab, UbiquitousKeyValueStore::merged(b, a));
        EXPECT_EQ(ab.value(QStringLiteral("k")), c.winner);
        // The three keys are "k", "a" and "b". The count also holds where a removal wins, so the
        // merge keeps the removal as an entry and does not drop the key.
        EXPECT_EQ(ab.size(), 3);
    }
}
