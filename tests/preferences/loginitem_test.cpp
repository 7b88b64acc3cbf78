// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/loginitem.h"
#include "preferences/preferencecontroller.h"

#include "platform/data/bundle.h"
#include "platform/data/userdefaults.h"
#include "tests/support/test_env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Reads an Exec value back as a desktop-entry reader does: the string escapes first, then the
// quoting, then the field codes.
QStringList parseExec(const QString &value)
{
    // The first pass undoes the string escapes: \s gives a space, \n a line break, and another
    // escaped character stands for itself. A single backslash at the very end is kept as it is.
    QString unescaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == u'\\' && i + 1 < value.size()) {
            const QChar next = value[++i];
            unescaped += next == u's' ? QChar(u' ') : next == u'n' ? QChar(u'\n') : next;
        } else {
            unescaped += value[i];
        }
    }
    QStringList args;
    QString current;
    // inArg tells an empty quoted argument from a mere gap. A quote mark sets it at once, so ""
    // gives one empty argument, while two spaces in a row give none.
    bool quoted = false, inArg = false;
    for (qsizetype i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped[i];
        if (quoted) {
            // Inside quotes a backslash takes the next character literally, so \" does not close
            // the quote. A backslash in a path thus stands as four in the file: the first pass
            // leaves two and this one leaves one.
            if (c == u'\\' && i + 1 < unescaped.size())
                current += unescaped[++i];
            else if (c == u'"')
                quoted = false;
            else
                current += c;
        } else if (c == u'"') {
            quoted = inArg = true;
        } else if (c == u' ') {
            if (inArg)
                args.append(current);
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    // The last argument has no space after it to end it.
    if (inArg)
        args.append(current);
    // Done after splitting, when a doubled percent sign can be folded without touching the
    // quoting.
    for (QString &arg : args)
        arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return args;
}

// Collects the key lines of a desktop entry. A line is split at its first "=", so a value may hold
// more of them. Lines without one, such as the group header, are skipped, and a repeated key keeps
// its last value.
QMap<QString, QString> readEntry(const QString &path)
{
    QMap<QString, QString> keys;
    const QList<QByteArray> lines = skptest::readFile(path).split('\n');
    for (const QByteArray &line : lines) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return keys;
}

} // namespace

TEST(LoginItem, EachEditionHasItsLauncher)
{
    // The last three rows show the fallback: a foreign, an empty and a wrongly cased identifier
    // get the plain Skiffpane launcher, so matching is case-sensitive.
    const struct {
        const char *application;
        const char *launcher;
    } cases[] = {
        {"app.skiffpane.Skiffpane", "app.skiffpane.SkiffpaneLauncher"},
        {"app.skiffpane.SkiffpaneFree", "app.skiffpane.SkiffpaneFreeLauncher"},
        {"app.skiffpane.Lumeria", "app.skiffpane.LumeriaLauncher"},
        {"app.skiffpane.LumeriaFree", "app.skiffpane.LumeriaFreeLauncher"},
        {"org.example.Other", "app.skiffpane.SkiffpaneLauncher"},
        {"", "app.skiffpane.SkiffpaneLauncher"},
        {"app.skiffpane.lumeria", "app.skiffpane.SkiffpaneLauncher"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LoginItem::launcherIdentifierForBundleID(QString::fromLatin1(c.application)),
                  QString::fromLatin1(c.launcher))
            << c.application;
}

TEST(LoginItem, ExecQuotingSurvivesAwkwardPaths)
{
    // The third path holds characters with a meaning of their own in one of the layers: percent
    // for field codes, and quotes, dollar, backtick and backslash for quoting. Reading it back
    // must give one argument, unchanged.
    const char *paths[] = {
        "/usr/bin/skiffpane-launcher",
        "/home/a b/My Apps/skiffpane-launcher",
        "/opt/100% \"sure\"/$HOME/`x`/back\\slash/skiffpane-launcher",
    };
    for (const char *path : paths) {
        const QString exec = LoginItem::execArgument(QString::fromUtf8(path));
        EXPECT_EQ(parseExec(exec), QStringList{QString::fromUtf8(path)}) << exec.toStdString();
    }
}

TEST(LoginItem, EntryIsWrittenAndRemoved)
{
    const QString id = QStringLiteral("app.skiffpane.SkiffpaneLauncher");
    // The folder name has a space, so an unquoted Exec value would read back as two arguments.
    const QString launcher = QStringLiteral("/opt/Skiff pane/bin/skiffpane-launcher");
    const QString entry = skptest::configHome() + QStringLiteral("/autostart/app.skiffpane.SkiffpaneLauncher.desktop");
    EXPECT_EQ(LoginItem::autostartEntryPath(id), entry);
    EXPECT_FALSE(LoginItem::isEnabled(id));

    ASSERT_TRUE(LoginItem::setEnabled(id, launcher, true));
    EXPECT_TRUE(LoginItem::isEnabled(id));
    const QMap<QString, QString> keys = readEntry(entry);
    // Checked on the raw file because readEntry drops the header line.
    EXPECT_EQ(skptest::readFile(entry).split('\n').first(), "[Desktop Entry]");
    EXPECT_EQ(keys.value(QStringLiteral("Type")), QStringLiteral("Application"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), QStringLiteral("Skiffpane Launcher"));
    EXPECT_EQ(parseExec(keys.value(QStringLiteral("Exec"))), QStringList{launcher});
    EXPECT_EQ(keys.value(QStringLiteral("X-GNOME-Autostart-enabled")), QStringLiteral("true"));
    EXPECT_EQ(keys.value(QStringLiteral("NoDisplay")), QStringLiteral("true"));

    // Enabling twice rewrites the same entry; disabling twice is fine.
    EXPECT_TRUE(LoginItem::setEnabled(id, launcher, true));
    EXPECT_TRUE(LoginItem::setEnabled(id, launcher, false));
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(LoginItem::setEnabled(id, launcher, false));
    // The entry is gone and nothing is left beside it in the folder.
    EXPECT_EQ(QDir(QFileInfo(entry).absolutePath()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());

    // Both paths are refused: one depends on the working directory, and the other would break the
    // Exec line in two.
    EXPECT_FALSE(LoginItem::setEnabled(id, QStringLiteral("relative/skiffpane-launcher"), true));
    EXPECT_FALSE(LoginItem::setEnabled(id, QStringLiteral("/bin/line\nbreak"), true));
    // A refused call must not leave an entry behind.
    EXPECT_FALSE(LoginItem::isEnabled(id));
}

namespace {

class LaunchOnStartupTest : public testing::Test
{
protected:
    LaunchOnStartupTest()
        : defaults(skptest::configHome() + QStringLiteral("/prefs.plist")),
          bundle(skptest::fixturePath(QStringLiteral("preferences/empty"))),
          controller(defaults, bundle)
    {
    }

    // Builds the path by hand rather than through LoginItem, so a wrong path there would show.
    [[nodiscard]] QString entryFor(const char *launcherId) const
    {
        return skptest::configHome() + QStringLiteral("/autostart/") + QString::fromLatin1(launcherId)
               + QStringLiteral(".desktop");
    }

    platform::UserDefaults defaults;
    platform::Bundle bundle;
    // Built from the two members above, so it has to be declared after them.
    PreferenceController controller;
};

} // namespace

TEST_F(LaunchOnStartupTest, WritesTheLauncherBesideTheProgram)
{
    // The identifier given here selects the launcher, so the entry below bears the name of the
    // LumeriaFree one.
    controller.setBundleIdentifierProvider([] { return QStringLiteral("app.skiffpane.LumeriaFree"); });
    ASSERT_TRUE(controller.setLaunchOnStartup(true));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTLaunchOnStartup")), QVariant(true));
    const QString entry = entryFor("app.skiffpane.LumeriaFreeLauncher");
    // The launcher is expected in the folder of the running program, which here is the test
    // binary.
    EXPECT_EQ(parseExec(readEntry(entry).value(QStringLiteral("Exec"))),
              QStringList{QCoreApplication::applicationDirPath() + QStringLiteral("/skiffpane-launcher")});

    ASSERT_TRUE(controller.setLaunchOnStartup(false));
    // Switching off stores false; it does not remove the key.
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTLaunchOnStartup")), QVariant(false));
    EXPECT_FALSE(QFileInfo::exists(entry));
}

TEST_F(LaunchOnStartupTest, AFailureRestoresThePreviousSetting)
{
    controller.setBundleIdentifierProvider([] { return QStringLiteral("org.example.Unknown"); });
    // A file where the autostart folder should be: nothing can be written (even as root).
    skptest::writeFile(skptest::configHome() + QStringLiteral("/autostart"), "not a folder");

    EXPECT_FALSE(controller.setLaunchOnStartup(true));
    EXPECT_FALSE(defaults.contains(QStringLiteral("KTLaunchOnStartup"))); // was absent, stays absent

    // The same failure with a value already stored: false comes back, and the key is not removed.
    defaults.setBool(false, QStringLiteral("KTLaunchOnStartup"));
    EXPECT_FALSE(controller.setLaunchOnStartup(true));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTLaunchOnStartup")), QVariant(false));

    // An entry that cannot be removed keeps the setting on.
    QFile::remove(skptest::configHome() + QStringLiteral("/autostart"));
    ASSERT_TRUE(controller.setLaunchOnStartup(true));
    // The unknown identifier falls back to the Skiffpane launcher, so that is the entry in use.
    const QString entry = entryFor("app.skiffpane.SkiffpaneLauncher");
    QFile::remove(entry);
    // Deleting a file or an empty folder at this path would both fail now, so switching off cannot
    // succeed.
    skptest::writeFile(entry + QStringLiteral("/blocker"), "x"); // a non-empty folder in its place
    EXPECT_FALSE(controller.setLaunchOnStartup(false));
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("KTLaunchOnStartup")), QVariant(true));
}
