// SPDX-License-Identifier: GPL-3.0-or-later
#include "launcher/ktappdelegate.h"
#include "launcher/launcherlog.h"

#include "platform/data/bundle.h"
#include "tests/support/test_env.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Checks that the launcher turns its own application identifier into a URL scheme, asks an opener
// to open it, and then quits whatever the opener answers. The delegate tests go through launchAs,
// which swaps in callbacks for the identifier, the opener and the quit and hands back what they
// recorded. The lookup table is also tried directly, and a last round starts the built binary as a
// separate process to check the same behaviour from outside.
struct LaunchRecord {
    QStringList opened;
    int terminated = 0;
};

// Runs the delegate as the launcher would, with its identifier, opener and quit replaced.
LaunchRecord launchAs(const QString &identifier, bool openerSucceeds = true)
{
    // The callbacks write to run by reference, so it is declared before the delegate and outlives
    // it.
    LaunchRecord run;
    KTAppDelegate delegate({
        [identifier] { return identifier; },
        [&run, openerSucceeds](const QUrl &url) {
            // The encoded form is kept, so the tests compare the exact text handed over, down to
            // the colon with nothing after it.
            run.opened << QString::fromLatin1(url.toEncoded());
            return openerSucceeds;
        },
        [&run] { ++run.terminated; },
    });
    delegate.applicationDidFinishLaunching();
    return run;
}

} // namespace

TEST(LauncherDelegate, EachEditionOpensOnlyItsOwnScheme)
{
    // The last three rows match no edition: one lacks the Launcher ending, one differs only in
    // letter case, and one is empty. They open nothing, yet the launcher must still quit exactly
    // once.
    const struct {
        const char *identifier;
        QStringList opened;
    } cases[] = {
        {"app.skiffpane.SkiffpaneLauncher", {QStringLiteral("skiffpane:")}},
        {"app.skiffpane.SkiffpaneFreeLauncher", {QStringLiteral("skiffpanefree:")}},
        {"app.skiffpane.LumeriaLauncher", {QStringLiteral("lumeria:")}},
        {"app.skiffpane.LumeriaFreeLauncher", {QStringLiteral("lumeriafree:")}},
        {"app.skiffpane.Skiffpane", {}},
        {"app.skiffpane.skiffpanelauncher", {}},
        {"", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.identifier);
        const LaunchRecord run = launchAs(QString::fromLatin1(c.identifier));
        EXPECT_EQ(run.opened, c.opened);
        EXPECT_EQ(run.terminated, 1);
    }
}

TEST(LauncherDelegate, QuitsWhenTheOpenerFails)
{
    const LaunchRecord run = launchAs(QStringLiteral("app.skiffpane.LumeriaFreeLauncher"), false);
    EXPECT_EQ(run.opened, QStringList{QStringLiteral("lumeriafree:")});
    EXPECT_EQ(run.terminated, 1);
}

TEST(LauncherDelegate, ALaterMatchingRowReplacesAnEarlierOne)
{
    // The middle column is matched and the last becomes the scheme. x.Launcher fits rows one and
    // three, and the result is second:, so the search runs on to the end instead of stopping at
    // the first hit.
    const LauncherEdition table[] = {
        {u"a", u"x.Launcher", u"first"},
        {u"b", u"y.Launcher", u"other"},
        {u"c", u"x.Launcher", u"second"},
    };
    EXPECT_EQ(KTAppDelegate::urlForLauncherIdentifier(QStringLiteral("x.Launcher"), table),
              QUrl(QStringLiteral("second:")));
    EXPECT_EQ(KTAppDelegate::urlForLauncherIdentifier(QStringLiteral("z.Launcher"), table), std::nullopt);
}

TEST(LauncherDelegate, ReadsItsIdentifierFromItsOwnBundle)
{
    // Reading the identifier from the built bundle ties it to the delegate's table: a change on
    // one side alone fails here.
    const platform::Bundle bundle(QStringLiteral(SKP_BINARY_DIR "/share/skiffpane-launcher"));
    const QString identifier = bundle.bundleIdentifier();
    EXPECT_EQ(identifier, QStringLiteral("app.skiffpane.SkiffpaneLauncher"));
    EXPECT_EQ(launchAs(identifier).opened, QStringList{QStringLiteral("skiffpane:")});
}

// The built program, started by hand without a display, with a stand-in xdg-open that records its
// arguments: it opens its scheme and exits 0, and exits 0 just the same when there is no opener.
TEST(LauncherProgram, OpensTheSchemeAndQuits)
{
    const QString bin = skptest::homePath() + QStringLiteral("/bin");
    const QString record = skptest::homePath() + QStringLiteral("/opened.txt");
    // The script writes to a .new file and renames it, so the waiting loop below can't see a
    // half-written record. It calls mv by its full path because PATH holds just the test's bin
    // folder.
    skptest::writeFile(bin + QStringLiteral("/xdg-open"),
                       "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.toUtf8() + ".new\"\n/bin/mv \"" + record.toUtf8()
                           + ".new\" \"" + record.toUtf8() + "\"\n");
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    for (const bool withOpener : {true, false}) {
        SCOPED_TRACE(withOpener ? "with an opener" : "without an opener");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // The second pass points PATH at a folder where this test puts nothing, so the lookup of
        // xdg-open fails.
        env.insert(QStringLiteral("PATH"), withOpener ? bin : skptest::homePath() + QStringLiteral("/empty"));
        QProcess launcher;
        launcher.setProcessEnvironment(env);
        launcher.start(QStringLiteral(SKP_BINARY_DIR "/bin/skiffpane-launcher"), {});
        ASSERT_TRUE(launcher.waitForFinished(10000));
        EXPECT_EQ(launcher.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(launcher.exitCode(), 0);
        EXPECT_TRUE(launcher.readAllStandardError().contains("*** Skiffpane Launcher ***"));
        if (!withOpener)
            continue;
        // The opener runs detached and may finish after the launcher.
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(record) && !deadline.hasExpired())
            QThread::msleep(20);
        // The first line is the argument count, so a split or additional argument would show up
        // even with the right URL.
        EXPECT_EQ(skptest::readFile(record), QByteArray("1\nskiffpane:\n"));
    }
}

TEST(LauncherLog, CategoryIsNamedAfterTheLauncher)
{
    EXPECT_STREQ(lcLauncher().categoryName(), "skiffpane.launcher");
}
