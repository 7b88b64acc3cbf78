// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/fileoperations.h"

#include "tests/support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>

namespace fo = platform::FileOperations;

namespace {

// A package with a picture, a tag attribute, an old date and a link that points out of it.
QString makePackage(const QString &folder)
{
    const QString package = folder + QStringLiteral("/Note.rtfd");
    // The package folder has not been made yet, so writeFile has to create the folders on the way
    // to the file.
    skptest::writeFile(package + QStringLiteral("/TXT.rtf"), "{\\rtf1 text}");
    skptest::writeFile(package + QStringLiteral("/picture.png"), "png");
    // The target is an absolute path outside the package, so a copy that followed the link would
    // bring in a foreign file.
    QFile::link(QStringLiteral("/etc/passwd"), package + QStringLiteral("/outside"));
    ::setxattr(QFile::encodeName(package).constData(), "user.tag", "red", 3, 0);
    const QDateTime old = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The dates are set last because adding an entry to a folder sets that folder's modification
    // time to the present.
    for (const QString &path : {package + QStringLiteral("/TXT.rtf"), package}) {
        const struct timespec times[2] = {{old.toSecsSinceEpoch(), 0}, {old.toSecsSinceEpoch(), 0}};
        ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
    }
    return package;
}

QByteArray attribute(const QString &path, const char *name)
{
    char value[64] = {};
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(), name, value, sizeof value);
    // A missing attribute and an empty one both compare equal to an empty array. A value longer
    // than the 64-byte buffer makes getxattr fail and so also reads as empty.
    return n < 0 ? QByteArray() : QByteArray(value, int(n));
}

bool sameFileSystem(const QString &a, const QString &b)
{
    struct stat sa {}, sb {};
    // A path that cannot be examined gives false, the same answer as two different devices.
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0
           && sa.st_dev == sb.st_dev;
}

} // namespace

// Makes the same move twice: first within the home folder, then to /dev/shm, where a plain rename
// cannot cross the file system border and the item has to be copied and its source removed.
TEST(FileOperations, MoveAcrossFileSystemsKeepsDatesAndTagsAndLeavesLinksOut)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/skp-fileops-XXXXXX"));
    if (!shm.isValid() || sameFileSystem(shm.path(), skptest::homePath()))
        GTEST_SKIP() << "no second file system at /dev/shm";
    for (const QString &target : {skptest::homePath() + QStringLiteral("/Same"), shm.path()}) {
        SCOPED_TRACE(target.toStdString());
        const QString source = makePackage(skptest::homePath() + QStringLiteral("/From"));
        // Read before the move, as the source is gone afterwards.
        const QDateTime date = fo::modificationDate(source);
        QDir().mkpath(target);
        const QString moved = target + QStringLiteral("/Note.rtfd");
        QString error;
        ASSERT_TRUE(fo::moveItem(source, moved, &error)) << error.toStdString();
        EXPECT_FALSE(QFileInfo::exists(source));
        EXPECT_EQ(skptest::readFile(moved + QStringLiteral("/TXT.rtf")), "{\\rtf1 text}");
        EXPECT_EQ(fo::modificationDate(moved), date);
        EXPECT_EQ(attribute(moved, "user.tag"), "red");
        // Hidden entries are listed as well, so a temporary item left beside the result would show
        // up here.
        EXPECT_EQ(QDir(target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{QStringLiteral("Note.rtfd")});

        // Never over an existing item.
        skptest::writeFile(skptest::homePath() + QStringLiteral("/From/Note.rtfd"), "another");
        // The source is now a plain file and the target the package moved above. The refusal has
        // to leave the source as it was.
        EXPECT_FALSE(fo::moveItem(skptest::homePath() + QStringLiteral("/From/Note.rtfd"), moved, &error));
        EXPECT_EQ(skptest::readFile(skptest::homePath() + QStringLiteral("/From/Note.rtfd")), "another");
        // Clears the name so that makePackage can build a folder there on the next turn.
        QFile::remove(skptest::homePath() + QStringLiteral("/From/Note.rtfd"));
    }
    // The link was not carried over on the copying path.
    EXPECT_FALSE(QFileInfo(shm.path() + QStringLiteral("/Note.rtfd/outside")).isSymLink());
}

TEST(FileOperations, ReplaceSwapsInACompleteCopyOrKeepsTheOldItem)
{
    const QString source = makePackage(skptest::homePath() + QStringLiteral("/From"));
    const QString target = skptest::homePath() + QStringLiteral("/To/Note.rtfd");
    // The source has no old.txt, so a copy merged into the old item, instead of put in its place,
    // would leave this file behind.
    skptest::writeFile(target + QStringLiteral("/old.txt"), "old");
    QString error;
    ASSERT_TRUE(fo::replaceItemWithCopy(source, target, &error)) << error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/old.txt")));
    EXPECT_EQ(fo::modificationDate(target), fo::modificationDate(source));
    EXPECT_TRUE(QFileInfo::exists(source));

    // The failing case: the target must still hold the package from the first replacement, and the
    // listing below shows that no partial copy stays beside it.
    EXPECT_FALSE(fo::replaceItemWithCopy(skptest::homePath() + QStringLiteral("/missing"), target, &error));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/TXT.rtf")));
    EXPECT_EQ(QDir(skptest::homePath() + QStringLiteral("/To")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Note.rtfd")});
}
