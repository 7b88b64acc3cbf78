// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ktapplication.h"

#include "bundle_fixture.h"
#include "platform/data/userdefaults.h"
#include "platform/base/desktopentry.h"
#include "platform/base/workspace.h"
#include "tests/core/recordingprompts.h"

#include <QFile>
#include <QTemporaryDir>

using skptest::infoPlist;

namespace {

// Records what the actions hand to the desktop's opener; nothing really starts.
class KTApplicationActionsTest : public skptest::MainBundleTest
{
protected:
    void SetUp() override
    {
        // A made-up path, so the actions find an opener whether or not the machine has one, and
        // the launcher below can tell that it was the one used.
        platform::Workspace::setOpenerForTesting(QStringLiteral("/opener/xdg-open"));
        // Takes the place of starting a process. It answers true, so the caller believes that the
        // opener started.
        platform::Workspace::setLauncherForTesting([this](const QString &program, const QStringList &arguments) {
            EXPECT_EQ(program, QStringLiteral("/opener/xdg-open"));
            m_opened += arguments;
            return true;
        });
    }
    void TearDown() override
    {
        // The launcher captured this fixture, so it has to go before the fixture does.
        platform::Workspace::setLauncherForTesting({});
        platform::Workspace::setOpenerForTesting(QString());
        MainBundleTest::TearDown();
    }

    // Collects the arguments of all launches in order, so that a launch too many shows up as an
    // extra entry.
    QStringList m_opened;
};

} // namespace

// Two of the actions lead to the same address; the test after this one tells them apart by what
// they leave in the defaults.
TEST_F(KTApplicationActionsTest, EachActionOpensItsOwnAddress)
{
    const struct {
        const char *name;
        void (*action)();
        const char *url;
    } cases[] = {
        {"showWebsite", KTApplicationActions::showWebsite, "https://skiffpane.app/"},
        {"showMacAppStore", KTApplicationActions::showMacAppStore, "https://skiffpane.app/app/id1000001?ls=1&mt=12"},
        {"showiOSVersion", KTApplicationActions::showiOSVersion, "https://skiffpane.app/app/id1000005"},
        {"downloadiPhoneVersion", KTApplicationActions::downloadiPhoneVersion, "https://skiffpane.app/app/id1000005"},
        {"getDropbox", KTApplicationActions::getDropbox, "https://www.dropbox.com/"},
        {"getVossberry", KTApplicationActions::getVossberry, "https://skiffpane.app/app/id1000006?ls=1&mt=12"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list grows with each launch, so it is emptied to leave only what this action opens.
        m_opened.clear();
        c.action();
        // Comparing the whole list asserts one launch with one argument, not just that the address
        // is somewhere among them.
        EXPECT_EQ(m_opened, QStringList{QString::fromLatin1(c.url)});
    }
}

TEST_F(KTApplicationActionsTest, DownloadingTheMobileVersionIsRemembered)
{
    // The defaults are shared by the process, and the test above also calls downloadiPhoneVersion.
    // The key is removed so that the first check does not depend on the order of the tests.
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("DownloadedIOSVersion"));
    KTApplicationActions::showiOSVersion();
    // Showing the page is not a download: only the other action, which opens the same address, may
    // set the flag.
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QStringLiteral("DownloadedIOSVersion")));
    KTApplicationActions::downloadiPhoneVersion();
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QStringLiteral("DownloadedIOSVersion")));
}

TEST_F(KTApplicationActionsTest, OpensNothingWithoutAnAddress)
{
    // Not URLs, a missing entry (the lookup answers the key), and no store entry for this bundle.
    useBundle({{QStringLiteral("Info.plist"), infoPlist({{QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.example.Unlisted")}})},
               {QStringLiteral("OrvandelApps.plist"), QByteArray("<plist><array/></plist>")},
               {QStringLiteral("en.lproj/Localizable.strings"), QByteArray("\"ORVANDEL_WEBSITE\" = \"not a url\";\n")}});
    KTApplicationActions::showWebsite();
    KTApplicationActions::showMacAppStore();
    // One check covers both actions, since either of them would have added its argument to the
    // same list.
    EXPECT_TRUE(m_opened.isEmpty()) << m_opened.join(u' ').toStdString();
}

namespace {

// The help page opens with the desktop's program for HTML files, found in the test's own folders.
class HelpPageTest : public skptest::MainBundleTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_system.isValid());
        // Kept for TearDown, because the environment belongs to the whole process and not to this
        // test.
        m_dataDirs = qgetenv("XDG_DATA_DIRS");
        // The system's file types, but none of its programs.
        ASSERT_TRUE(QFile::link(QStringLiteral("/usr/share/mime"), m_system.filePath(QStringLiteral("mime"))));
        // From here on the programs that can be found are those a test puts into its own data
        // folder, so those installed on the machine cannot change the outcome.
        qputenv("XDG_DATA_DIRS", m_system.path().toUtf8());
        // Records the program and its arguments as one list. m_starts is read at each launch, not
        // when the launcher is set, so a test can make later launches fail by changing the field.
        platform::DesktopEntry::setLauncherForTesting([this](const QString &program, const QStringList &arguments) {
            m_started << (QStringList{program} + arguments);
            return m_starts;
        });
        // Title and explanation are joined with a bar, so a test can check how the message begins
        // and still search the text that follows it.
        m_prompts.onShow = [this](const KTAlert &alert) { m_alerts << alert.message + u'|' + alert.informativeText; };
        // useBundle returns the bundle's folder. The string table names the page relative to that
        // folder, and m_page is the full path expected from it.
        m_page = useBundle({{QStringLiteral("help/index.html"), QByteArray("<html></html>")},
                            {QStringLiteral("en.lproj/Localizable.strings"),
                             QByteArray("\"SKP_VIDEO_PATH\" = \"help/index.html\";\n")}})
                 + QStringLiteral("/help/index.html");
    }
    void TearDown() override
    {
        platform::DesktopEntry::setLauncherForTesting({});
        qputenv("XDG_DATA_DIRS", m_dataDirs);
        MainBundleTest::TearDown();
    }
    // Writes a desktop entry that declares text/html. The program's name is the part of the id
    // before the first dot, so "chosen.desktop" runs /usr/bin/chosen, and the %u takes the address
    // of the page.
    void installBrowser(const QString &id, bool asDefault)
    {
        const QString apps = skptest::dataHome() + QStringLiteral("/applications");
        skptest::writeFile(apps + u'/' + id, QByteArray("[Desktop Entry]\nType=Application\nName=Browser\n"
                                                         "Exec=/usr/bin/") + id.section(u'.', 0, 0).toUtf8()
                                                 + " %u\nMimeType=text/html;\n");
        // This list is the user's own choice of programs. Installing a second default writes the
        // file anew, so the last one wins.
        if (asDefault)
            skptest::writeFile(skptest::configHome() + QStringLiteral("/mimeapps.list"),
                               "[Default Applications]\ntext/html=" + id.toUtf8() + "\n");
    }

    QTemporaryDir m_system;
    QByteArray m_dataDirs;
    QString m_page;
    QList<QStringList> m_started;
    RecordingPrompts m_prompts;
    QStringList m_alerts;
    // What the launcher answers; false plays a program that is installed but does not start.
    bool m_starts = true;
};

} // namespace

TEST_F(HelpPageTest, OpensThePageWithTheDesktopsProgramForHtml)
{
    EXPECT_EQ(KTApplicationActions::helpPagePath(), m_page);
    // Both programs declare the type, so only the entry in mimeapps.list can decide between them.
    installBrowser(QStringLiteral("other.desktop"), false);
    installBrowser(QStringLiteral("chosen.desktop"), true);
    EXPECT_TRUE(KTApplicationActions::showHelp());
    ASSERT_EQ(m_started.size(), 1);
    // The page is handed over as a file URL in the place of %u, not as a bare path.
    EXPECT_EQ(m_started[0], (QStringList{QStringLiteral("/usr/bin/chosen"), QUrl::fromLocalFile(m_page).toString()}));
    EXPECT_TRUE(m_alerts.isEmpty());
}

// Goes through three failures in turn: no program, a program that does not start, and no page.
// Each must return false and show exactly one alert with a message of its own.
TEST_F(HelpPageTest, SaysSoWhenNothingCanShowThePage)
{
    // No program for HTML files; a plain text editor (HTML is text) would show the markup.
    skptest::writeFile(skptest::dataHome() + QStringLiteral("/applications/editor.desktop"),
                       QByteArray("[Desktop Entry]\nType=Application\nName=Editor\nExec=/usr/bin/editor %f\n"
                                  "MimeType=text/plain;\n"));
    EXPECT_FALSE(KTApplicationActions::showHelp());
    EXPECT_TRUE(m_started.isEmpty());
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_TRUE(m_alerts[0].startsWith(QStringLiteral("No program to show the help page is installed."))) << m_alerts[0].toStdString();
    EXPECT_TRUE(m_alerts[0].contains(m_page));
    EXPECT_EQ(m_prompts.messages(RecordingPrompts::Kind::Error).size(), 1) << "an error, not a question that waits";

    // One that does not start.
    installBrowser(QStringLiteral("broken.desktop"), true);
    // Set after the browser is installed, so a program is found this time and the failure comes
    // from starting it.
    m_starts = false;
    m_alerts.clear();
    EXPECT_FALSE(KTApplicationActions::showHelp());
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_TRUE(m_alerts[0].startsWith(QStringLiteral("The help page could not be opened."))) << m_alerts[0].toStdString();

    // A bundle without the page.
    useBundle({{QStringLiteral("en.lproj/Localizable.strings"), QByteArray("\"SKP_VIDEO_PATH\" = \"help/index.html\";\n")}});
    m_alerts.clear();
    // The launcher records a start before it refuses it, so the failed attempt would otherwise
    // still be in the list.
    m_started.clear();
    // The browser is still installed and still would not start, yet the message has to be about
    // the missing page. The page is therefore looked for before any program is launched, as the
    // empty list confirms.
    EXPECT_FALSE(KTApplicationActions::showHelp());
    EXPECT_TRUE(m_started.isEmpty());
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_TRUE(m_alerts[0].startsWith(QStringLiteral("The help page is missing.")));
}
