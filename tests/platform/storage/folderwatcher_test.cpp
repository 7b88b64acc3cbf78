// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/folderwatcher.h"

#include "tests/support/test_env.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using platform::FolderWatcher;

namespace {

constexpr double kLatency = 0.15;

struct WatchedFolder {
    QTemporaryDir dir;
    FolderWatcher watcher;
    QList<QStringList> batches;

    QString path(const QString &name = {}) const { return name.isEmpty() ? dir.path() : dir.path() + u'/' + name; }
    bool start()
    {
        return watcher.start(dir.path(), kLatency, [this](const QStringList &batch) { batches.append(batch); });
    }
    // Long enough for a batch that was not held to have arrived.
    void waitPastLatency(double factor = 4)
    {
        QElapsedTimer clock;
        clock.start();
        (void)QTest::qWaitFor([&] { return clock.elapsed() > kLatency * 1000 * factor; }, int(kLatency * 1000 * factor) + 1000);
    }
};

} // namespace

TEST(FolderWatcher, BurstArrivesAsOneBatchAfterTheLatency)
{
    WatchedFolder f;
    QDir().mkpath(f.path(QStringLiteral("pkg.rtfd")));
    ASSERT_TRUE(f.start());
    EXPECT_EQ(f.watcher.watchCount(), 2);

    QElapsedTimer clock;
    clock.start();
    skptest::writeFile(f.path(QStringLiteral("a.rtf")), "a");
    skptest::writeFile(f.path(QStringLiteral("b.rtf")), "b");
    skptest::writeFile(f.path(QStringLiteral("pkg.rtfd/TXT.rtf")), "c");
    QTRY_COMPARE_WITH_TIMEOUT(f.batches.size(), 1, 5000);
    EXPECT_GE(clock.elapsed(), qint64(kLatency * 1000) - 10);
    // Folders, each once, in the order they first changed.
    EXPECT_EQ(f.batches[0], QStringList({f.path(), f.path(QStringLiteral("pkg.rtfd"))}));

    f.waitPastLatency();
    EXPECT_EQ(f.batches.size(), 1);
}

TEST(FolderWatcher, FoldersMadeAfterTheStartAreWatchedToo)
{
    WatchedFolder f;
    ASSERT_TRUE(f.start());
    QDir().mkpath(f.path(QStringLiteral("new.rtfd")));
    QTRY_COMPARE_WITH_TIMEOUT(f.batches.size(), 1, 5000);

    skptest::writeFile(f.path(QStringLiteral("new.rtfd/TXT.rtf")), "x");
    QTRY_COMPARE_WITH_TIMEOUT(f.batches.size(), 2, 5000);
    EXPECT_EQ(f.batches[1], QStringList({f.path(QStringLiteral("new.rtfd"))}));
}

TEST(FolderWatcher, BatchWaitsForAModalDialogAndArrivesAfterIt)
{
    WatchedFolder f;
    ASSERT_TRUE(f.start());
    int batchesSeenInsideModal = -1;
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
        skptest::writeFile(f.path(QStringLiteral("during-modal.rtf")), "x");
        f.waitPastLatency();
        batchesSeenInsideModal = int(f.batches.size());
        dialog.accept();
    });
    dialog.exec();

    EXPECT_EQ(batchesSeenInsideModal, 0);
    QTRY_COMPARE_WITH_TIMEOUT(f.batches.size(), 1, 5000);
}

TEST(FolderWatcher, HoldDefersDeliveryUntilItEnds)
{
    WatchedFolder f;
    ASSERT_TRUE(f.start());
    {
        FolderWatcher::Hold outer(f.watcher);
        {
            FolderWatcher::Hold inner(f.watcher);
            skptest::writeFile(f.path(QStringLiteral("a.rtf")), "x");
            f.waitPastLatency();
        }
        f.waitPastLatency(2);
        EXPECT_TRUE(f.batches.isEmpty());
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.batches.size(), 1, 5000);
}

TEST(FolderWatcher, BusyQueryHoldsDeliveryWhileTrue)
{
    WatchedFolder f;
    bool busy = true;
    f.watcher.setBusyQuery([&] { return busy; });
    ASSERT_TRUE(f.start());
    skptest::writeFile(f.path(QStringLiteral("a.rtf")), "x");
    f.waitPastLatency();
    EXPECT_TRUE(f.batches.isEmpty());
    busy = false;
    QTRY_COMPARE_WITH_TIMEOUT(f.batches.size(), 1, 5000);
}

TEST(FolderWatcher, RestartingOrStoppingDropsWhatWasPending)
{
    WatchedFolder f;
    ASSERT_TRUE(f.start());
    skptest::writeFile(f.path(QStringLiteral("a.rtf")), "x");
    QCoreApplication::processEvents(); // the write is queued in the kernel already: take it in
    ASSERT_TRUE(f.start());
    f.waitPastLatency();
    EXPECT_TRUE(f.batches.isEmpty());

    f.watcher.stop();
    EXPECT_FALSE(f.watcher.isRunning());
    skptest::writeFile(f.path(QStringLiteral("b.rtf")), "x");
    f.waitPastLatency();
    EXPECT_TRUE(f.batches.isEmpty());
}

TEST(FolderWatcher, RootThatGoesAndComesBackIsWatchedAgain)
{
    WatchedFolder f;
    const QString root = f.path(QStringLiteral("docs"));
    const QString away = f.path(QStringLiteral("docs-away"));
    QDir().mkpath(root + QStringLiteral("/pkg.rtfd"));
    QList<QStringList> batches;
    ASSERT_TRUE(f.watcher.start(root, kLatency, [&](const QStringList &b) { batches.append(b); }));

    // Moved away: reported, and changes in its new place are not taken for changes of the root.
    ASSERT_TRUE(QDir().rename(root, away));
    QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 1, 5000);
    EXPECT_EQ(batches[0], QStringList({root}));
    skptest::writeFile(away + QStringLiteral("/pkg.rtfd/TXT.rtf"), "x");
    f.waitPastLatency();
    EXPECT_EQ(batches.size(), 1);

    // Back under its name: reported, and watched below again.
    ASSERT_TRUE(QDir().rename(away, root));
    QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 2, 5000);
    EXPECT_EQ(batches[1], QStringList({root}));
    skptest::writeFile(root + QStringLiteral("/pkg.rtfd/TXT.rtf"), "y");
    QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 3, 5000);
    EXPECT_EQ(batches[2], QStringList({root + QStringLiteral("/pkg.rtfd")}));

    // Removed for good, then made anew.
    ASSERT_TRUE(QDir(root).removeRecursively());
    QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 4, 5000);
    QDir().mkpath(root);
    QTRY_COMPARE_WITH_TIMEOUT(batches.size(), 5, 5000);
    EXPECT_TRUE(f.watcher.isRunning());
}

TEST(FolderWatcher, MissingFolderFailsToStart)
{
    QTemporaryDir dir;
    QString error;
    FolderWatcher watcher;
    EXPECT_FALSE(watcher.start(dir.path() + QStringLiteral("/missing"), kLatency, [](const QStringList &) {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(watcher.isRunning());
}
