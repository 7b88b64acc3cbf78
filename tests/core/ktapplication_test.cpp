// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ktapplication.h"

#include "bundle_fixture.h"
#include "platform/data/userdefaults.h"
#include "platform/base/workspace.h"

using skptest::infoPlist;

namespace {

// Records what the actions hand to the desktop's opener; nothing really starts.
class KTApplicationActionsTest : public skptest::MainBundleTest
{
protected:
    void SetUp() override
    {
        platform::Workspace::setOpenerForTesting(QStringLiteral("/opener/xdg-open"));
        platform::Workspace::setLauncherForTesting([this](const QString &program, const QStringList &arguments) {
            EXPECT_EQ(program, QStringLiteral("/opener/xdg-open"));
            m_opened += arguments;
            return true;
        });
    }
    void TearDown() override
    {
        platform::Workspace::setLauncherForTesting({});
        platform::Workspace::setOpenerForTesting(QString());
        MainBundleTest::TearDown();
    }

    QStringList m_opened;
};

} // namespace

TEST_F(KTApplicationActionsTest, EachActionOpensItsOwnAddress)
{
    const struct {
        const char *name;
        void (*action)();
        const char *url;
    } cases[] = {
        {"showHelp", KTApplicationActions::showHelp, "https://skiffpane.app/tutorial/"},
        {"showWebsite", KTApplicationActions::showWebsite, "https://skiffpane.app/"},
        {"showMacAppStore", KTApplicationActions::showMacAppStore, "https://skiffpane.app/app/id1000001?ls=1&mt=12"},
        {"showiOSVersion", KTApplicationActions::showiOSVersion, "https://skiffpane.app/app/id1000005"},
        {"downloadiPhoneVersion", KTApplicationActions::downloadiPhoneVersion, "https://skiffpane.app/app/id1000005"},
        {"getDropbox", KTApplicationActions::getDropbox, "https://www.dropbox.com/"},
        {"getVossberry", KTApplicationActions::getVossberry, "https://skiffpane.app/app/id1000006?ls=1&mt=12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_opened.clear();
        c.action();
        EXPECT_EQ(m_opened, QStringList{QString::fromLatin1(c.url)});
    }
}

TEST_F(KTApplicationActionsTest, DownloadingTheMobileVersionIsRemembered)
{
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("DownloadedIOSVersion"));
    KTApplicationActions::showiOSVersion();
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QStringLiteral("DownloadedIOSVersion")));
    KTApplicationActions::downloadiPhoneVersion();
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("DownloadedIOSVersion")));
}

TEST_F(KTApplicationActionsTest, OpensNothingWithoutAnAddress)
{
    // Not URLs, a missing entry (the lookup answers the key), and no store entry for this bundle.
    useBundle({{QStringLiteral("Info.plist"), infoPlist({{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.Unlisted")}})},
               {QStringLiteral("OrvandelApps.plist"), QByteArray("<plist><array/></plist>")},
               {QStringLiteral("en.lproj/Localizable.strings"), QByteArray("\"SKP_VIDEO_PATH\" = \"not a url\";\n")}});
    KTApplicationActions::showHelp();
    KTApplicationActions::showWebsite();
    KTApplicationActions::showMacAppStore();
    EXPECT_TRUE(m_opened.isEmpty()) << m_opened.join(u' ').toStdString();
}
