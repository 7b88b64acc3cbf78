// SPDX-License-Identifier: GPL-3.0-or-later
// Following a file or folder itself: a move to another folder, a new name, or a folder above it
// moved or renamed reports the new path once per burst; what happens inside the folder reports
// nothing; the item's own attributes report apart.

#include "platform/storage/itemtracker.h"

#include "tests/fakes/steppedclock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <sys/xattr.h>

using platform::ItemTracker;

namespace {

// Seconds of virtual time per turn while waiting for a delivery: less than the leading delay, so
// a test sees how soon it came.
constexpr double kStep = 0.05;

} // namespace

TEST(ItemTracker, FollowsMovesAndRenames)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Watched"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Trash/files"))));
    skptest::SteppedClock clock;
    QStringList reports;
    ItemTracker tracker;
    ASSERT_TRUE(tracker.start(folder, 1.0, [&reports](const QString &path) { reports << path; }));
    // A second item renamed after the change inside: once it is reported, the change inside has
    // been read (one inotify queue serves both) and would have been reported too.
    const QString marker = dir.filePath(QStringLiteral("Marker"));
    ASSERT_TRUE(QDir().mkpath(marker));
    QStringList markerReports;
    ItemTracker markerTracker;
    ASSERT_TRUE(markerTracker.start(marker, 1.0, [&markerReports](const QString &path) { markerReports << path; }));

    QFile inside(folder + QStringLiteral("/note.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    ASSERT_TRUE(QDir().rename(marker, marker + QStringLiteral("2")));
    ASSERT_TRUE(clock.until([&] { return !markerReports.isEmpty(); }, kStep));
    clock.advance(2.0);
    EXPECT_TRUE(reports.isEmpty()) << "changes inside are not the folder's";

    // Renamed and then moved away within one burst: one report, with where it is now.
    const QString renamed = dir.filePath(QStringLiteral("Renamed"));
    const QString trashed = dir.filePath(QStringLiteral("Trash/files/Renamed"));
    ASSERT_TRUE(QDir().rename(folder, renamed));
    ASSERT_TRUE(QDir().rename(renamed, trashed));
    ASSERT_TRUE(clock.until([&] { return !reports.isEmpty(); }, kStep));
    clock.advance(2.0);
    EXPECT_EQ(reports, QStringList{trashed});
    EXPECT_EQ(tracker.currentPath(), trashed);

    ASSERT_TRUE(QDir(trashed).removeRecursively());
    EXPECT_TRUE(tracker.currentPath().isEmpty()) << "a removed folder is nowhere";
}

TEST(ItemTracker, FollowsWhenAFolderAboveIsRenamedOrMoved)
{
    QTemporaryDir dir;
    // A folder and a saved-search file, both two levels below the folder that moves.
    const QString grandparent = dir.filePath(QStringLiteral("Grand"));
    const QString folder = grandparent + QStringLiteral("/Parent/Watched");
    const QString file = grandparent + QStringLiteral("/Parent/Find.savedSearch");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile search(file);
    ASSERT_TRUE(search.open(QIODevice::WriteOnly));
    search.close();
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Elsewhere"))));

    for (const QString &item : {folder, file}) {
        SCOPED_TRACE(item.toStdString());
        const QString start = QFileInfo(item).absoluteFilePath();
        skptest::SteppedClock clock;
        QStringList reports;
        ItemTracker tracker;
        ASSERT_TRUE(tracker.start(start, 0.05, [&reports](const QString &path) { reports << path; }));
        EXPECT_GE(tracker.watchCount(), 3) << "the item, its parent and its grandparent at least";

        const QString renamed = dir.filePath(QStringLiteral("Renamed"));
        ASSERT_TRUE(QDir().rename(grandparent, renamed));
        const QString afterRename = QString(start).replace(grandparent, renamed);
        ASSERT_TRUE(clock.until([&] { return !reports.isEmpty(); }, kStep));
        EXPECT_EQ(reports, QStringList{afterRename});

        // The new way is watched: a further move of another folder above is followed too.
        const QString moved = dir.filePath(QStringLiteral("Elsewhere/Parent"));
        ASSERT_TRUE(QDir().rename(renamed + QStringLiteral("/Parent"), moved));
        const QString afterMove = moved + u'/' + QFileInfo(start).fileName();
        ASSERT_TRUE(clock.until([&] { return reports.size() == 2; }, kStep));
        EXPECT_EQ(reports.last(), afterMove);

        // Back where it was, for the next item.
        ASSERT_TRUE(QDir().mkpath(grandparent));
        ASSERT_TRUE(QDir().rename(moved, grandparent + QStringLiteral("/Parent")));
        ASSERT_TRUE(QDir(renamed).removeRecursively());
    }
}

TEST(ItemTracker, ReportsTheItemsOwnAttributesApart)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Watched"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile inside(folder + QStringLiteral("/note.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    const QString marker = dir.filePath(QStringLiteral("Marker"));
    ASSERT_TRUE(QDir().mkpath(marker));
    skptest::SteppedClock clock;
    int moves = 0;
    int attributes = 0;
    ItemTracker tracker;
    tracker.setAttributesCallback([&attributes] { ++attributes; });
    ASSERT_TRUE(tracker.start(folder, 10.0, [&moves](const QString &) { ++moves; }));
    int markerAttributes = 0;
    ItemTracker markerTracker;
    markerTracker.setAttributesCallback([&markerAttributes] { ++markerAttributes; });
    ASSERT_TRUE(markerTracker.start(marker, 10.0, [](const QString &) {}));

    const QByteArray value = "x";
    if (::setxattr(QFile::encodeName(inside.fileName()).constData(), "user.skp.test", value.constData(), 1, 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    // Once the marker's change behind it is reported, the entry's was read.
    ASSERT_EQ(::setxattr(QFile::encodeName(marker).constData(), "user.skp.test", value.constData(), 1, 0), 0);
    ASSERT_TRUE(clock.until([&] { return markerAttributes == 1; }, kStep));
    clock.advance(20.0);
    EXPECT_EQ(attributes, 0) << "an entry's attributes are not the folder's";

    // An isolated change arrives after the leading delay, not the latency.
    ASSERT_EQ(::setxattr(QFile::encodeName(folder).constData(), "user.skp.test", value.constData(), 1, 0), 0);
    ASSERT_TRUE(clock.untilScheduled());
    clock.advance(ItemTracker::kLeadingDelay * 0.9);
    EXPECT_EQ(attributes, 0);
    clock.advance(ItemTracker::kLeadingDelay * 0.2);
    EXPECT_EQ(attributes, 1) << "an isolated change arrives at once";
    // One right after it waits for the latency since that delivery.
    ASSERT_EQ(::setxattr(QFile::encodeName(folder).constData(), "user.skp.test", "y", 1, 0), 0);
    ASSERT_TRUE(clock.untilScheduled());
    clock.advance(9.0);
    EXPECT_EQ(attributes, 1) << "a burst arrives once per latency at most";
    clock.advance(1.5);
    EXPECT_EQ(attributes, 2);
    EXPECT_EQ(moves, 0);
}

// The inotify instances this process holds.
int inotifyInstances()
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        count += QFileInfo(fds.filePath(fd)).symLinkTarget().contains(u"inotify") ? 1 : 0;
    return count;
}

TEST(ItemTracker, ManyItemsShareOneInstanceAndTheFoldersAboveThem)
{
    QTemporaryDir dir;
    const QString parent = dir.filePath(QStringLiteral("Parent"));
    constexpr int kItems = 60;
    for (int i = 0; i < kItems; ++i)
        ASSERT_TRUE(QDir().mkpath(parent + QStringLiteral("/Item%1").arg(i)));
    const int before = inotifyInstances();
    skptest::SteppedClock clock;
    QStringList reports;
    std::vector<std::unique_ptr<ItemTracker>> trackers;
    for (int i = 0; i < kItems; ++i) {
        trackers.push_back(std::make_unique<ItemTracker>());
        ASSERT_TRUE(trackers.back()->start(parent + QStringLiteral("/Item%1").arg(i), 0.05,
                                           [&reports](const QString &path) { reports << path; }));
    }
    EXPECT_LE(inotifyInstances() - before, 1) << "one instance for all of them";

    // One stops early: the folders above stay watched for the others.
    trackers.front().reset();
    const QString renamed = dir.filePath(QStringLiteral("Renamed"));
    ASSERT_TRUE(QDir().rename(parent, renamed));
    ASSERT_TRUE(clock.until([&] { return reports.size() == kItems - 1; }, kStep));
    clock.advance(1.0);
    EXPECT_EQ(reports.size(), kItems - 1);
    EXPECT_TRUE(reports.contains(renamed + QStringLiteral("/Item%1").arg(kItems - 1)));
    EXPECT_FALSE(reports.contains(renamed + QStringLiteral("/Item0")));
}

TEST(ItemTracker, RefusesWhatIsMissing)
{
    QTemporaryDir dir;
    ItemTracker tracker;
    QString error;
    EXPECT_FALSE(tracker.start(dir.filePath(QStringLiteral("missing")), 1, [](const QString &) {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(tracker.isRunning());
}
