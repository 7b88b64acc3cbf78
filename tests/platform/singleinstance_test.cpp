// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/singleinstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>

using platform::SingleInstance;

TEST(SingleInstance, ASecondStartHandsItsArgumentsToTheFirstAndIsTurnedAway)
{
    QTemporaryDir dir;
    SingleInstance first(QStringLiteral("instance"), dir.path());
    ASSERT_TRUE(first.claim({}));
    QSignalSpy activated(&first, &SingleInstance::activated);

    // The second start blocks on its socket, so it runs beside the first one's event loop.
    std::future<bool> second = std::async(std::launch::async, [&] {
        SingleInstance other(QStringLiteral("instance"), dir.path());
        return other.claim({QStringLiteral("skiffpane:open?x"), QStringLiteral("--flag")});
    });
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_FALSE(second.get());
    EXPECT_EQ(activated.first().first().toStringList(),
              (QStringList{QStringLiteral("skiffpane:open?x"), QStringLiteral("--flag")}));
    EXPECT_TRUE(QFile::permissions(first.socketPath()) & QFileDevice::ReadOwner);
    EXPECT_FALSE(QFile::permissions(first.socketPath()) & QFileDevice::ReadOther) << "this user only";
}

TEST(SingleInstance, ASocketLeftByAnEndedProcessDoesNotBlockTheStart)
{
    QTemporaryDir dir;
    {
        QFile stale(dir.filePath(QStringLiteral("instance")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    SingleInstance instance(QStringLiteral("instance"), dir.path());
    EXPECT_TRUE(instance.claim({}));
}
