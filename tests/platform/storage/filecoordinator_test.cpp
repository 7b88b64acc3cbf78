// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/filecoordinator.h"

#include <QtConcurrent>

#include <atomic>

#include <gtest/gtest.h>

using platform::FileCoordinator;

// Checks that writers on one URL exclude each other across threads, that one thread may nest
// accesses, and that a web URL is refused. In the threaded test each job makes its own
// coordinator, so the exclusion has to come from state shared between instances.
TEST(FileCoordinator, AccessorsRunOneAtATimeAcrossThreads)
{
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/coordinated"));
    const auto work = [&](int) {
        FileCoordinator coordinator;
        coordinator.coordinateWriting(url, FileCoordinator::WritingOption::None, [&](const QUrl &) {
            // The increment returns the count with this accessor included, so a second one inside
            // at the same time gets 2 and is recorded. The sleep keeps the window open for that.
            if (++inside > 1)
                ++overlaps;
            QThread::usleep(200);
            --inside;
        });
    };
    QList<int> jobs(64);
    QtConcurrent::blockingMap(jobs, work);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(FileCoordinator, NestedCoordinationOnOneThreadRunsAndBadURLsAreRefused)
{
    FileCoordinator coordinator;
    bool innerRan = false;
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a.rtf"));
    EXPECT_TRUE(coordinator.coordinateWriting(url, FileCoordinator::WritingOption::ForDeleting, [&](const QUrl &u) {
        EXPECT_EQ(u, url);
        EXPECT_EQ(FileCoordinator::activeAccessorCount(), 1);
        // The write on the same URL is still held here, so a read that waited for it would never
        // return.
        coordinator.coordinateReading(u, FileCoordinator::ReadingOption::None, [&](const QUrl &) { innerRan = true; });
    }));
    EXPECT_TRUE(innerRan);
    EXPECT_EQ(FileCoordinator::activeAccessorCount(), 0);

    QString error;
    bool ran = false;
    EXPECT_FALSE(coordinator.coordinateWriting(QUrl(QStringLiteral("https://example.org/a.rtf")),
                                               FileCoordinator::WritingOption::None, [&](const QUrl &) { ran = true; },
                                               &error));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(error.isEmpty());
}
