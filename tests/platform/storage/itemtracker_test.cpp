// SPDX-License-Identifier: GPL-3.0-or-later
// Following a folder itself: a move to another folder or a new name reports the new path once per
// burst; what happens inside the folder reports nothing.

#include "platform/storage/itemtracker.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using platform::ItemTracker;

namespace {

bool waitFor(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

} // namespace

TEST(ItemTracker, FollowsMovesAndRenames)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("Watched"));
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Trash/files"))));
    QStringList reports;
    ItemTracker tracker;
    ASSERT_TRUE(tracker.start(folder, 0.05, [&reports](const QString &path) { reports << path; }));

    QFile inside(folder + QStringLiteral("/note.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.close();
    QTest::qWait(150);
    EXPECT_TRUE(reports.isEmpty()) << "changes inside are not the folder's";

    // Renamed and then moved away within one burst: one report, with where it is now.
    const QString renamed = dir.filePath(QStringLiteral("Renamed"));
    const QString trashed = dir.filePath(QStringLiteral("Trash/files/Renamed"));
    ASSERT_TRUE(QDir().rename(folder, renamed));
    ASSERT_TRUE(QDir().rename(renamed, trashed));
    ASSERT_TRUE(waitFor([&] { return !reports.isEmpty(); }));
    QTest::qWait(100);
    EXPECT_EQ(reports, QStringList{trashed});
    EXPECT_EQ(tracker.currentPath(), trashed);

    ASSERT_TRUE(QDir(trashed).removeRecursively());
    EXPECT_TRUE(tracker.currentPath().isEmpty()) << "a removed folder is nowhere";
}

TEST(ItemTracker, RefusesWhatIsNoFolder)
{
    QTemporaryDir dir;
    ItemTracker tracker;
    QString error;
    EXPECT_FALSE(tracker.start(dir.filePath(QStringLiteral("missing")), 1, [](const QString &) {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(tracker.isRunning());
}
