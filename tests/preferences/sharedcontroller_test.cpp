// SPDX-License-Identifier: GPL-3.0-or-later
// The shared controller over the standard defaults and the main bundle, as the program makes it.

#include "preferences/preferencecontroller.h"

#include "platform/data/bundle.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "tests/fakes/testservices.h"

#include <gtest/gtest.h>

// Checks that making the shared preference controller writes the shipped seed into the standard
// user defaults and leaves a value the user already has alone. The seed is read straight from the
// main bundle first, so the expected values don't come from the code under test. One key is then
// stored by hand before installPreferences() runs, since an existing value can only be respected
// if it is there before the seeding. The results are read back from the file, key by key.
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
    skptest::TestServices services;
    PreferenceController &made = services.installPreferences();
    // The accessor must hand out the very object installPreferences() made, so addresses are
    // compared and not contents.
    EXPECT_EQ(&PreferenceController::sharedPreferenceController(), &made);

    // A second object over the same path shows what reached the file; asking `standard` would also
    // pass for values held in memory.
    platform::UserDefaults onDisk(platform::UserDefaults::standardPath());
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == QStringLiteral("KTFloatOnTop"))
            EXPECT_EQ(onDisk.objectForKey(it.key()), QVariant(false)); // the user's value stays
        else
            EXPECT_EQ(onDisk.objectForKey(it.key()), it.value()) << it.key().toStdString();
    }
}
