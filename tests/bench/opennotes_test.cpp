// SPDX-License-Identifier: GPL-3.0-or-later
// open-notes on a folder of the user's: the listing mode lists, and neither mode reads what is not
// a regular file or waits on its own standard input.

#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

struct Result {
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
};

Result openNotes(const QStringList &arguments)
{
    QProcess process;
    // Standard input left open, as a terminal would: nothing may wait on it.
    process.start(QStringLiteral(OPEN_NOTES_PATH), arguments);
    Result r;
    r.finished = process.waitForFinished(60000);
    if (!r.finished) {
        process.kill();
        process.waitForFinished();
        return r;
    }
    r.exitCode = process.exitCode();
    r.out = process.readAllStandardOutput();
    return r;
}

} // namespace

TEST(OpenNotes, ListsAndTimesFoldersOfAnyKindWithoutHanging)
{
    QTemporaryDir empty;
    QTemporaryDir hostile;
    skptest::writeFile(hostile.filePath(QStringLiteral("Real.rtf")), "{\\rtf1\\ansi real}");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), hostile.filePath(QStringLiteral("Zero.rtf"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(hostile.filePath(QStringLiteral("Pipe.rtf"))).constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(hostile.filePath(QStringLiteral("pipe.txt"))).constData(), 0644), 0);

    struct Case {
        const char *what;
        QString folder;
        bool list;
        QList<QByteArray> lines; // what the listing prints, or what the figures mention
    };
    const Case cases[] = {
        {"listing an empty folder", empty.path(), true, {}},
        {"timing an empty folder", empty.path(), false, {"0 documents"}},
        {"listing links to devices and FIFOs", hostile.path(), true, {"\"file\":\"Real.rtf\""}},
        {"timing links to devices and FIFOs", hostile.path(), false, {"1 documents", "with cat"}},
    };
    for (const Case &c : cases) {
        QStringList arguments{QStringLiteral("--folder"), c.folder};
        if (c.list)
            arguments << QStringLiteral("--list");
        const Result r = openNotes(arguments);
        ASSERT_TRUE(r.finished) << c.what << ": did not finish";
        EXPECT_EQ(r.exitCode, 0) << c.what;
        if (c.list) {
            const QList<QByteArray> printed = r.out.trimmed().isEmpty() ? QList<QByteArray>() : r.out.trimmed().split('\n');
            ASSERT_EQ(printed.size(), c.lines.size()) << c.what << ": " << r.out.toStdString();
            for (qsizetype i = 0; i < printed.size(); ++i)
                EXPECT_TRUE(printed.at(i).contains(c.lines.at(i))) << c.what << ": " << printed.at(i).toStdString();
        } else {
            for (const QByteArray &part : c.lines)
                EXPECT_TRUE(r.out.contains(part)) << c.what << ": " << r.out.toStdString();
        }
    }
}
