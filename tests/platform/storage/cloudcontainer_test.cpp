// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/cloudcontainer.h"

#include "platform/base/notificationcenter.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using platform::CloudContainer;

// Checks a container that is an ordinary folder named by `setFolderPath`. Without a named folder
// that exists there is no identity token. With one, the paths are derived from it, and a change of
// identity is announced both by a signal and through the default notification center. The last
// test deletes and remakes the folder from outside, so there the news has to come through the
// event loop.
TEST(CloudContainer, NoFolderNamedMeansNoAccount)
{
    CloudContainer container;
    EXPECT_TRUE(container.folderPath().isEmpty());
    EXPECT_FALSE(container.ubiquityIdentityToken());
    EXPECT_FALSE(container.URLForUbiquityContainerIdentifier());
    EXPECT_FALSE(container.documentsFolderPath());

    // A named folder that does not exist is no account either.
    QTemporaryDir dir;
    container.setFolderPath(dir.path() + QStringLiteral("/not-there"));
    EXPECT_FALSE(container.ubiquityIdentityToken());
}

TEST(CloudContainer, NamedFolderIsTheContainer)
{
    QTemporaryDir dir;
    CloudContainer container;
    QSignalSpy changed(&container, &CloudContainer::identityDidChange);
    container.setFolderPath(dir.path());
    EXPECT_EQ(changed.size(), 1);
    ASSERT_TRUE(container.ubiquityIdentityToken());
    EXPECT_EQ(container.URLForUbiquityContainerIdentifier(), dir.path());
    EXPECT_EQ(container.documentsFolderPath(), dir.path() + QStringLiteral("/Documents"));
    EXPECT_EQ(container.URLForUbiquityContainerIdentifier(QStringLiteral("Themes")), dir.path() + QStringLiteral("/Themes"));
    // An identifier names a folder inside the container, so one that climbs out of it gets no URL.
    EXPECT_FALSE(container.URLForUbiquityContainerIdentifier(QStringLiteral("../elsewhere")));
    EXPECT_FALSE(container.URLForUbiquityContainerIdentifier(QStringLiteral("..")));

    // Naming the same folder again changes nothing.
    container.setFolderPath(dir.path());
    EXPECT_EQ(changed.size(), 1);
}

TEST(CloudContainer, LosingTheFolderIsAnnouncedWithoutBeingAsked)
{
    QTemporaryDir parent;
    const QString folder = parent.path() + QStringLiteral("/Sync");
    QDir().mkpath(folder);
    CloudContainer container;
    container.setFolderPath(folder);
    ASSERT_TRUE(container.ubiquityIdentityToken());

    int notifications = 0;
    QObject context;
    // The default center is shared, so the observer is limited to this container as sender and
    // leaves with `context`.
    platform::NotificationCenter::defaultCenter().addObserver(
        CloudContainer::identityDidChangeNotification, &context, [&](const platform::Notification &) { ++notifications; },
        &container);
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // Runs the event loop while it waits, which the container needs in order to notice the
    // removal. The count has to be exactly 1, and remaking the folder then takes it to 2.
    QTRY_COMPARE_WITH_TIMEOUT(notifications, 1, 5000);
    EXPECT_FALSE(container.ubiquityIdentityToken());

    // The folder made anew is another account.
    QDir().mkpath(folder);
    QTRY_COMPARE_WITH_TIMEOUT(notifications, 2, 5000);
    EXPECT_TRUE(container.ubiquityIdentityToken());
    EXPECT_TRUE(CloudContainer::isUbiquitousItemDownloaded(folder));
}
