// SPDX-License-Identifier: GPL-3.0-or-later
// A note's file actions: renaming, the Trash, closing a note from outside the notes folder, and the
// inside-the-folder test.
#include "tests/core/documents/documenttestsupport.h"

#include "core/documents/notefileactions.h"
#include "platform/text/rtfwriter.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using platform::AttributedString;
using namespace KTNoteFileActions;

// Fixture for tests that act on real files: a note is written into the folder DocumentTest
// provides, opened from there, and judged afterwards by what lies on disk as well as by what the
// document says of itself.
class NoteFileActions : public DocumentTest
{
protected:
    // Writes the file first and then opens it, so the document starts out equal to its file. The
    // result can be null when opening fails, which is why the callers assert on it before they
    // dereference it.
    std::unique_ptr<KTDocument> openNote(const QString &name = QStringLiteral("Note.rtf"),
                                         const QString &text = QStringLiteral("hello"))
    {
        skptest::writeFile(path(name), platform::writeRtf(AttributedString(text)));
        return open(name);
    }
    void TearDown() override
    {
        // The replaced Trash is shared by the whole process, and the one set below captures a
        // local variable of its test by reference. It has to be dropped here, or a later test
        // would call into a dead stack frame.
        setTrashForTesting({});
        DocumentTest::TearDown();
    }
};

// Runs one table of typed names through renameNoteFile and checks that the result, the document
// and the disk agree in each case. Only a successful rename goes on to the second half of the
// loop, which saves again under the new name.
TEST_F(NoteFileActions, RenameOutcomes)
{
    struct Case {
        // Null stands for the 300-character name, which is built at run time and so cannot be a
        // literal in the table.
        const char *typed;
        RenameOutcome outcome;
        QString file; // the note's file afterwards
    };
    // The usual Linux file systems allow 255 bytes in a name, so 300 letters are refused by the
    // system and not by a check of the typed characters.
    const QString tooLong(300, u'n');
    // A slash and a colon each become a space, so "a/b:c" gives "a b c.rtf". A taken name gets a
    // number, so "Other" gives "Other-2.rtf". The note's own name counts as no change, and a name
    // of nothing but white space is refused; both leave the file where it was.
    const QList<Case> cases{
        {"Shopping", RenameOutcome::Renamed, QStringLiteral("Shopping.rtf")},
        {"Other", RenameOutcome::Renamed, QStringLiteral("Other-2.rtf")}, // another note has the name
        {"a/b:c", RenameOutcome::Renamed, QStringLiteral("a b c.rtf")},
        {"Note", RenameOutcome::Unchanged, QStringLiteral("Note.rtf")},
        {"  \n", RenameOutcome::Refused, QStringLiteral("Note.rtf")},
        {nullptr, RenameOutcome::Failed, QStringLiteral("Note.rtf")}, // longer than a file name may be
    };
    for (const Case &c : cases) {
        const QString typed = c.typed ? QString::fromUtf8(c.typed) : tooLong;
        SCOPED_TRACE(typed.left(20).toStdString());
        // Each case starts from an empty folder, since a file left by the case before could take a
        // name and change the number that is added. This removes the folder itself too, so it is
        // made again on the next line.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
        skptest::writeFile(path(QStringLiteral("Other.rtf")), platform::writeRtf(AttributedString(QStringLiteral("other"))));
        auto document = openNote();
        ASSERT_NE(document, nullptr);
        // Kept to show that a rename moves the file as it is: the same bytes must be found under
        // the new name, or still under the old one when nothing was renamed.
        const QByteArray before = skptest::readFile(path(QStringLiteral("Note.rtf")));

        const RenameResult result = renameNoteFile(*document, typed);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.path, path(c.file));
        EXPECT_EQ(document->fileURL(), url(c.file));
        EXPECT_EQ(skptest::readFile(path(c.file)), before);
        // The other note must survive every case. The case that types its name is the one where a
        // plain move could have replaced it.
        EXPECT_EQ(skptest::readFile(path(QStringLiteral("Other.rtf"))).contains("other"), true);
        if (c.outcome == RenameOutcome::Failed) {
            EXPECT_FALSE(result.error.isEmpty());
        }
        // In the remaining outcomes Note.rtf is still the note's file, so the checks that it is
        // gone would not hold.
        if (c.outcome != RenameOutcome::Renamed)
            continue;
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Note.rtf"))));
        // The date recorded is the moved file's, so the folder's rescan sees nothing to revert.
        EXPECT_EQ(document->modificationDate(), platform::Document::modificationDateOfItem(url(c.file)));
        // The next save writes the new file and does not bring the old one back.
        document->model()->setAttributedString(AttributedString(QStringLiteral("after")));
        // save() returns an optional error, so an empty one means that the file was written.
        ASSERT_FALSE(document->save().has_value());
        EXPECT_TRUE(skptest::readFile(path(c.file)).contains("after"));
        EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Note.rtf"))));
    }
}

// A package is a folder that acts as one note, so a rename has to carry its contents along and
// keep the .rtfd ending.
TEST_F(NoteFileActions, RenamingAPackageMovesTheWholeFolder)
{
    auto document = openNote();
    ASSERT_NE(document, nullptr);
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Pic.rtfd"))));
    skptest::writeFile(path(QStringLiteral("Pic.rtfd/TXT.rtf")), platform::writeRtf(AttributedString(QStringLiteral("p"))));
    // The document was opened from Note.rtf and is only pointed at the package here. The rename
    // therefore has to go by the current file URL, not by the file that was read.
    document->setFileURL(url(QStringLiteral("Pic.rtfd")));
    const RenameResult result = renameNoteFile(*document, QStringLiteral("Holiday"));
    EXPECT_EQ(result.outcome, RenameOutcome::Renamed);
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Holiday.rtfd/TXT.rtf"))).isFile());
    // Holiday.rtfd exists by now, yet the answer is not Holiday-2.rtfd: a note does not clash with
    // itself. The slash at the end of the folder's path must not hide that the two are the same.
    EXPECT_EQ(renamedPath(path(QStringLiteral("Holiday.rtfd/")), QStringLiteral("Holiday")), path(QStringLiteral("Holiday.rtfd")));
}

TEST_F(NoteFileActions, TrashTakesTheFileAfterItsLastSave)
{
    // The user's Trash of the test's own home, as the freedesktop layout has it.
    auto document = openNote();
    ASSERT_NE(document, nullptr);
    document->model()->setAttributedString(AttributedString(QStringLiteral("last words")));
    // Nothing in this test saves the edit. If "last words" turns up in the Trash, moveNoteToTrash
    // must have saved the note before moving it.
    document->model()->setDirty(true);
    // An optional tells a callback that never ran from one that reported failure. No event loop
    // runs before the check, so the callback has to be called before moveNoteToTrash returns.
    std::optional<bool> trashed;
    moveNoteToTrash(*document, [&trashed](bool ok, const QString &) { trashed = ok; });
    ASSERT_TRUE(trashed.has_value());
    if (!*trashed)
        GTEST_SKIP() << "this file system has no Trash reachable from the test's home";
    EXPECT_TRUE(document->isClosed());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Note.rtf"))));
    const QString trash = QDir::homePath() + QStringLiteral("/.local/share/Trash");
    // The pattern allows for a number in the name, which a Trash adds when it already holds a file
    // called Note.rtf.
    QDirIterator files(trash + QStringLiteral("/files"), {QStringLiteral("Note*.rtf")}, QDir::Files);
    ASSERT_TRUE(files.hasNext());
    const QString inTrash = files.next();
    EXPECT_TRUE(skptest::readFile(inTrash).contains("last words"));
    // The Trash layout pairs each file with a record of the same name plus .trashinfo, whose Path
    // entry says where the file came from. Without it a file manager could not put the note back.
    const QString info = trash + QStringLiteral("/info/") + QFileInfo(inTrash).fileName() + QStringLiteral(".trashinfo");
    EXPECT_TRUE(skptest::readFile(info).contains("Path="));
}

// When the Trash refuses, the reason must reach the callback unchanged and the note must stay
// usable: still open, its file in place, its text controller not told to close.
TEST_F(NoteFileActions, AFailedTrashKeepsTheNoteOpen)
{
    QStringList asked;
    setTrashForTesting([&asked](const QString &p, QString *error) {
        asked << p;
        *error = QStringLiteral("Permission denied");
        return false;
    });
    auto document = openNote();
    ASSERT_NE(document, nullptr);
    std::optional<std::pair<bool, QString>> outcome;
    moveNoteToTrash(*document, [&outcome](bool ok, const QString &reason) { outcome = {ok, reason}; });
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->first);
    EXPECT_EQ(outcome->second, QStringLiteral("Permission denied"));
    // Comparing the whole list also shows that the Trash was asked just once, with no second try
    // after the refusal.
    EXPECT_EQ(asked, QStringList{path(QStringLiteral("Note.rtf"))});
    EXPECT_FALSE(document->isClosed());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Note.rtf"))).isFile());
    EXPECT_FALSE(textController(*document)->calls.contains(QStringLiteral("close")));
}

TEST_F(NoteFileActions, WithNoTrashFolderToMakeTheNoteStaysAndNothingLandsInTheWorkingFolder)
{
    // A data folder that cannot be made: Qt would move the note into files/ of the working folder.
    const QString blocker = QDir::homePath() + QStringLiteral("/not-a-folder");
    // An ordinary file at this place makes it impossible to create the folder "share" below it,
    // whatever rights the test runs with.
    skptest::writeFile(blocker, "x");
    const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", (blocker + QStringLiteral("/share")).toUtf8());
    QTemporaryDir working;
    const QString before = QDir::currentPath();
    // The working folder is new and empty, so whatever is found in it afterwards was put there by
    // the attempt.
    QDir::setCurrent(working.path());
    auto document = openNote();
    ASSERT_NE(document, nullptr);
    std::optional<std::pair<bool, QString>> outcome;
    moveNoteToTrash(*document, [&outcome](bool ok, const QString &reason) { outcome = {ok, reason}; });
    QDir::setCurrent(before);
    qputenv("XDG_DATA_HOME", dataHome);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_FALSE(outcome->first);
    EXPECT_FALSE(outcome->second.isEmpty());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Note.rtf"))).isFile());
    EXPECT_FALSE(document->isClosed());
    // Hidden entries count as well, since a stray folder could have a name that starts with a dot.
    EXPECT_TRUE(QDir(working.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(working.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(u' ').toStdString();
}

// Closing a note must leave the file byte for byte as it was unless the note was edited. The loop
// runs the same steps both ways, and the file is written afresh in each round.
TEST_F(NoteFileActions, ClosingAnOutsideNoteWritesItOnlyWhenEdited)
{
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited);
        // Bytes this program would not write itself: a rewrite would show.
        const QByteArray foreign = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Foreign}";
        skptest::writeFile(path(QStringLiteral("Outside.rtf")), foreign);
        auto document = open(QStringLiteral("Outside.rtf"));
        ASSERT_NE(document, nullptr);
        if (edited) {
            document->model()->setAttributedString(AttributedString(QStringLiteral("Changed")));
            document->model()->setDirty(true);
        }
        document->closeSavingOnlyEdits();
        EXPECT_TRUE(document->isClosed());
        const QByteArray after = skptest::readFile(path(QStringLiteral("Outside.rtf")));
        if (edited)
            EXPECT_TRUE(after.contains("Changed"));
        else
            EXPECT_EQ(after, foreign);
    }
}

// The answer goes by path components with links to folders followed, while a link that is itself
// the last component is taken where it lies and not where it points.
TEST_F(NoteFileActions, InsideTheFolderByWholeComponents)
{
    const QString notes = path(QStringLiteral("Notes"));
    ASSERT_TRUE(QDir().mkpath(notes));
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Notes Archive"))));
    // Three links are set up: Link leads to the notes folder, Notes/Linked.rtf to a file outside
    // it, and Back.rtf to that first link inside it.
    ASSERT_TRUE(QFile::link(notes, path(QStringLiteral("Link"))));
    skptest::writeFile(path(QStringLiteral("Elsewhere.rtf")), "{\\rtf1 x}");
    ASSERT_TRUE(QFile::link(path(QStringLiteral("Elsewhere.rtf")), notes + QStringLiteral("/Linked.rtf")));
    ASSERT_TRUE(QFile::link(notes + QStringLiteral("/Linked.rtf"), path(QStringLiteral("Back.rtf"))));
    struct Case {
        const char *file;
        const char *folder;
        bool inside;
    };
    // "Notes Archive" begins with the same letters as "Notes", so comparing the paths as plain
    // text would wrongly accept it. The folder is not inside itself. The a.rtf files are never
    // created, so the answer cannot depend on the file being there.
    const Case cases[] = {
        {"Notes/a.rtf", "Notes", true},
        {"Notes/a.rtf", "Notes/", true},
        {"Notes/sub/a.rtf", "Notes", true},
        {"Link/a.rtf", "Notes", true},
        {"Notes/a.rtf", "Link", true},
        {"Notes Archive/a.rtf", "Notes", false},
        {"Notes/../Notes Archive/a.rtf", "Notes", false},
        {"Notes/Linked.rtf", "Notes", true}, // a link among the notes, to a file outside
        {"Back.rtf", "Notes", false},         // a link outside, to a note inside
        {"Notes", "Notes", false},
        {"a.rtf", "Notes", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isInsideFolder(path(QString::fromUtf8(c.file)), path(QString::fromUtf8(c.folder))), c.inside)
            << c.file << " in " << c.folder;
}

} // namespace
