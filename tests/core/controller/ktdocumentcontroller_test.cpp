// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/core/controller/controllerfixture.h"

#include "core/documents/notetext.h"

#include "platform/files/bookmark.h"
#include "platform/data/userdefaults.h"
#include "tests/fakes/logcapture.h"

#include <QSignalSpy>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using skptest::ControllerTest;

namespace {

// Runs a document controller on real folders in the test's home and checks that open notes and
// files on disk stay in step without losing text. A test usually writes files and defaults, calls
// start(), then changes the disk or a note's model and looks at the open names, texts, kept
// versions, alerts and log. What start() should find has to be in place before it is called.
// Reports of folder changes need the event loop, so a test either waits for them or saves before
// the loop turns. This key holds the bookmark of a chosen documents folder.
const QString kBookmarkKey = QStringLiteral("KTDocumentControllerDocumentsFolderPath");

platform::UserDefaults &defaults()
{
    return platform::UserDefaults::standard();
}

} // namespace

TEST_F(ControllerTest, StartOpensNotesAndFolderItemsButNoHiddenOrForeignFiles)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    writeNote(QStringLiteral("B.RTF"), QStringLiteral("beta"));
    // Whole extensions only, in any case.
    writeNote(QStringLiteral("notertf"), QStringLiteral("no dot"));
    writeNote(QStringLiteral("x.notrtf"), QStringLiteral("another extension"));
    writeNote(QStringLiteral("y.Rtf.bak"), QStringLiteral("another extension"));
    // A package is a folder with its text in TXT.rtf, so the extension has to be matched on
    // folders as well as on files.
    skptest::writeFile(docs(QStringLiteral("Upper.RTFD/TXT.rtf")), skptest::noteRTF(QStringLiteral("package")));
    skptest::writeFile(docs(QStringLiteral("Pkg.rtfd/TXT.rtf")), skptest::noteRTF(QStringLiteral("package")));
    // Another system's metadata, a sync tool's file in progress, an editor's lock, our own temporary.
    writeNote(QStringLiteral("._A.rtf"), QStringLiteral("x"));
    writeNote(QStringLiteral(".A.rtf.sync-part.rtf"), QStringLiteral("x"));
    writeNote(QStringLiteral("~$A.rtf"), QStringLiteral("x"));
    writeNote(QStringLiteral(".A.rtf.tmp"), QStringLiteral("x"));
    skptest::writeFile(docs(QStringLiteral("readme.txt")), "text");
    // Folder items live in a folder of their own, yet they open in the same controller and show up
    // among the names below.
    skptest::writeFile(defaultSkpFolderPath() + QStringLiteral("/Folder.ktskp"), "{}");

    KTDocumentController &controller = start();
    // openNames() sorts, so the order here is alphabetical and says nothing about the order of
    // opening.
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("A.rtf"), QStringLiteral("B.RTF"), QStringLiteral("Folder.ktskp"),
                                        QStringLiteral("Pkg.rtfd"), QStringLiteral("Upper.RTFD")}));
    EXPECT_EQ(textOf(note(QStringLiteral("A.rtf"))), QStringLiteral("alpha"));
    EXPECT_EQ(note(QStringLiteral("Pkg.rtfd"))->fileType(), RTFDDocumentType);
    EXPECT_EQ(note(QStringLiteral("Folder.ktskp"))->fileType(), FolderDocumentType);
    // Each document carries the file date read when it was opened.
    EXPECT_EQ(note(QStringLiteral("A.rtf"))->modificationDate(),
              platform::Document::modificationDateOfItem(QUrl::fromLocalFile(docs(QStringLiteral("A.rtf")))));
    EXPECT_TRUE(controller.isWatching());
    EXPECT_EQ(controller.maximumRecentDocumentCount(), 0);
    EXPECT_EQ(KTDocumentController::sharedDocumentController(), &controller);
    EXPECT_TRUE(m_alerts.isEmpty());
}

TEST_F(ControllerTest, NameThatIsNotTextIsSaidPlainlyAndOthersOpen)
{
    writeNote(QStringLiteral("Caf\u00e9.rtf"), QStringLiteral("accented"));
    // Latin-1 bytes: not UTF-8, so no QString names the file.
    const QByteArray raw = QFile::encodeName(docs()) + "/Caf\xe9.rtf";
    // QFile takes a QString, which cannot carry these bytes, so the file is made with the system
    // call. O_EXCL makes the call fail if the name already exists.
    const int fd = ::open(raw.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    const QByteArray rtf = skptest::noteRTF(QStringLiteral("latin"));
    ASSERT_EQ(::write(fd, rtf.constData(), size_t(rtf.size())), rtf.size());
    ::close(fd);

    // The capture has to exist before start(), because the message is logged while the folder is
    // read.
    skptest::LogCapture log;
    start();
    EXPECT_EQ(openNames(), QStringList{QStringLiteral("Caf\u00e9.rtf")});
    EXPECT_TRUE(log.contains(QStringLiteral("its name \"Caf\\xe9.rtf\" is not valid text"))) << log.messages().join(u'\n').toStdString();
    // Turning the bytes into a QString and back would give another name, and the file would then
    // be reported as missing. The message must give the real reason instead.
    EXPECT_FALSE(log.contains(QStringLiteral("no file at")));
}

TEST_F(ControllerTest, ANoteNameThatIsNoFileIsSaidForWhatItIs)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("fine"));
    // Opening a FIFO for reading normally blocks until a writer comes, so a start that simply
    // opened each name ending in .rtf would hang here.
    ASSERT_EQ(::mkfifo(QFile::encodeName(docs(QStringLiteral("pipe.rtf"))).constData(), 0600), 0);
    // The link's target is never made. The name is in the folder listing, but following it leads
    // to no file.
    ASSERT_TRUE(QFile::link(docs(QStringLiteral("nowhere")), docs(QStringLiteral("dangling.rtf"))));
    skptest::LogCapture log;
    start();
    EXPECT_EQ(openNames(), QStringList{QStringLiteral("A.rtf")});
    EXPECT_FALSE(log.contains(QStringLiteral("no file at"))) << log.messages().join(u'\n').toStdString();
    // Reading the note text says the same wherever it is asked for.
    EXPECT_TRUE(KTNoteText::read(docs(QStringLiteral("pipe.rtf"))).error.contains(QStringLiteral("is a named pipe (FIFO), not a file")));
    EXPECT_TRUE(KTNoteText::read(docs(QStringLiteral("dangling.rtf"))).error.contains(QStringLiteral("is a link to nothing")));
}

TEST_F(ControllerTest, StagingLeftByAKilledWriteIsRemovedAtTheNextStart)
{
    writeNote(QStringLiteral("Pictures.rtfd"), QStringLiteral("x"));
    // writeNote made a plain file of this name. It has to go before a folder can take its place as
    // the package.
    QFile::remove(docs(QStringLiteral("Pictures.rtfd")));
    skptest::writeFile(docs(QStringLiteral("Pictures.rtfd/TXT.rtf")), skptest::noteRTF(QStringLiteral("kept")));
    writeNote(QStringLiteral("Plain.rtf"), QStringLiteral("kept"));
    // Sets access and modification time to `seconds` ago, on the entry itself and not on what a
    // link points to. A failed ASSERT in here leaves just the lambda, not the test.
    const auto age = [&](const QString &name, int seconds) {
        const QString path = docs(name);
        const timespec times[2] = {{std::time(nullptr) - seconds, 0}, {std::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    // One leftover: its name, whether it is a folder, how long ago it was last changed, and
    // whether the start should remove it.
    struct Case {
        const char *name;
        bool folder;
        int ageSeconds;
        bool removed;
    };
    // Removal needs several things at once: the exact name pattern, enough age, and a note of that
    // name still in place. The rows that are kept break one of these each. "Ab12C", for example,
    // is one character short of the six in "Ab12Cd", and 5 seconds is too young where 3600 is old
    // enough.
    const Case cases[] = {
        {".skp-stage.Pictures.rtfd.Ab12Cd.tmp", true, 3600, true},      // a killed package write
        {".skp-stage.Pictures.rtfd.Xy34Zw-old.tmp", true, 3600, true},  // its old package moved aside
        {".skp-stage.Plain.rtf.Qr56St.tmp", false, 3600, true},         // a killed file write
        {".skp-stage.Pictures.rtfd.Fresh1.tmp", true, 5, false},        // a write that may still be running
        {".skp-stage.Gone.rtf.Ab12Cd.tmp", false, 3600, false},         // its note is missing: maybe the only copy
        {".skp-stage.Pictures.rtfd.Ab12C.tmp", true, 3600, false},      // not exactly our pattern
        {".skp-stage.Pictures.rtfd.Ab12Cd.tmp.x", true, 3600, false},
        {".skp-stage.readme.txt.Ab12Cd.tmp", false, 3600, false},       // not a note's
        {".Plain.rtf.Qr56St.tmp", false, 3600, false},                  // another program's staging file
        {".Pictures.rtfd.Ab12Cd.tmp", true, 3600, false},
    };
    for (const Case &c : cases) {
        if (c.folder)
            skptest::writeFile(docs(QLatin1String(c.name)) + QStringLiteral("/TXT.rtf"), "partial");
        else
            skptest::writeFile(docs(QLatin1String(c.name)), "partial");
        // Ageing comes last, since writing TXT.rtf into a folder sets that folder's modification
        // time to now.
        age(QLatin1String(c.name), c.ageSeconds);
    }
    // With readme.txt in place, its staging file is kept because it is not a note's, and not
    // because the file it belongs to is missing.
    skptest::writeFile(docs(QStringLiteral("readme.txt")), "text");

    start();
    for (const Case &c : cases)
        EXPECT_EQ(!QFileInfo::exists(docs(QLatin1String(c.name))), c.removed) << c.name;
    // None of the leftovers that were kept may open as a note either.
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("Pictures.rtfd"), QStringLiteral("Plain.rtf")}));
    EXPECT_EQ(textOf(note(QStringLiteral("Pictures.rtfd"))), QStringLiteral("kept"));
}

TEST_F(ControllerTest, HeaderWindowSizeIsClampedTo100)
{
    // Anything outside 0 to 100 becomes 100, at both ends: -5 gives 100, not 0. A value in range,
    // 0 and 100 included, is used as stored and not written back.
    const struct {
        qint64 stored;
        double used;
        bool rewritten;
    } cases[] = {{150, 100, true}, {-5, 100, true}, {101, 100, true}, {100, 100, false}, {0, 0, false}, {42, 42, false}};
    for (const auto &c : cases) {
        defaults().setInteger(c.stored, QStringLiteral("HeaderWindowSize"));
        // Built directly and not through start(), so each round has a fresh controller that reads
        // the value just stored.
        KTDocumentController controller;
        controller.init();
        EXPECT_EQ(controller.headerSize(), c.used) << c.stored;
        EXPECT_EQ(defaults().integerForKey(QStringLiteral("HeaderWindowSize")), c.rewritten ? 100 : c.stored) << c.stored;
    }
}

TEST_F(ControllerTest, BookmarkChoosesTheFolderOnlyWhenItIsAFolder)
{
    const QString chosen = skptest::homePath() + QStringLiteral("/Notes");
    const QString plainFile = skptest::homePath() + QStringLiteral("/not-a-folder");
    QDir().mkpath(chosen);
    skptest::writeFile(plainFile, "x");

    // The bookmark is made while the folder exists, and it must be stored before start(), which
    // picks the documents folder.
    defaults().setObject(*platform::Bookmark::create(chosen), kBookmarkKey);
    EXPECT_EQ(start().documentsFolderPath(), QFileInfo(chosen).canonicalFilePath());
    // start() builds the new controller before the old one is dropped, so without this reset two
    // would be alive for a moment, watching and sharing the same defaults.
    m_controller.reset();

    const QByteArray toFile = *platform::Bookmark::create(plainFile);
    defaults().setObject(toFile, kBookmarkKey);
    EXPECT_EQ(start().documentsFolderPath(), docs());
    // Falling back to the default folder leaves the stored bookmark as it was, so the user's
    // choice is not lost.
    EXPECT_EQ(defaults().dataForKey(kBookmarkKey), toFile);
    m_controller.reset();

    // A folder that is gone (an unmounted sync folder, say) is not made anew in its place.
    const QByteArray toChosen = *platform::Bookmark::create(chosen);
    // The bookmark above was taken while the folder still existed. Removing the folder now leaves
    // a valid bookmark to a place that is gone.
    QDir(chosen).removeRecursively();
    defaults().setObject(toChosen, kBookmarkKey);
    EXPECT_EQ(start().documentsFolderPath(), docs());
    EXPECT_FALSE(QFileInfo::exists(chosen));
    // Keeping the bookmark lets the choice work again once the folder is back.
    EXPECT_EQ(defaults().dataForKey(kBookmarkKey), toChosen);
}

TEST_F(ControllerTest, EarlierEditionsFoldersAreEmptiedIntoOurs)
{
    const QString legacyNotes = skptest::homePath() + QStringLiteral("/Library/Application Support/Lumeria");
    const QString legacyFolders = skptest::homePath() + QStringLiteral("/Library/Application Support/Skiffpane Folders");
    skptest::writeFile(legacyNotes + QStringLiteral("/Old.rtf"), skptest::noteRTF(QStringLiteral("old")));
    skptest::writeFile(legacyNotes + QStringLiteral("/.hidden"), "x");
    skptest::writeFile(legacyFolders + QStringLiteral("/Old.ktskp"), "{}");
    // Takes the name before the move. The incoming Old.rtf must not overwrite it and becomes
    // Old-2.rtf, while Old.ktskp meets no clash and keeps its name.
    writeNote(QStringLiteral("Old.rtf"), QStringLiteral("already here"));

    start();
    EXPECT_TRUE(QFileInfo::exists(docs(QStringLiteral("Old-2.rtf"))));
    EXPECT_TRUE(QFileInfo::exists(defaultSkpFolderPath() + QStringLiteral("/Old.ktskp")));
    // Hidden files are not moved, so the earlier folder is not always empty afterwards.
    EXPECT_TRUE(QFileInfo::exists(legacyNotes + QStringLiteral("/.hidden")));
    EXPECT_TRUE(QFileInfo::exists(legacyNotes)); // the folder itself stays
    EXPECT_EQ(textOf(note(QStringLiteral("Old-2.rtf"))), QStringLiteral("old"));
}

TEST_F(ControllerTest, LegacyFolderThatIsTheDocumentsFolderKeepsItsFiles)
{
    // The chosen folder is reached through a link named like an earlier edition's folder.
    const QString real = skptest::homePath() + QStringLiteral("/Notes");
    const QString legacy = skptest::homePath() + QStringLiteral("/Library/Application Support/Lumeria");
    skptest::writeFile(real + QStringLiteral("/Kept.rtf"), skptest::noteRTF(QStringLiteral("kept")));
    QDir().mkpath(QFileInfo(legacy).path());
    // The two paths differ as text but lead to one folder. Comparing the strings would miss that,
    // and Kept.rtf would be moved within its own folder, where its name is already taken.
    ASSERT_TRUE(QFile::link(real, legacy));
    defaults().setObject(*platform::Bookmark::create(real), kBookmarkKey);

    start();
    // Exactly one file under its old name: neither lost nor renamed to something like Kept-2.rtf.
    EXPECT_EQ(QDir(real).entryList(QDir::Files), QStringList({QStringLiteral("Kept.rtf")}));
}

TEST_F(ControllerTest, OutsideChangesRevertCloseAndOpenNotes)
{
    writeNote(QStringLiteral("Edited.rtf"), QStringLiteral("before"));
    writeNote(QStringLiteral("Deleted.rtf"), QStringLiteral("doomed"));
    writeNote(QStringLiteral("Renamed.rtf"), QStringLiteral("moving"));
    KTDocumentController &controller = start();
    // Attached after start(), so it counts rescans from here on and not the opening of the notes.
    QSignalSpy rescans(&controller, &KTDocumentController::rescanned);
    // A QPointer turns null when its object is destroyed, which lets the last check tell that the
    // closed note was really freed and not just taken off the list.
    QPointer<KTDocument> deleted = note(QStringLiteral("Deleted.rtf"));

    skptest::writeFile(docs(QStringLiteral("Edited.rtf")), skptest::noteRTF(QStringLiteral("after, and longer")));
    ASSERT_TRUE(QFile::remove(docs(QStringLiteral("Deleted.rtf"))));
    // The folder shows a rename as one name gone and another one new, so Renamed.rtf closes and
    // Moved.rtf opens.
    ASSERT_TRUE(QFile::rename(docs(QStringLiteral("Renamed.rtf")), docs(QStringLiteral("Moved.rtf"))));
    writeNote(QStringLiteral("New.rtf"), QStringLiteral("fresh"));

    // New.rtf was written last, so a rescan that has opened it also ran after the three changes
    // before it.
    QTRY_VERIFY_WITH_TIMEOUT(rescans.size() >= 1 && openNames().contains(QStringLiteral("New.rtf")), 5000);
    EXPECT_EQ(textOf(note(QStringLiteral("Edited.rtf"))), QStringLiteral("after, and longer"));
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("Edited.rtf"), QStringLiteral("Moved.rtf"), QStringLiteral("New.rtf")}));
    EXPECT_EQ(textOf(note(QStringLiteral("Moved.rtf"))), QStringLiteral("moving"));
    // A note closed because its file went is neither written again nor trashed.
    EXPECT_FALSE(QFileInfo::exists(docs(QStringLiteral("Deleted.rtf"))));
    EXPECT_FALSE(QFileInfo::exists(docs(QStringLiteral("Renamed.rtf"))));
    // The object may outlive its closing for a few turns of the event loop, so this waits instead
    // of checking at once.
    QTRY_VERIFY(!deleted);
}

TEST_F(ControllerTest, RevertedNoteIsNotRevertedAgainByLaterChanges)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("first"));
    KTDocumentController &controller = start();
    QSignalSpy rescans(&controller, &KTDocumentController::rescanned);
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("second"));
    // Waiting for the new text makes sure the revert is over. Otherwise it could still come after
    // the typing below and wipe it.
    QTRY_COMPARE_WITH_TIMEOUT(textOf(note(QStringLiteral("A.rtf"))), QStringLiteral("second"), 5000);

    // The user types after the revert; an unrelated change in the folder must leave that alone.
    type(note(QStringLiteral("A.rtf")), QStringLiteral("typed since"));
    // The count is taken before the write, so the wait below ends on a later rescan and not on the
    // one that brought the revert.
    const qsizetype before = rescans.size();
    writeNote(QStringLiteral("B.rtf"), QStringLiteral("other"));
    QTRY_VERIFY_WITH_TIMEOUT(rescans.size() > before && note(QStringLiteral("B.rtf")), 5000);
    // The rescan passes A.rtf again. If the revert had not recorded the file's new state, A.rtf
    // would still look changed and the typing would be replaced.
    EXPECT_EQ(textOf(note(QStringLiteral("A.rtf"))), QStringLiteral("typed since"));
}

TEST_F(ControllerTest, UnsavedChangesOfANoteChangedOutsideAreKeptAsAVersion)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("on disk"));
    KTDocumentController &controller = start();
    type(note(QStringLiteral("A.rtf")), QStringLiteral("unsaved words"));
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("from the other machine"));
    // Nothing since start() has turned the event loop, so the rescan is still to come and its
    // message falls within this capture.
    skptest::LogCapture log;
    QTRY_COMPARE_WITH_TIMEOUT(textOf(note(QStringLiteral("A.rtf"))), QStringLiteral("from the other machine"), 5000);

    const QList<platform::FileVersion> versions =
        controller.versionStore().otherVersionsOfItemAtURL(QUrl::fromLocalFile(docs(QStringLiteral("A.rtf"))));
    // The file on disk wins and the typed text moves into a version. The size is asserted first
    // because the next line reads element 0.
    ASSERT_EQ(versions.size(), 1);
    EXPECT_TRUE(skptest::readFile(versions[0].path).contains("unsaved words"));
    EXPECT_TRUE(log.contains(QStringLiteral("unsaved changes")));
}

TEST_F(ControllerTest, NoteDeletedOutsideWithUnsavedTypingStaysOpenAndKeepsItAsAVersion)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("on disk"));
    writeNote(QStringLiteral("B.rtf"), QStringLiteral("clean"));
    KTDocumentController &controller = start();
    KTDocument *a = note(QStringLiteral("A.rtf"));
    type(a, QStringLiteral("typed, not saved"));
    ASSERT_TRUE(QFile::remove(docs(QStringLiteral("A.rtf"))));
    ASSERT_TRUE(QFile::remove(docs(QStringLiteral("B.rtf"))));
    // B.rtf is clean and closes, which shows that a rescan has noticed the removals. Only then
    // does A.rtf still being open mean something.
    QTRY_VERIFY_WITH_TIMEOUT(note(QStringLiteral("B.rtf")) == nullptr, 5000);

    // The clean note closes; the one with typing stays, its typing in a version, and the user is told.
    ASSERT_EQ(note(QStringLiteral("A.rtf")), a);
    EXPECT_EQ(textOf(a), QStringLiteral("typed, not saved"));
    EXPECT_TRUE(a->model()->isDirty());
    // The document keeps its URL although the file is gone, and its versions are still found under
    // that URL.
    const QList<platform::FileVersion> versions = controller.versionStore().otherVersionsOfItemAtURL(a->fileURL());
    ASSERT_EQ(versions.size(), 1);
    EXPECT_TRUE(skptest::readFile(versions[0].path).contains("typed, not saved"));
    // One alert for two deleted notes: the clean one closes without a word.
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_TRUE(m_alerts[0].contains(QStringLiteral("A"))) << m_alerts[0].toStdString();

    // Later changes of the folder neither close it nor tell again; its next save writes the file anew.
    writeNote(QStringLiteral("C.rtf"), QStringLiteral("new"));
    QTRY_VERIFY_WITH_TIMEOUT(note(QStringLiteral("C.rtf")) != nullptr, 5000);
    EXPECT_EQ(note(QStringLiteral("A.rtf")), a);
    // A.rtf is still missing during this second rescan, so the controller has to remember that it
    // has already told the user.
    EXPECT_EQ(m_alerts.size(), 1);
    ASSERT_TRUE(controller.saveThisDocument(a));
    EXPECT_TRUE(skptest::readFile(docs(QStringLiteral("A.rtf"))).contains("typed, not saved"));
    // The save itself changes the folder. Waiting five latencies, 0.1 s times 5, gives the rescan
    // it causes time to run, and that must neither close nor revert the note.
    waitPastLatency();
    EXPECT_EQ(note(QStringLiteral("A.rtf")), a);
    EXPECT_EQ(textOf(a), QStringLiteral("typed, not saved"));
}

TEST_F(ControllerTest, SaveOverAFileChangedOnDiskKeepsTheOtherSidesTextAsAVersion)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("as read"));
    writeNote(QStringLiteral("B.rtf"), QStringLiteral("as read"));
    KTDocumentController &controller = start();
    KTDocument *a = note(QStringLiteral("A.rtf"));
    KTDocument *b = note(QStringLiteral("B.rtf"));

    // Another machine's save arrives through the sync service; ours comes before the folder's watch
    // has told us (no turn of the event loop in between).
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("the other machine's text"));
    type(a, QStringLiteral("this machine's text"));
    // The save has to notice by itself that the file is no longer the one it read. It sets that
    // text aside as a version and then writes its own.
    ASSERT_TRUE(controller.saveThisDocument(a));
    EXPECT_TRUE(skptest::readFile(docs(QStringLiteral("A.rtf"))).contains("this machine's text"));
    const QList<platform::FileVersion> versions = controller.versionStore().otherVersionsOfItemAtURL(a->fileURL());
    ASSERT_EQ(versions.size(), 1);
    EXPECT_TRUE(skptest::readFile(versions[0].path).contains("the other machine's text"));
    ASSERT_EQ(m_alerts.size(), 1);

    // A file that did not change is written over with no version and nothing said, save after save.
    for (int i = 0; i < 3; ++i) {
        // Saves three times in a row, because a save that failed to record the file's new state
        // would show up in the next one as a change from outside.
        type(b, QStringLiteral("edit %1").arg(i));
        ASSERT_TRUE(controller.saveThisDocument(b));
    }
    EXPECT_TRUE(controller.versionStore().otherVersionsOfItemAtURL(b->fileURL()).isEmpty());
    EXPECT_EQ(m_alerts.size(), 1);
    // Nor does our own save count as a change for the next one, or for the folder's rescan.
    type(a, QStringLiteral("this machine, again"));
    ASSERT_TRUE(controller.saveThisDocument(a));
    // Still the one version from before: a second would mean that the controller took its own last
    // save for the other machine's.
    EXPECT_EQ(controller.versionStore().otherVersionsOfItemAtURL(a->fileURL()).size(), 1);
    waitPastLatency();
    EXPECT_EQ(textOf(a), QStringLiteral("this machine, again"));
}

// A note kept as a link to a file elsewhere (a dotfiles folder, a synced drive): the other side's
// edit of that file is seen before our save writes over it.
TEST_F(ControllerTest, SaveOverALinkedFileChangedOnDiskKeepsTheOtherSidesText)
{
    // A sibling of the documents folder, so a change to the target does not happen inside the
    // folder that holds the link.
    const QString target = m_docs + QStringLiteral("-elsewhere/A.rtf");
    skptest::writeFile(target, skptest::noteRTF(QStringLiteral("as read")));
    ASSERT_TRUE(QFile::link(target, docs(QStringLiteral("A.rtf"))));
    KTDocumentController &controller = start();
    KTDocument *a = note(QStringLiteral("A.rtf"));
    ASSERT_TRUE(a);

    // Writes to the target and leaves the link itself untouched. A check that looked at the link's
    // own date would see no change and write over this text.
    skptest::writeFile(target, skptest::noteRTF(QStringLiteral("the other side's text")));
    type(a, QStringLiteral("this machine's text"));
    ASSERT_TRUE(controller.saveThisDocument(a));
    const QList<platform::FileVersion> versions = controller.versionStore().otherVersionsOfItemAtURL(a->fileURL());
    ASSERT_EQ(versions.size(), 1);
    EXPECT_TRUE(skptest::readFile(versions[0].path).contains("the other side's text"));
    // The save goes through the link: the file elsewhere holds the text, and the note is still the link.
    EXPECT_TRUE(QFileInfo(docs(QStringLiteral("A.rtf"))).isSymLink());
    EXPECT_TRUE(skptest::readFile(target).contains("this machine's text"));

    // Our own save is no change for the next one.
    type(a, QStringLiteral("this machine, again"));
    ASSERT_TRUE(controller.saveThisDocument(a));
    EXPECT_EQ(controller.versionStore().otherVersionsOfItemAtURL(a->fileURL()).size(), 1);
    EXPECT_TRUE(QFileInfo(docs(QStringLiteral("A.rtf"))).isSymLink());
    EXPECT_TRUE(skptest::readFile(target).contains("this machine, again"));
    // Hidden files are listed too, because the staging names used for saving begin with a dot. One
    // left beside the target would show up here.
    EXPECT_EQ(QDir(m_docs + QStringLiteral("-elsewhere")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("A.rtf")});

    // An edit made through the other path is still seen as a change.
    waitPastLatency();
    skptest::writeFile(target, skptest::noteRTF(QStringLiteral("the other side, later")));
    type(a, QStringLiteral("this machine, last"));
    ASSERT_TRUE(controller.saveThisDocument(a));
    // The earlier version is joined by a second one, so saves of our own in between have not
    // dulled the check for outside changes.
    EXPECT_EQ(controller.versionStore().otherVersionsOfItemAtURL(a->fileURL()).size(), 2);
    EXPECT_TRUE(skptest::readFile(target).contains("this machine, last"));
}

TEST_F(ControllerTest, FolderThatCannotBeListedClosesNothing)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    writeNote(QStringLiteral("B.rtf"), QStringLiteral("beta"));
    KTDocumentController &controller = start();
    type(note(QStringLiteral("A.rtf")), QStringLiteral("unsaved"));
    const QString away = m_docs + QStringLiteral("-away");
    // Renaming the folder away makes its listing fail. That must not be read as an empty folder,
    // which would close both notes and drop the unsaved text.
    ASSERT_TRUE(QDir().rename(m_docs, away));

    skptest::LogCapture log;
    // Called directly, so the result can be checked at once without waiting for the watcher.
    controller.fileModifiedAtPath(m_docs);
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("A.rtf"), QStringLiteral("B.rtf")}));
    EXPECT_EQ(textOf(note(QStringLiteral("A.rtf"))), QStringLiteral("unsaved"));
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be listed")));

    // The watcher's own report of the folder's removal changes nothing either.
    waitPastLatency();
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("A.rtf"), QStringLiteral("B.rtf")}));

    // Once the folder is back, it is watched again.
    ASSERT_TRUE(QDir().rename(away, m_docs));
    writeNote(QStringLiteral("C.rtf"), QStringLiteral("gamma"));
    // C.rtf can open only if the watch was set up again after the folder came back.
    QTRY_VERIFY_WITH_TIMEOUT(note(QStringLiteral("C.rtf")), 5000);
    EXPECT_EQ(textOf(note(QStringLiteral("A.rtf"))), QStringLiteral("unsaved"));
}

TEST_F(ControllerTest, WatchThatCannotStartShowsTheAlert)
{
    KTDocumentController &controller = start();
    ASSERT_TRUE(m_alerts.isEmpty());
    // The event loop does not turn between this and the next call, so the failure comes from
    // updateEventStream() and not from the watcher's own report.
    QDir(m_docs).removeRecursively();
    controller.updateEventStream();
    EXPECT_EQ(m_alerts, QStringList({QStringLiteral("Unable to watch your document folder")}));
    EXPECT_FALSE(controller.isWatching());
}

TEST_F(ControllerTest, MovingTheFolderSavesDirtyNotesAndOpensTheNewOnes)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    skptest::writeFile(defaultSkpFolderPath() + QStringLiteral("/F.ktskp"), "{}");
    const QString other = skptest::homePath() + QStringLiteral("/Other");
    skptest::writeFile(other + QStringLiteral("/Z.rtf"), skptest::noteRTF(QStringLiteral("zulu")));
    KTDocumentController &controller = start();
    // Not saved here, so the text can reach the old folder only if the move saves the note before
    // closing it.
    type(note(QStringLiteral("A.rtf")), QStringLiteral("edited before the move"));
    note(QStringLiteral("F.ktskp"))->model()->setDirty(true);

    controller.moveDocumentsFolderPathTo(other);
    EXPECT_EQ(controller.documentsFolderPath(), other);
    // Folder items are closed and opened again from their own folder; nothing is copied over.
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("F.ktskp"), QStringLiteral("Z.rtf")}));
    // A.rtf stays behind in the old folder: moving changes which folder is used, not where the
    // files are.
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList({QStringLiteral("Z.rtf")}));
    EXPECT_TRUE(skptest::readFile(docs(QStringLiteral("A.rtf"))).contains("edited before the move"));
    // The choice is stored as well, so the next start finds it. The bookmark resolves to the
    // canonical path, hence the comparison with that.
    EXPECT_EQ(platform::Bookmark::resolve(defaults().dataForKey(kBookmarkKey))->path, QFileInfo(other).canonicalFilePath());

    // The folder already in use: nothing is closed.
    QPointer<KTDocument> z = note(QStringLiteral("Z.rtf"));
    controller.moveDocumentsFolderPathTo(other);
    // Gives a close that was merely queued the chance to run before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(z && !z->isClosed());
}

TEST_F(ControllerTest, LosingTheSyncedFolderKeepsItsUnsavedNotes)
{
    const QString synced = skptest::homePath() + QStringLiteral("/Sync");
    skptest::writeFile(synced + QStringLiteral("/Documents/Cloud.rtf"), skptest::noteRTF(QStringLiteral("cloud")));
    m_cloud.setFolderPath(synced);
    // The documents folder lies inside the synced one, so it goes away together with the account's
    // folder.
    defaults().setObject(*platform::Bookmark::create(synced + QStringLiteral("/Documents")), kBookmarkKey);
    defaults().setBool(true, QStringLiteral("KTDefaultUsesICloud"));
    KTDocumentController &controller = start();
    ASSERT_EQ(openNames(), QStringList({QStringLiteral("Cloud.rtf")}));
    type(note(QStringLiteral("Cloud.rtf")), QStringLiteral("written offline"));

    // The sync service takes its folder away (unmounted, renamed): the account is gone.
    ASSERT_TRUE(QDir().rename(synced, synced + QStringLiteral("-gone")));
    // Losing the folder sends the controller back to the default documents folder, without any
    // call from the test.
    QTRY_COMPARE_WITH_TIMEOUT(controller.documentsFolderPath(), docs(), 5000);
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("KTDefaultUsesICloud")));
    // The setting is stored as false and not removed, which keeps "switched off" apart from "never
    // chosen".
    EXPECT_TRUE(defaults().contains(QStringLiteral("KTDefaultUsesICloud")));
    // Its close could not write into the lost folder, so the note came along.
    EXPECT_TRUE(skptest::readFile(docs(QStringLiteral("Cloud.rtf"))).contains("written offline"));
    // One note under its own name: it has been carried over, not opened a second time from two
    // places.
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("Cloud.rtf")}));
}

TEST_F(ControllerTest, AccountChangeWithoutSyncedFolderInUseChangesNothing)
{
    writeNote(QStringLiteral("A.rtf"), QStringLiteral("alpha"));
    KTDocumentController &controller = start();
    QPointer<KTDocument> a = note(QStringLiteral("A.rtf"));
    controller.iCloudAccountDidChange(); // "KTDefaultUsesICloud" absent
    // Absent and false are tried in turn, since both mean that the synced folder is not in use and
    // neither may close a note.
    defaults().setBool(false, QStringLiteral("KTDefaultUsesICloud"));
    controller.iCloudAccountDidChange();
    QCoreApplication::processEvents();
    EXPECT_TRUE(a && !a->isClosed());

    // In use but no folder named at all: no account, so the default folder (already in use) is reopened.
    defaults().setBool(true, QStringLiteral("KTDefaultUsesICloud"));
    // This test never gives m_cloud a folder, so with the setting on the account counts as gone.
    // The setting is switched off and the notes of the default folder are open afterwards.
    controller.iCloudAccountDidChange();
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("KTDefaultUsesICloud")));
    EXPECT_EQ(openNames(), QStringList({QStringLiteral("A.rtf")}));
}
