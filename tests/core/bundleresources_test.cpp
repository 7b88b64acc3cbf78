// SPDX-License-Identifier: GPL-3.0-or-later
// The bundle the build copies into share/: what the program reads from it at run time.

#include "appsupport/ovmanager.h"
#include "core/ktapplication.h"
#include "framework/corvalocalizable.h"
#include "platform/data/bundle.h"
#include "platform/data/propertylist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

// Reads the bundle the build produced, without a fixture or a substitute bundle, and checks that
// its parts agree with what the program asks for. The tests go from the property list and icon to
// the string tables, the emoji table and the help page. Where a loop could pass by finding
// nothing, a check on the number or size of what was found goes with it.
TEST(BuiltBundle, InfoPlistCarriesTheProjectVersionAndScheme)
{
    const OVManager manager;
    EXPECT_EQ(manager.bundleName(), QStringLiteral("Skiffpane"));
    EXPECT_EQ(manager.displayName(), QStringLiteral("Skiffpane"));
    EXPECT_EQ(manager.bundleID(), QStringLiteral("app.skiffpane.Skiffpane"));
    // The macros are string literals joined to their neighbours at compile time, so the expected
    // text follows the build's own version settings.
    EXPECT_EQ(manager.versionString(), QStringLiteral("Version " SKP_PROJECT_VERSION " (" SKP_BUILD_NUMBER ")"));
    EXPECT_FALSE(manager.copyrightString().isEmpty());
    EXPECT_TRUE(manager.productAppleID().has_value());

    const platform::Image icon = manager.appIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelSize(), QSize(128, 128));
    // The note is opaque where it lies and the corner outside it is clear.
    EXPECT_EQ(qAlpha(icon.qimage().pixel(64, 64)), 255);
    EXPECT_EQ(qAlpha(icon.qimage().pixel(124, 4)), 0);

    QStringList schemes;
    const QVariantList types = platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("CFBundleURLTypes")).toList();
    // An entry without schemes adds nothing to the list. Comparing the whole list afterwards means
    // that a second or a repeated scheme fails as well as a missing one.
    for (const QVariant &type : types)
        schemes += platform::plistStringArray(type.toMap(), QStringLiteral("CFBundleURLSchemes")).value_or(QStringList());
    EXPECT_EQ(schemes, QStringList{QStringLiteral("skiffpane")});

    const platform::Bundle launcher(QStringLiteral(SKP_BINARY_DIR "/share/skiffpane-launcher"));
    EXPECT_EQ(launcher.bundleIdentifier(), QStringLiteral("app.skiffpane.SkiffpaneLauncher"));
}

TEST(BuiltBundle, StringTablesHoldWhatTheProgramLooksUp)
{
    const platform::Bundle &bundle = platform::Bundle::main();
    const QUrl website(bundle.localizedString(QStringLiteral("ORVANDEL_WEBSITE")), QUrl::StrictMode);
    EXPECT_TRUE(website.isValid());
    EXPECT_EQ(website.scheme(), QStringLiteral("https"));
    EXPECT_EQ(bundle.localizedString(QStringLiteral("Quit Skiffpane")), QStringLiteral("Quit Skiffpane"));
    EXPECT_EQ(CorvaLocalizable(QStringLiteral("Menu More...")), QStringLiteral("More…"));
}

TEST(BuiltBundle, EveryEmojiOfEveryCollectionHasAReplacement)
{
    const platform::Bundle emoji(corvaResourcesBundlePath());
    const QHash<QString, QString> table = emoji.stringTable(QStringLiteral("Emoji"));
    for (int n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        const QString collection = table.value(QStringLiteral("EmojiCollection%1").arg(n));
        // An empty collection would let the loop below run zero times and pass, so it ends the
        // test here.
        ASSERT_FALSE(collection.isEmpty());
        // Positions count UTF-16 code units from 1; a replacement is the emoji form of its character.
        for (qsizetype p = 1; p <= collection.size(); ++p) {
            const QString key = QStringLiteral("Emoji%1-%2").arg(n).arg(p);
            ASSERT_TRUE(table.contains(key)) << key.toStdString();
            // Position p is the unit at index p - 1, so Emoji1-1 belongs to the first one. U+FE0F
            // asks for the emoji form. Since a single UTF-16 unit is taken, a character stored as
            // a surrogate pair would not match.
            EXPECT_EQ(table.value(key), QString(collection.at(p - 1)) + QChar(0xFE0F)) << key.toStdString();
        }
        // The key one past the end must be missing: a collection of 20 units has no entry 21, so
        // table and collection end together.
        EXPECT_FALSE(table.contains(QStringLiteral("Emoji%1-%2").arg(n).arg(collection.size() + 1)));
    }
}

TEST(BuiltBundle, TheHelpPageAndEveryPictureItShowsAreThere)
{
    const QString page = KTApplicationActions::helpPagePath();
    ASSERT_FALSE(page.isEmpty());
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // The space before src keeps attributes such as data-src from matching, and `[^>]*` keeps the
    // match within one tag.
    static const QRegularExpression picture(QStringLiteral(R"re(<img[^>]*\ssrc="([^"]+)")re"));
    int pictures = 0;
    for (const QRegularExpressionMatch &m : picture.globalMatch(html)) {
        ++pictures;
        // Picture paths are taken relative to the page's own folder, as a browser would do.
        // Loading the image also catches a file that is there but cannot be decoded.
        const QString path = QFileInfo(page).dir().filePath(m.captured(1));
        EXPECT_FALSE(QImage(path).isNull()) << path.toStdString();
    }
    // Guards the loop above, which would pass without a single match if the page's markup changed.
    EXPECT_GE(pictures, 6);
    // The sections its contents list.
    for (const char *id : {"tabs", "unfolding", "menus", "preferences", "folders", "keys", "about"})
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(id)))) << id;
}
