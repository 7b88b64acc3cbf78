// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/folderwatcher.h"

#include "tests/fakes/steppedclock.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using platform::FolderWatcher;

namespace {

// Runs a real watcher over a temporary folder, with the latency measured on a clock that the tests
// advance by hand. The kernel's change events are real, so a test first lets them be taken in,
// through untilScheduled or processEvents, and only then moves time on; the other way round, the
// time would pass before a delivery was pending. Delivered batches collect in a list, and the
// tests compare its size and contents before and after the latency, a hold, a modal dialog or a
// restart.
constexpr double kLatency = 0.15;

// The watcher is declared after the clock and the folder, so it is destroyed before them and is
// gone when the temporary folder is deleted.
struct WatchedFolder {
    skptest::SteppedClock clock;
    QTemporaryDir dir;
    FolderWatcher watcher;
    QList<QStringList> batches;

    QString path(const QString &name = {}) const { return name.isEmpty() ? dir.path() : dir.path() + u'/' + name; }
    bool start()
    {
        // The callback holds a pointer to this object, so the object must stay where it is while
        // the watcher runs. A second call restarts the same watcher and keeps the batches already
        // collected.
        return watcher.start(dir.path(), kLatency, [this](const QStringList &batch) { batches.append(batch); });
    }
    // Takes in what the kernel reported, then lets time run on long enough for a batch that was
    // not held to have arrived.
    void runPastLatency(double factor = 4)
    {
        QCoreApplication::processEvents();
        // With the default factor this is 0.6, four times the latency of 0.15.
        clock.advance(kLatency * factor);
    }
    // Waits for the `count`th batch, time running on as the changes come in.
    [[nodiscard]] bool arrives(qsizetype count, const QList<QStringList> *of = nullptr)
    {
        const QList<QStringList> &seen = of ? *of : batches;
        // The size must be equal, not just large enough, so a surplus batch makes the wait fail.
        // Time moves in quarters of the latency.
        return clock.until([&] { return seen.size() == count; }, kLatency / 4);
    }
};

} // namespace

TEST(FolderWatcher, BurstArrivesAsOneBatchAfterTheLatency)
{
    WatchedFolder f;
    QDir().mkpath(f.path(QStringLiteral("pkg.rtfd")));
    ASSERT_TRUE(f.start());
    // One watch for the root and one for pkg.rtfd.
    EXPECT_EQ(f.watcher.watchCount(), 2);

    skptest::writeFile(f.path(QStringLiteral("a.rtf")), "a");
    skptest::writeFile(f.path(QStringLiteral("b.rtf")), "b");
    skptest::writeFile(f.path(QStringLiteral("pkg.rtfd/TXT.rtf")), "c");
    // From here a delivery is pending, so the steps below count from a known point: 0.9 of the
    // latency is too early, and 0.9 + 0.2 = 1.1 is past it.
    ASSERT_TRUE(f.clock.untilScheduled());
    f.clock.advance(kLatency * 0.9);
    EXPECT_TRUE(f.batches.isEmpty()) << "not before the latency";
    f.clock.advance(kLatency * 0.2);
    ASSERT_EQ(f.batches.size(), 1);
    // Folders, each once, in the order they first changed.
    EXPECT_EQ(f.batches[0], QStringList({f.path(), f.path(QStringLiteral("pkg.rtfd"))}));

    // The writes must not lead to a second batch later on.
    f.runPastLatency();
    EXPECT_EQ(f.batches.size(), 1);
}

TEST(FolderWatcher, FoldersMadeAfterTheStartAreWatchedToo)
{
    WatchedFolder f;
    ASSERT_TRUE(f.start());
    QDir().mkpath(f.path(QStringLiteral("new.rtfd")));
    // The file below is written only after this batch, so the new folder must be watched by then
    // or the change would go unseen.
    ASSERT_TRUE(f.arrives(1));

    skptest::writeFile(f.path(QStringLiteral("new.rtfd/TXT.rtf")), "x");
    ASSERT_TRUE(f.arrives(2));
    // A write inside the new folder does not change the root's own entries, so the root is not in
    // the batch.
    EXPECT_EQ(f.batches[1], QStringList({f.path(QStringLiteral("new.rtfd"))}));
}

TEST(FolderWatcher, BatchWaitsForAModalDialogAndArrivesAfterIt)
{
    WatchedFolder f;
    ASSERT_TRUE(f.start());
    // Stays -1 if the timer's function never runs, which the check for 0 below would catch.
    int batchesSeenInsideModal = -1;
    QDialog dialog;
    // The timer fires from the event loop inside exec, so the write and the passing of the latency
    // both happen while the dialog is modal.
    QTimer::singleShot(0, &dialog, [&] {
        skptest::writeFile(f.path(QStringLiteral("during-modal.rtf")), "x");
        (void)f.clock.untilScheduled();
        f.runPastLatency();
        batchesSeenInsideModal = int(f.batches.size());
        dialog.accept();
    });
    dialog.exec();

    EXPECT_EQ(batchesSeenInsideModal, 0);
    EXPECT_TRUE(f.arrives(1));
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
            ASSERT_TRUE(f.clock.untilScheduled());
            f.runPastLatency();
        }
        // The inner hold has ended and the outer one still stands, so the end of one hold must not
        // release the batch.
        f.runPastLatency(2);
        EXPECT_TRUE(f.batches.isEmpty());
    }
    EXPECT_TRUE(f.arrives(1));
}

TEST(FolderWatcher, BusyQueryHoldsDeliveryWhileTrue)
{
    WatchedFolder f;
    bool busy = true;
    f.watcher.setBusyQuery([&] { return busy; });
    ASSERT_TRUE(f.start());
    skptest::writeFile(f.path(QStringLiteral("a.rtf")), "x");
    ASSERT_TRUE(f.clock.untilScheduled());
    f.runPastLatency();
    EXPECT_TRUE(f.batches.isEmpty());
    // Nothing tells the watcher that the answer has changed; it has to ask again as time runs on.
    busy = false;
    EXPECT_TRUE(f.arrives(1));
}

TEST(FolderWatcher, RestartingOrStoppingDropsWhatWasPending)
{
    WatchedFolder f;
    ASSERT_TRUE(f.start());
    skptest::writeFile(f.path(QStringLiteral("a.rtf")), "x");
    ASSERT_TRUE(f.clock.untilScheduled()); // taken in: a batch is on its way
    // Started again without a stop: the batch pending from the first run must not reach the new
    // one.
    ASSERT_TRUE(f.start());
    f.runPastLatency();
    EXPECT_TRUE(f.batches.isEmpty());

    skptest::writeFile(f.path(QStringLiteral("a.rtf")), "y");
    ASSERT_TRUE(f.clock.untilScheduled());
    f.watcher.stop();
    EXPECT_FALSE(f.watcher.isRunning());
    skptest::writeFile(f.path(QStringLiteral("b.rtf")), "x");
    f.runPastLatency();
    EXPECT_TRUE(f.batches.isEmpty());
}

TEST(FolderWatcher, RootThatGoesAndComesBackIsWatchedAgain)
{
    WatchedFolder f;
    const QString root = f.path(QStringLiteral("docs"));
    const QString away = f.path(QStringLiteral("docs-away"));
    QDir().mkpath(root + QStringLiteral("/pkg.rtfd"));
    // The root is a subfolder here, so that it can be renamed inside the temporary folder. The
    // fixture's start watches the whole folder and is not used, hence a separate list.
    QList<QStringList> batches;
    ASSERT_TRUE(f.watcher.start(root, kLatency, [&](const QStringList &b) { batches.append(b); }));

    // Moved away: reported, and changes in its new place are not taken for changes of the root.
    ASSERT_TRUE(QDir().rename(root, away));
    ASSERT_TRUE(f.arrives(1, &batches));
    EXPECT_EQ(batches[0], QStringList({root}));
    skptest::writeFile(away + QStringLiteral("/pkg.rtfd/TXT.rtf"), "x");

    // Back under its name: reported (the write in its other place, read before, is in no batch),
    // and watched below again.
    ASSERT_TRUE(QDir().rename(away, root));
    ASSERT_TRUE(f.arrives(2, &batches));
    // Gives a batch for the write made in the other place time to show up before the count is
    // checked.
    f.runPastLatency();
    ASSERT_EQ(batches.size(), 2);
    EXPECT_EQ(batches[1], QStringList({root}));
    skptest::writeFile(root + QStringLiteral("/pkg.rtfd/TXT.rtf"), "y");
    ASSERT_TRUE(f.arrives(3, &batches));
    EXPECT_EQ(batches[2], QStringList({root + QStringLiteral("/pkg.rtfd")}));

    // Removed for good, then made anew.
    ASSERT_TRUE(QDir(root).removeRecursively());
    // Waiting here keeps the removal and the new folder apart; within one latency they could share
    // a batch, and the fifth would never come.
    ASSERT_TRUE(f.arrives(4, &batches));
    QDir().mkpath(root);
    ASSERT_TRUE(f.arrives(5, &batches));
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
