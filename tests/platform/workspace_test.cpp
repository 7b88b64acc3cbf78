// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/standardpaths.h"
#include "platform/base/workspace.h"

#include "tests/fakes/logcapture.h"
#include "tests/support/test_env.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks what Workspace and StandardPaths do without starting a program or calling a file manager.
// The fixture swaps in an opener path, a launcher that records into launches and a reveal call
// that records into revealed, and removes them again afterwards. Tests act through Workspace and
// then read those two lists. The last test needs no fixture and works on the environment and the
// hook of StandardPaths.
struct Launch {
    QString program;
    QStringList arguments;
};

// Records launches instead of starting anything.
class WorkspaceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Workspace::setOpenerForTesting(QStringLiteral("/usr/bin/xdg-open"));
        Workspace::setLauncherForTesting([this](const QString &program, const QStringList &arguments) {
            launches.push_back({program, arguments});
            return true;
        });
        // revealAnswer is read when the call comes, so a test can change it halfway.
        Workspace::setRevealCallForTesting([this](const QStringList &urls) {
            revealed << urls;
            return revealAnswer;
        });
    }
    void TearDown() override
    {
        // The hooks are static and capture this fixture, so they must be cleared before it is
        // destroyed.
        Workspace::setLauncherForTesting({});
        Workspace::setRevealCallForTesting({});
        Workspace::setOpenerForTesting({});
    }

    std::vector<Launch> launches;
    QStringList revealed;
    bool revealAnswer = true;
};

} // namespace

TEST_F(WorkspaceTest, OpenUrlPassesOneEncodedArgumentToTheOpener)
{
    // The space, semicolon and quotes would split or end a shell command. They must arrive inside
    // one argument and parse back to the same URL.
    const QUrl url(QStringLiteral("https://example.org/a b?q=x;rm -rf ~&y=\"z\""));
    ASSERT_TRUE(Workspace::openURL(url));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, QStringLiteral("/usr/bin/xdg-open"));
    ASSERT_EQ(launches[0].arguments.size(), 1);
    const QString argument = launches[0].arguments.first();
    EXPECT_FALSE(argument.contains(u' '));
    EXPECT_FALSE(argument.contains(u'"'));
    EXPECT_EQ(QUrl(argument), url);
    // A scheme with nothing after it is still a URL and is passed on unchanged.
    EXPECT_TRUE(Workspace::openURL(QUrl(QStringLiteral("skiffpane:"))));
    EXPECT_EQ(launches.back().arguments, QStringList{QStringLiteral("skiffpane:")});
}

TEST_F(WorkspaceTest, WhatIsNotAUrlIsRefused)
{
    skptest::LogCapture log;
    // None of these has a scheme. "-option" would otherwise reach the opener looking like a
    // switch.
    for (const QUrl &url : {QUrl(), QUrl(QStringLiteral("no scheme here")), QUrl(QStringLiteral("-option")),
                            QUrl(QStringLiteral("/absolute/path"))})
        EXPECT_FALSE(Workspace::openURL(url)) << url.toString().toStdString();
    EXPECT_TRUE(launches.empty());
    // A missing opener is a failure, not a silent success.
    Workspace::setOpenerForTesting({});
    const QByteArray path = qgetenv("PATH");
    // With no opener set, one is looked up in PATH, so PATH points to a folder without it. The
    // check in between does not end the test on failure, so the restore still runs.
    qputenv("PATH", skptest::homePath().toUtf8());
    EXPECT_FALSE(Workspace::openURL(QUrl(QStringLiteral("https://example.org"))));
    qputenv("PATH", path);
    EXPECT_TRUE(launches.empty());
    // An opener that cannot start is reported.
    Workspace::setOpenerForTesting(QStringLiteral("/usr/bin/xdg-open"));
    Workspace::setLauncherForTesting([](const QString &, const QStringList &) { return false; });
    EXPECT_FALSE(Workspace::openURL(QUrl(QStringLiteral("https://example.org"))));
}

TEST_F(WorkspaceTest, OpenFileAndReveal)
{
    // The space and the semicolon in the path show that a file URL is encoded and decodes to the
    // same path.
    const QString file = skptest::homePath() + QStringLiteral("/My Notes/a;b.rtf");
    skptest::writeFile(file, "x");
    ASSERT_TRUE(Workspace::openFile(file));
    EXPECT_EQ(QUrl(launches.back().arguments.first()).toLocalFile(), file);
    EXPECT_FALSE(Workspace::openFile(file + QStringLiteral(".missing")));
    EXPECT_FALSE(Workspace::openFile(QStringLiteral("relative.rtf")));

    // Emptied so that the counts below belong to revealing alone.
    launches.clear();
    ASSERT_TRUE(Workspace::revealInFileManager(file));
    ASSERT_EQ(revealed.size(), 1);
    EXPECT_EQ(QUrl(revealed.first()).toLocalFile(), file);
    EXPECT_TRUE(launches.empty());

    // Without a file manager service, the folder opens instead.
    revealAnswer = false;
    // The reveal call now answers false, so the launcher gets the parent folder, not the file.
    ASSERT_TRUE(Workspace::revealInFileManager(file));
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(QUrl(launches.back().arguments.first()).toLocalFile(), skptest::homePath() + QStringLiteral("/My Notes"));
    EXPECT_FALSE(Workspace::revealInFileManager(file + QStringLiteral(".missing")));
}

TEST(StandardPaths, FoldersFollowXdgAndTheTestHook)
{
    EXPECT_EQ(StandardPaths::applicationSupportDirectories(), QStringList{skptest::dataHome()});
    EXPECT_EQ(StandardPaths::trashDirectories(), QStringList{skptest::dataHome() + QStringLiteral("/Trash")});
    EXPECT_EQ(StandardPaths::configHome(), skptest::configHome());
    EXPECT_FALSE(StandardPaths::temporaryDirectory().endsWith(u'/'));

    // A relative XDG value is ignored, as the XDG rules say.
    const QByteArray data = qgetenv("XDG_DATA_HOME");
    // The relative value is not resolved against the working directory; the result is the same
    // default as with the variable unset.
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(StandardPaths::dataHome(), skptest::homePath() + QStringLiteral("/.local/share"));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(StandardPaths::dataHome(), skptest::homePath() + QStringLiteral("/.local/share"));
    // Put back because the environment is shared by the whole process.
    qputenv("XDG_DATA_HOME", data);

    // The first flag empties the application support list and the second the trash list,
    // independently of each other.
    StandardPaths::setEmptyForTesting(true, false);
    EXPECT_TRUE(StandardPaths::applicationSupportDirectories().isEmpty());
    EXPECT_FALSE(StandardPaths::trashDirectories().isEmpty());
    StandardPaths::setEmptyForTesting(false, true);
    EXPECT_FALSE(StandardPaths::applicationSupportDirectories().isEmpty());
    EXPECT_TRUE(StandardPaths::trashDirectories().isEmpty());
    // The hook outlives this test, so both flags are switched off again.
    StandardPaths::setEmptyForTesting(false, false);
}
