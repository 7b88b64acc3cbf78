// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/versionstore.h"

#include "platform/files/extendedattributes.h"
#include "tests/fakes/xattrtestdir.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using platform::FileVersion;
using platform::VersionStore;

namespace {

// Exercises the version store on real files in temporary directories: the order versions are
// listed in, restoring, pruning, and finding an item's versions after a rename or a change of
// format. Tests share no state, as each makes its own directory with the store in a "Versions"
// folder next to the notes. The usual path is to write a file, add a version, change the file,
// then list the versions and read them by path or put one back. An addition must come before the
// write that changes the file, or the old contents are gone.
QUrl fileURL(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

} // namespace

TEST(VersionStore, KeepsEachStateOfAFileOldestFirst)
{
    QTemporaryDir dir;
    VersionStore store(dir.path() + QStringLiteral("/Versions"));
    const QString note = dir.path() + QStringLiteral("/docs/Note.rtf");
    skptest::writeFile(note, "first");
    // The first URL says whose version this is, the second where the contents are read from; here
    // both are the note.
    ASSERT_TRUE(store.addVersionOfItemAtURL(fileURL(note), fileURL(note)));
    skptest::writeFile(note, "second");
    const std::optional<FileVersion> added = store.addVersionOfItemAtURL(fileURL(note), fileURL(note));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->originalName, QStringLiteral("Note.rtf"));

    const QList<FileVersion> versions = store.otherVersionsOfItemAtURL(fileURL(note));
    // Fatal on purpose: the lines below index the list, which would be out of bounds if a version
    // were missing.
    ASSERT_EQ(versions.size(), 2);
    EXPECT_EQ(skptest::readFile(versions[0].path), "first");
    EXPECT_EQ(skptest::readFile(versions[1].path), "second");
    // The added slash makes this a test for lying inside the folder; a bare prefix would also
    // accept a sibling such as "Versions2".
    EXPECT_TRUE(versions[0].path.startsWith(store.root() + u'/'));

    // "third" is never added to the store, so reading "first" afterwards shows that the restore
    // overwrote the current contents.
    skptest::writeFile(note, "third");
    ASSERT_TRUE(store.replaceItemAtURL(versions[0], fileURL(note)));
    EXPECT_EQ(skptest::readFile(note), "first");
    EXPECT_TRUE(store.removeOtherVersionsOfItemAtURL(fileURL(note)));
    EXPECT_TRUE(store.otherVersionsOfItemAtURL(fileURL(note)).isEmpty());
}

// A note kept as a link to a file elsewhere gets its version back in that file; the link stays.
TEST(VersionStore, RestoringALinkedNoteWritesThroughTheLink)
{
    struct Case {
        const char *name;
        QString textFile; // inside the item: empty for a plain file
        bool viaSecondLink;
        bool trailingSlash;
    };
    const Case cases[] = {
        {"file", QString(), false, false},
        {"file behind two links", QString(), true, false},
        {"package addressed with a slash", QStringLiteral("/TXT.rtf"), false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        VersionStore store(dir.path() + QStringLiteral("/Versions"));
        // A text file inside the item means a package: "/TXT.rtf" gives ".rtfd", an empty value
        // gives ".rtf" and makes real + textFile the file itself.
        const QString suffix = c.textFile.isEmpty() ? QStringLiteral(".rtf") : QStringLiteral(".rtfd");
        const QString real = dir.path() + QStringLiteral("/elsewhere/Real") + suffix;
        const QString note = dir.path() + QStringLiteral("/docs/Note") + suffix;
        skptest::writeFile(real + c.textFile, "kept");
        // QFile::link does not create parent folders, so "docs" must exist before the note is
        // linked there.
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/docs")));
        // What the note points at: the real item, or with a second link the chain Note.rtf,
        // Middle.rtf, Real.rtf.
        QString first = real;
        if (c.viaSecondLink) {
            first = dir.path() + QStringLiteral("/elsewhere/Middle") + suffix;
            ASSERT_TRUE(QFile::link(real, first));
        }
        ASSERT_TRUE(QFile::link(first, note));
        // With a slash at the end the path names the directory behind the link, not the link. The
        // symlink check below therefore uses the bare note path.
        const QString address = c.trailingSlash ? note + u'/' : note;
        ASSERT_TRUE(store.addVersionOfItemAtURL(fileURL(address), fileURL(address)));
        skptest::writeFile(real + c.textFile, "changed");

        const QList<FileVersion> versions = store.otherVersionsOfItemAtURL(fileURL(address));
        ASSERT_EQ(versions.size(), 1);
        ASSERT_TRUE(store.replaceItemAtURL(versions[0], fileURL(address)));
        // Read at the real path, not through the note: had the restore put a plain file in place
        // of the link, the note would read "kept" while the target still held "changed".
        EXPECT_EQ(skptest::readFile(real + c.textFile), "kept");
        EXPECT_TRUE(QFileInfo(note).isSymLink());
        if (c.viaSecondLink)
            EXPECT_TRUE(QFileInfo(first).isSymLink());
    }
}

TEST(VersionStore, PackagesAreCopiedWholeAndOldVersionsArePruned)
{
    QTemporaryDir dir;
    VersionStore store(dir.path() + QStringLiteral("/Versions"));
    // Five additions against a limit of three drop states 1 and 2. What stays is 3, 4, 5, so index
    // 0 reads "3" and index 2 reads "5".
    store.setMaximumVersionsPerItem(3);
    const QString package = dir.path() + QStringLiteral("/Note.rtfd");
    for (int i = 1; i <= 5; ++i) {
        skptest::writeFile(package + QStringLiteral("/TXT.rtf"), QByteArray::number(i));
        skptest::writeFile(package + QStringLiteral("/image.png"), "png");
        ASSERT_TRUE(store.addVersionOfItemAtURL(fileURL(package), fileURL(package)));
    }
    const QList<FileVersion> versions = store.otherVersionsOfItemAtURL(fileURL(package));
    ASSERT_EQ(versions.size(), 3);
    EXPECT_EQ(skptest::readFile(versions[0].path + QStringLiteral("/TXT.rtf")), "3");
    EXPECT_EQ(skptest::readFile(versions[2].path + QStringLiteral("/TXT.rtf")), "5");
    EXPECT_EQ(skptest::readFile(versions[2].path + QStringLiteral("/image.png")), "png");
}

TEST(VersionStore, ContentsMayComeFromElsewhereAndMissingContentsFail)
{
    QTemporaryDir dir;
    VersionStore store(dir.path() + QStringLiteral("/Versions"));
    const QString note = dir.path() + QStringLiteral("/Note.rtf");
    const QString unsaved = dir.path() + QStringLiteral("/unsaved.rtf");
    skptest::writeFile(note, "on disk");
    skptest::writeFile(unsaved, "typed");
    // The version belongs to the note but takes its contents from the other file, so it reads
    // "typed" although the note holds "on disk".
    ASSERT_TRUE(store.addVersionOfItemAtURL(fileURL(note), fileURL(unsaved)));
    ASSERT_EQ(store.otherVersionsOfItemAtURL(fileURL(note)).size(), 1);
    EXPECT_EQ(skptest::readFile(store.otherVersionsOfItemAtURL(fileURL(note))[0].path), "typed");

    QString error;
    // The note itself exists, so the failure can only come from the missing contents file.
    EXPECT_FALSE(store.addVersionOfItemAtURL(fileURL(note), fileURL(dir.path() + QStringLiteral("/gone.rtf")), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(VersionStore, NoteKeepsItsVersionsAcrossTheSwitchToAPackage)
{
    QTemporaryDir dir;
    VersionStore store(dir.path() + QStringLiteral("/Versions"));
    const QString rtf = dir.path() + QStringLiteral("/Note.rtf");
    const QString rtfd = dir.path() + QStringLiteral("/Note.rtfd");
    skptest::writeFile(rtf, "plain");
    ASSERT_TRUE(store.addVersionOfItemAtURL(fileURL(rtf), fileURL(rtf)));
    // The new package carries no attributes of the old file.
    QFile::remove(rtf);
    skptest::writeFile(rtfd + QStringLiteral("/TXT.rtf"), "with picture");
    ASSERT_TRUE(store.addVersionOfItemAtURL(fileURL(rtfd), fileURL(rtfd)));
    // Both states count as one item although the paths differ in their extension. A lookup by the
    // file's attribute alone would find just the second one, since the first file was removed
    // along with its attributes.
    EXPECT_EQ(store.otherVersionsOfItemAtURL(fileURL(rtfd)).size(), 2);
}

TEST(VersionStore, IdentifierFollowsARenameAndRejectsForeignValues)
{
    XATTR_TEST_DIR_OR_SKIP(dir);
    VersionStore store(dir->path() + QStringLiteral("/Versions"));
    const QString before = dir->path() + QStringLiteral("/Old.rtf");
    const QString after = dir->path() + QStringLiteral("/New.rtf");
    skptest::writeFile(before, "x");
    ASSERT_TRUE(store.addVersionOfItemAtURL(fileURL(before), fileURL(before)));
    // A rename changes the path but keeps the file's extended attributes, and the two base names
    // differ, so only the attribute can lead to the old version.
    ASSERT_TRUE(QFile::rename(before, after));
    EXPECT_EQ(store.otherVersionsOfItemAtURL(fileURL(after)).size(), 1);

    // An attribute that came with the file from elsewhere never names a folder outside the store.
    const QString foreign = dir->path() + QStringLiteral("/Foreign.rtf");
    skptest::writeFile(foreign, "y");
    ASSERT_TRUE(platform::setXattr(foreign, VersionStore::identifierAttribute, "../../escape"));
    const QString id = VersionStore::identifierOfItem(foreign);
    // The planted value holds both characters; used as a folder name as it stands, it would climb
    // two levels up from where it is appended.
    EXPECT_FALSE(id.contains(u'/'));
    EXPECT_FALSE(id.contains(u'.'));
    const std::optional<FileVersion> version = store.addVersionOfItemAtURL(fileURL(foreign), fileURL(foreign));
    ASSERT_TRUE(version);
    // Going up twice from the version, first to its item's folder and then to that folder's
    // parent, must end at the root. The version thus lies exactly two levels below it.
    EXPECT_EQ(QFileInfo(QFileInfo(version->path).path()).path(), store.root());
}
