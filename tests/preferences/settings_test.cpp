// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings.h"

#include "platform/base/notificationcenter.h"
#include "platform/data/userdefaults.h"
#include "tests/support/test_env.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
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

TEST_F(SettingsTest, NamedReadersAnswerTheirKeysAsStoredAndFalseOrZeroWhenAbsent)
{
    const struct {
        const char *key;
        std::function<qint64(const Settings &)> read;
    } cases[] = {
        {"KTAutoHide", [](const Settings &s) { return qint64(s.autoHide()); }},
        {"KTCanJoinAllSpaces", [](const Settings &s) { return qint64(s.canJoinAllSpaces()); }},
        {"KTFoldingEffect", [](const Settings &s) { return qint64(s.foldingEffect()); }},
        {"KTExpandWithMouseOver", [](const Settings &s) { return qint64(s.expandWithMouseOver()); }},
        {"KTBubblePreview", [](const Settings &s) { return qint64(s.bubblePreview()); }},
        {"KTCloseWhenInactive", [](const Settings &s) { return qint64(s.closeWhenInactive()); }},
        {"KTDisableNotes", [](const Settings &s) { return qint64(s.notesDisabled()); }},
        {"KTMiniSKP", [](const Settings &s) { return qint64(s.miniFolderTitle()); }},
        {"KTSortInAscending", [](const Settings &s) { return qint64(s.sortInAscending()); }},
        {"KTSKPThemeSelectedTag", [](const Settings &s) { return s.folderTitleThemeTag(); }},
        {"KTDefaultBackgroundColor", [](const Settings &s) { return s.defaultBackgroundColor(); }},
        {"KTFolderStackType", [](const Settings &s) { return s.folderStackType(); }},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        EXPECT_EQ(c.read(settings), 0) << c.key << " absent";
        // Booleans are stored as booleans, numbers as integers: the stored file keeps its format.
        const bool boolean = !(key == u"KTFolderStackType" || key.endsWith(u"Tag") || key.endsWith(u"Color"));
        defaults.setObject(boolean ? QVariant(true) : QVariant(qint64(3)), key);
        EXPECT_EQ(c.read(settings), boolean ? 1 : 3) << c.key;
    }
}

TEST_F(SettingsTest, WritersStoreTheSameValuesAsBefore)
{
    const QString sortKey = QStringLiteral("KTSortKey");
    EXPECT_TRUE(settings.sortKey().isNull()) << "absent";
    settings.setSortKey(QStringLiteral("name"));
    EXPECT_EQ(defaults.objectForKey(sortKey), QVariant(QStringLiteral("name")));
    settings.setSortKey(QStringLiteral(""));
    EXPECT_EQ(defaults.objectForKey(sortKey), QVariant(QString(""))) << "an empty key is stored";
    settings.setSortKey(QString());
    EXPECT_FALSE(defaults.contains(sortKey)) << "a null key removes it";

    settings.setSortInAscending(true);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTSortInAscending")), QVariant(true));
    settings.setFolderStackType(2);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTFolderStackType")), QVariant(qint64(2)));
    settings.setDefaultBackgroundColor(4);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTDefaultBackgroundColor")), QVariant(qint64(4)));
    EXPECT_EQ(settings.defaultBackgroundColor(), 4);

    EXPECT_TRUE(settings.appLastVersion().isNull()) << "before the first start";
    settings.setAppLastVersion(QStringLiteral("2.1"));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTAppLastVersion")), QVariant(QStringLiteral("2.1")));
    settings.setAppLaunchCountForVersion(7);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTAppLaunchCountForVersion")), QVariant(qint64(7)));
    settings.setAppRatingDisplayed(true);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTAppRatingDisplayed")), QVariant(true));
    EXPECT_TRUE(settings.appRatingDisplayed());
}
