// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/ovmanager.h"

#include "bundle_fixture.h"

using skptest::infoPlist;
using skptest::MainBundleTest;

namespace {

// The strings go into the XML unescaped, so a row must not hold characters such as & or <. Row
// order is kept, which the first-match test relies on, and no rows give a valid but empty array.
QByteArray appsList(const QList<std::pair<QString, QString>> &rows)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array>\n";
    for (const auto &[bundleID, appleID] : rows)
        xml += "<dict><key>Bundle ID</key><string>" + bundleID.toUtf8() + "</string><key>Apple ID</key><string>"
               + appleID.toUtf8() + "</string></dict>\n";
    return xml + "</array>\n</plist>\n";
}

// Display name and bundle name differ, as do the two version values, so an answer taken from the
// wrong key shows up.
const QByteArray kFixtureInfo = infoPlist({
    {QStringLiteral("CFBundleName"), QStringLiteral("Fixture")},
    {QStringLiteral("CFBundleDisplayName"), QStringLiteral("Fixture Notes")},
    {QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.Fixture")},
    {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.0")},
    {QStringLiteral("CFBundleVersion"), QStringLiteral("7")},
    {QStringLiteral("NSHumanReadableCopyright"), QStringLiteral("© the fixture")},
    {QStringLiteral("CFBundleIconFile"), QStringLiteral("tile")},
});

// Width and height differ, so a swapped size would not pass.
const QByteArray kTileSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"12\">"
                            "<rect width=\"16\" height=\"12\" fill=\"#2fa89a\"/></svg>";

using OVManagerTest = MainBundleTest;

} // namespace

TEST_F(OVManagerTest, AnswersTheBundleFacts)
{
    useBundle({{QStringLiteral("Info.plist"), kFixtureInfo}, {QStringLiteral("tile.svg"), kTileSvg}});
    const OVManager manager;
    EXPECT_EQ(manager.displayName(), QStringLiteral("Fixture Notes"));
    EXPECT_EQ(manager.bundleName(), QStringLiteral("Fixture"));
    EXPECT_EQ(manager.bundleID(), QStringLiteral("org.example.Fixture"));
    // The short version comes first and CFBundleVersion follows in parentheses.
    EXPECT_EQ(manager.versionString(), QStringLiteral("Version 2.0 (7)"));
    EXPECT_EQ(manager.copyrightString(), QStringLiteral("© the fixture"));
    // The icon key holds "tile" with no extension, so the lookup has to arrive at tile.svg by
    // itself.
    const platform::Image icon = manager.appIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixelSize(), QSize(16, 12));
}

TEST_F(OVManagerTest, TheFirstMatchingEntryGivesTheStoreLinks)
{
    // Another application's row stands first, so taking row one blindly would give 5. Two rows
    // then match, and 111 must win over 222.
    useBundle({{QStringLiteral("Info.plist"), kFixtureInfo},
               {QStringLiteral("OrvandelApps.plist"), appsList({{QStringLiteral("org.example.Other"), QStringLiteral("5")},
                                                                {QStringLiteral("org.example.Fixture"), QStringLiteral("111")},
                                                                {QStringLiteral("org.example.Fixture"), QStringLiteral("222")}})}});
    const OVManager manager;
    EXPECT_EQ(manager.productAppleID(), QStringLiteral("111"));
    EXPECT_EQ(manager.macAppStoreURL(), QUrl(QStringLiteral("https://skiffpane.app/app/id111?ls=1&mt=12")));
    EXPECT_EQ(manager.macAppStoreInSafariURL(), QUrl(QStringLiteral("https://skiffpane.app/app/id111?ls=1&mt=12")));
    // The review link has the same path as the store link but carries no query.
    EXPECT_EQ(manager.storeReviewURL(), QUrl(QStringLiteral("https://skiffpane.app/app/id111")));
    EXPECT_EQ(manager.storeLinkURL(), manager.storeReviewURL());
    EXPECT_EQ(manager.appsFromUs(), QUrl(QStringLiteral("https://skiffpane.app/apps/")));
}

TEST_F(OVManagerTest, NoUsableEntryGivesNoStoreLinks)
{
    // Each case spoils the list in one way. The non-array one is a dictionary that does hold the
    // right Bundle ID, and the last one matches the application but has "../x" where the link
    // needs a number.
    const struct {
        const char *name;
        QList<std::pair<QString, QByteArray>> extraFiles;
    } cases[] = {
        {"no apps list", {}},
        {"no entry for this application",
         {{QStringLiteral("OrvandelApps.plist"), appsList({{QStringLiteral("org.example.Other"), QStringLiteral("5")}})}}},
        {"an empty list", {{QStringLiteral("OrvandelApps.plist"), appsList({})}}},
        {"a list that is not an array",
         {{QStringLiteral("OrvandelApps.plist"), infoPlist({{QStringLiteral("Bundle ID"), QStringLiteral("org.example.Fixture")}})}}},
        {"a broken list", {{QStringLiteral("OrvandelApps.plist"), QByteArray("<plist><array><dict>")}}},
        {"an entry whose number is not digits",
         {{QStringLiteral("OrvandelApps.plist"), appsList({{QStringLiteral("org.example.Fixture"), QStringLiteral("../x")}})}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QList<std::pair<QString, QByteArray>> files = c.extraFiles;
        // Info.plist is in every bundle, so the application's identifier is known and an absent
        // answer comes from the list alone.
        files.append({QStringLiteral("Info.plist"), kFixtureInfo});
        useBundle(files);
        const OVManager manager;
        // Without a usable number all four links are absent as well; none is built around an empty
        // or malformed number.
        EXPECT_FALSE(manager.productAppleID().has_value());
        EXPECT_FALSE(manager.macAppStoreURL().has_value());
        EXPECT_FALSE(manager.macAppStoreInSafariURL().has_value());
        EXPECT_FALSE(manager.storeReviewURL().has_value());
        EXPECT_FALSE(manager.storeLinkURL().has_value());
    }
}

TEST_F(OVManagerTest, AMissingInfoPlistGivesEmptyFacts)
{
    // An empty bundle must still give a working manager: text answers are empty, the icon is null
    // and the store number is absent.
    useBundle({});
    const OVManager manager;
    EXPECT_TRUE(manager.bundleID().isEmpty());
    // The fixed parts of the pattern stay when both versions are empty, hence the two spaces
    // before the parentheses.
    EXPECT_EQ(manager.versionString(), QStringLiteral("Version  ()"));
    EXPECT_TRUE(manager.appIcon().isNull());
    EXPECT_FALSE(manager.productAppleID().has_value());
}
