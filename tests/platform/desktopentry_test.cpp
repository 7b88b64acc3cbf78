// SPDX-License-Identifier: GPL-3.0-or-later
// Applications from desktop entries: Exec lines as argument vectors, and which applications open a
// file, from a desktop-entry tree of the test's own.
#include "platform/base/desktopentry.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using namespace platform;

// Follows a file from its type to the program that opens it: desktop entries are matched against
// the type, one is chosen as the default, and its Exec line is expanded into a program and
// arguments. Expansion is tested on its own with a table of lines. The lookups run in a fixture
// that points the XDG variables at a private folder and restores them afterwards. Opening goes to
// a replaceable launcher, so the tests record the call without starting a program.
TEST(DesktopEntryExec, ArgumentVectors)
{
    DesktopApplication app;
    app.name = QStringLiteral("Editor");
    app.icon = QStringLiteral("editor");
    app.path = QStringLiteral("/apps/editor.desktop");
    // The name holds spaces, a command substitution and both kinds of quote. If the path were
    // split again or read by a shell, the arguments would no longer match.
    const QString file = QStringLiteral("/n/My Note $(rm -rf ~)'\".rtf");
    // In the URL form the spaces become %20 and the double quote %22, while the dollar sign,
    // brackets, tilde and single quote stay as they are.
    const QString url = QStringLiteral("file:///n/My%20Note%20$(rm%20-rf%20~)'%22.rtf");
    struct Case {
        const char *exec;
        QStringList args; // empty: refused
    };
    // A quoted %f doesn't count as a file code, so that row keeps it as text and also gets the
    // file at the end. %i expands to two arguments, %c to the name and %k to the entry's path,
    // while %d vanishes without leaving an empty argument. The last three rows are refused for an
    // open quote, an unknown code and an empty line.
    const QList<Case> cases{
        {"editor %f", {"editor", file}},
        {"editor %F", {"editor", file}},
        {"editor %u", {"editor", url}},
        {"editor %U --new", {"editor", url, "--new"}},
        {"editor", {"editor", file}},                                     // no file code: the file goes last
        {"editor --file=%f", {"editor", "--file=" + file}},               // a code inside a word
        {"\"/opt/My Apps/editor\" %f", {"/opt/My Apps/editor", file}},     // a quoted program
        {"sh -c \"echo \\\"\\$1\\\"\" %f", {"sh", "-c", "echo \"$1\"", file}}, // escapes inside quotes
        {"editor \"%f\"", {"editor", "%f", file}},                        // quoted codes stay literal
        {"editor %i %c %k %f", {"editor", "--icon", "editor", "Editor", "/apps/editor.desktop", file}},
        {"editor 100%% %d %f", {"editor", "100%", file}},                 // deprecated codes go
        {"  editor\t %f  ", {"editor", file}},
        {"editor \"open", {}},
        {"editor %z", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        QString error;
        const std::optional<QStringList> args = DesktopEntry::execArguments(QString::fromUtf8(c.exec), file, app, &error);
        if (c.args.isEmpty()) {
            EXPECT_FALSE(args.has_value()) << c.exec;
            EXPECT_FALSE(error.isEmpty()) << c.exec;
        } else {
            ASSERT_TRUE(args.has_value()) << c.exec << ": " << error.toStdString();
            EXPECT_EQ(*args, c.args) << c.exec << " gave " << args->join(u'|').toStdString();
        }
    }
}

class DesktopEntryTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_root = skptest::homePath() + QStringLiteral("/xdg");
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; TearDown relies on that difference and on this order.
        m_saved = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CONFIG_HOME"), qgetenv("XDG_CONFIG_DIRS")};
        qputenv("XDG_DATA_HOME", (m_root + QStringLiteral("/home")).toUtf8());
        qputenv("XDG_DATA_DIRS", (m_root + QStringLiteral("/system")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (m_root + QStringLiteral("/etc")).toUtf8());
        // The system's type database, seen from the tree's own data folder.
        QDir().mkpath(m_root + QStringLiteral("/system"));
        // With XDG_DATA_DIRS replaced, /usr/share is no longer searched, so type lookups depend on
        // this link. The system folder has to exist before the link can be made in it.
        QFile::link(QStringLiteral("/usr/share/mime"), m_root + QStringLiteral("/system/mime"));
        m_file = m_root + QStringLiteral("/Note.rtf");
        skptest::writeFile(m_file, "{\\rtf1 x}");
    }
    void TearDown() override
    {
        const char *names[] = {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"};
        // A variable that was unset before must be removed again, not left behind as an empty one.
        for (int i = 0; i < 4; ++i)
            m_saved[i].isNull() ? qunsetenv(names[i]) : qputenv(names[i], m_saved[i]);
        DesktopEntry::setLauncherForTesting({});
    }
    void entry(const QString &where, const QString &id, const QString &name, const QString &mime,
               const QString &extra = {})
    {
        // The program is the id up to its first dot, so writer.desktop gets Exec=writer %f. arg()
        // fills only the numbered markers and leaves %f alone. A lookup that took the translated
        // name would return Nicht. The extra text goes last and must bring its own newline.
        skptest::writeFile(m_root + u'/' + where + QStringLiteral("/applications/") + id,
                           QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nName[de]=Nicht\nExec=%2 %f\n"
                                          "MimeType=%3\n%4")
                               .arg(name, id.section(u'.', 0, 0), mime, extra)
                               .toUtf8());
    }
    static QStringList names(const QList<DesktopApplication> &apps)
    {
        QStringList out;
        for (const DesktopApplication &app : apps)
            out << app.name;
        return out;
    }

    QString m_root;
    QString m_file;
    QList<QByteArray> m_saved;
};

TEST_F(DesktopEntryTree, DefaultThenTheOthersForTheFilesType)
{
    entry(QStringLiteral("system"), QStringLiteral("writer.desktop"), QStringLiteral("Writer"), QStringLiteral("text/rtf;"));
    entry(QStringLiteral("system"), QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("text/plain;"));
    // The type fits, but Hidden=true makes the entry count as deleted.
    entry(QStringLiteral("system"), QStringLiteral("gone.desktop"), QStringLiteral("Gone"), QStringLiteral("text/rtf;"),
          QStringLiteral("Hidden=true\n"));
    entry(QStringLiteral("system"), QStringLiteral("image.desktop"), QStringLiteral("Image"), QStringLiteral("image/png;"));
    entry(QStringLiteral("system"), QStringLiteral("unwanted.desktop"), QStringLiteral("Unwanted"), QStringLiteral("text/rtf;"));
    // The user's own copy of an entry replaces the system's.
    entry(QStringLiteral("home"), QStringLiteral("writer.desktop"), QStringLiteral("My Writer"), QStringLiteral("text/rtf;"));
    // missing.desktop has no entry, so the default falls to the next in the list, viewer.desktop.
    // Unwanted has the right type but is taken out by the removal section.
    skptest::writeFile(m_root + QStringLiteral("/config/mimeapps.list"),
                       "[Default Applications]\ntext/rtf=missing.desktop;viewer.desktop;\n"
                       "[Removed Associations]\ntext/rtf=unwanted.desktop;\n");

    const DesktopEntry::FileApplications apps = DesktopEntry::applicationsForFile(m_file);
    ASSERT_TRUE(apps.defaultApplication.has_value());
    EXPECT_EQ(apps.defaultApplication->name, QStringLiteral("Viewer"));
    // RTF derives from plain text, so the viewer fits; it is not repeated.
    EXPECT_EQ(names(apps.others), QStringList{QStringLiteral("My Writer")});
    // The path shows that the whole entry came from the home copy, not just its name.
    EXPECT_TRUE(apps.others.first().path.startsWith(m_root + QStringLiteral("/home/")));
}

TEST_F(DesktopEntryTree, OpeningStartsTheProgramWithTheFileAsOneArgument)
{
    // This test writes no mimeapps.list, yet a default is expected: the one entry that fits the
    // type.
    entry(QStringLiteral("system"), QStringLiteral("writer.desktop"), QStringLiteral("Writer"), QStringLiteral("text/rtf;"));
    QStringList started;
    DesktopEntry::setLauncherForTesting([&started](const QString &program, const QStringList &args) {
        started = QStringList{program} + args;
        return true;
    });
    const DesktopEntry::FileApplications apps = DesktopEntry::applicationsForFile(m_file);
    ASSERT_TRUE(apps.defaultApplication.has_value());
    EXPECT_TRUE(DesktopEntry::open(*apps.defaultApplication, m_file));
    EXPECT_EQ(started, (QStringList{QStringLiteral("writer"), m_file}));

    // A launcher that reports failure must make open() fail too, with a message for the caller.
    // Replacing the earlier one also drops its reference to the local list.
    DesktopEntry::setLauncherForTesting([](const QString &, const QStringList &) { return false; });
    QString error;
    EXPECT_FALSE(DesktopEntry::open(*apps.defaultApplication, m_file, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
