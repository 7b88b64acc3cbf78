// SPDX-License-Identifier: GPL-3.0-or-later
// The shared controller over the process's own defaults and bundle. One test in its own binary:
// the standard defaults and the shared instance live for the whole process.

#include "preferences/preferencecontroller.h"

#include "platform/data/bundle.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"

#include <gtest/gtest.h>

TEST(SharedPreferenceController, SeedsTheStandardDefaultsFromTheMainBundleOnce)
{
    const QString seedPath =
        platform::Bundle::main().pathForResource(QStringLiteral("UserDefaults-SKP"), QStringLiteral("plist"));
    ASSERT_FALSE(seedPath.isEmpty()) << "UserDefaults-SKP.plist is not in the build's bundle "
                                     << platform::Bundle::mainBundlePath().toStdString();
    const auto seed = platform::readPropertyListFile(seedPath);
    ASSERT_TRUE(seed);
    const QVariantMap values = seed->toMap();
    ASSERT_FALSE(values.isEmpty());

    platform::UserDefaults &standard = platform::UserDefaults::standard();
    standard.setBool(false, QStringLiteral("KTFloatOnTop"));
    PreferenceController *shared = PreferenceController::sharedPreferenceController();
    EXPECT_EQ(PreferenceController::sharedPreferenceController(), shared);

    platform::UserDefaults onDisk(platform::UserDefaults::standardPath());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == QStringLiteral("KTFloatOnTop"))
            EXPECT_EQ(onDisk.objectForKey(it.key()), QVariant(false)); // the user's value stays
        else
            EXPECT_EQ(onDisk.objectForKey(it.key()), it.value()) << it.key().toStdString();
    }
}
