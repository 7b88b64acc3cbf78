// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/base/settings.h"

#include "platform/base/notificationcenter.h"
#include "platform/data/userdefaults.h"
#include "tests/support/test_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace {

class SettingsTest : public testing::Test
{
protected:
    platform::UserDefaults defaults{skptest::configHome() + QStringLiteral("/settings.plist")};
    Settings settings{defaults};
};

const QString kSize = QStringLiteral("HeaderWindowSize");

} // namespace

TEST_F(SettingsTest, TabSizeIsSettledOnceAndOnlyWhenOutOfRange)
{
    const struct {
        QVariant stored; // null: absent
        qint64 read;
        std::optional<qint64> afterSettling; // nothing: still absent
    } cases[] = {
        {QVariant(), 0, std::nullopt}, {0, 0, 0}, {40, 40, 40}, {100, 100, 100}, {150, 100, 100}, {-5, 100, 100},
    };
    for (const auto &c : cases) {
        defaults.setObject(c.stored, kSize);
        EXPECT_EQ(settings.headerWindowSize(), c.read) << c.stored.toString().toStdString();
        EXPECT_EQ(defaults.objectForKey(kSize), c.stored) << "reading writes nothing";
        EXPECT_EQ(settings.settleHeaderWindowSize(), c.read);
        if (c.afterSettling) {
            EXPECT_EQ(defaults.integerForKey(kSize), *c.afterSettling) << c.stored.toString().toStdString();
        } else {
            EXPECT_FALSE(defaults.contains(kSize));
        }
    }
}

TEST_F(SettingsTest, SeedingWritesTheMissingKeysAtOnceAndKeepsWhatIsThere)
{
    defaults.setInteger(150, kSize);
    int notified = 0;
    QObject context;
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::UserDefaults::didChangeNotification, &context,
        [&](const platform::Notification &) { ++notified; }, &defaults);
    QSignalSpy changed(&settings, &Settings::valueChanged);

    EXPECT_TRUE(settings.seedMissing({{kSize, qint64(30)},
                                      {QStringLiteral("KTFloatOnTop"), true},
                                      {QStringLiteral("KTNotesTransparency"), 0.5}}));
    EXPECT_EQ(notified, 1) << "one write for the whole seed";
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(defaults.integerForKey(kSize), 150) << "a present key is never replaced";
    EXPECT_TRUE(settings.floatOnTop());
    EXPECT_DOUBLE_EQ(settings.transparency(), 0.5);
    EXPECT_DOUBLE_EQ(settings.transparency(true), 1.0) << "absent: the catalogue's fallback";

    // Seeding again changes nothing and announces nothing.
    EXPECT_TRUE(settings.seedMissing({{QStringLiteral("KTFloatOnTop"), false}}));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(settings.floatOnTop());
}

TEST_F(SettingsTest, SharedSettingsAreTheRegisteredOnes)
{
    Settings &before = Settings::shared();
    EXPECT_EQ(&before.defaults(), &platform::UserDefaults::standard());
    Settings::setShared(&settings);
    EXPECT_EQ(&Settings::shared(), &settings);
    Settings::setShared(&before);
    EXPECT_EQ(&Settings::shared(), &before);
}

TEST_F(SettingsTest, SettersTellOnlyOfRealChanges)
{
    QSignalSpy changes(&settings, &Settings::valueChanged);
    const QString key = QStringLiteral("KTNotesTransparency");
    EXPECT_TRUE(settings.setFloat(key, 0.7));
    EXPECT_FALSE(settings.setFloat(key, 0.7)) << "the same single-precision value again";
    EXPECT_FLOAT_EQ(settings.floatValue(key), 0.7f);
    EXPECT_TRUE(settings.setFloat(key, 0.5));
    EXPECT_FALSE(settings.setValue(QStringLiteral("KTShortcut-1"), QVariant())) << "removing an absent key";
    EXPECT_TRUE(settings.setBool(QStringLiteral("KTAutoHide"), false)) << "absent and NO are not the same";
    EXPECT_FALSE(settings.setBool(QStringLiteral("KTAutoHide"), false));
    // A value of another type is rewritten in the writer's type.
    defaults.setInteger(1, QStringLiteral("KTFloatOnTop"));
    changes.clear();
    EXPECT_TRUE(settings.setBool(QStringLiteral("KTFloatOnTop"), true));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(settings.integerValue(QStringLiteral("KTFloatOnTop")), 1);
}
