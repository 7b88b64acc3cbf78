// SPDX-License-Identifier: GPL-3.0-or-later
// Saving with the RTF/RTFD switch, failed saves, reverting, closing and Find Notes.
#include "tests/core/documents/documenttestsupport.h"
#include "tests/fakes/logcapture.h"

#include "platform/documents/findpasteboard.h"
#include "platform/files/extendedattributes.h"
#include "platform/text/rtfd.h"
#include "platform/text/rtfwriter.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

namespace {

using platform::AttributedString;

// The picture is a single attachment character whose attributes hold the file wrapper. Its bytes
// are the word "picture", not image data, which is enough because the tests only ask whether a
// text contains attachments.
AttributedString textWithPicture()
{
    AttributedString text(QStringLiteral("Look: "));
    platform::TextAttributes attributes;
    attributes.attachment = std::make_shared<platform::TextAttachment>(
        platform::FileWrapper::regularFile(QByteArray("picture"), QStringLiteral("dot.png")));
    text.append(QString(QChar(platform::AttachmentCharacter)), attributes);
    return text;
}

// Each test builds its files on disk first and opens them afterwards, then compares three things
// that must agree: the document's own URL, type and date, the model's text, and what is read back
// from the folder.
class NoteLifeCycle : public DocumentTest
{
protected:
    // A note "Note.rtf" with the text `text`, opened.
    std::unique_ptr<KTDocument> openNote(const QString &text = QStringLiteral("hello"))
    {
        skptest::writeFile(path(QStringLiteral("Note.rtf")), platform::writeRtf(AttributedString(text)));
        return open(QStringLiteral("Note.rtf"));
    }
    // Gives the file a date of its own, so that changes show in dates as in contents.
    void stamp(const QString &file, int secondsAgo)
    {
        // The date can only be set on an open file. ReadWrite keeps the contents, where WriteOnly
        // alone would cut the file to nothing.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Counted back from now: 100 gives a date 100 seconds in the past, clearly apart from that
        // of a file written a moment ago. A failed assertion here only leaves this helper; the
        // calling test is marked as failed but runs on.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }
};

TEST_F(NoteLifeCycle, PictureSwitchesTheNoteToAPackageAndBack)
{
    auto document = openNote();
    ASSERT_NE(document, nullptr);
    document->model()->setAttributedString(textWithPicture());
    {
        // The capture lives in its own block so that the count covers the first switch alone and
        // not the switch back further down.
        skptest::LogCapture log;
        // save() returns an optional error, so an empty result means the note was written. The
        // same holds for each save in these tests.
        ASSERT_FALSE(document->save().has_value());
        EXPECT_EQ(log.messages().count(QStringLiteral("*** Changing File Type and File Extension ***")), 1);
    }
    EXPECT_EQ(document->fileType(), RTFDDocumentType);
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("Note.rtfd")));
    // The old file has to go with the switch, or the folder would hold two notes with one text.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Note.rtf"))));
    const std::optional<platform::RichTextDocument> package = platform::readRtfd(path(QStringLiteral("Note.rtfd")));
    ASSERT_TRUE(package.has_value());
    EXPECT_TRUE(package->text.containsAttachments());
    // The recorded date is that of the package folder itself, not of a file inside it.
    EXPECT_EQ(document->modificationDate(), QFileInfo(path(QStringLiteral("Note.rtfd"))).lastModified().toUTC());

    // Without the attachment the next save must choose plain RTF again. The name Note.rtf is free
    // for it because the first switch removed that file.
    document->model()->setAttributedString(AttributedString(QStringLiteral("no picture")));
    ASSERT_FALSE(document->save().has_value());
    EXPECT_EQ(document->fileType(), RTFDocumentType);
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("Note.rtf")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Note.rtf"))).isFile());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Note.rtfd"))));
}

// A note kept as a link to a file elsewhere stays a link across the switch, both ways: the package
// (and the plain file again) is written beside the file it pointed to, and the note follows it.
TEST_F(NoteLifeCycle, LinkedNoteSwitchesBesideTheFileItPointsTo)
{
    const QString elsewhere = path(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    skptest::writeFile(elsewhere + QStringLiteral("/Real.rtf"), platform::writeRtf(AttributedString(QStringLiteral("hello"))));
    // The first argument is the existing file and the second the link, so Note.rtf is the link and
    // Real.rtf holds the text.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/Real.rtf"), path(QStringLiteral("Note.rtf"))));
    auto document = open(QStringLiteral("Note.rtf"));
    ASSERT_NE(document, nullptr);

    document->model()->setAttributedString(textWithPicture());
    ASSERT_FALSE(document->save().has_value());
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("Note.rtfd")));
    // Asks about the link itself. exists() follows a link, so it would also say false for a link
    // left behind with its target gone.
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("Note.rtf"))).isSymLink());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Note.rtfd"))).isSymLink());
    EXPECT_EQ(QFileInfo(path(QStringLiteral("Note.rtfd"))).symLinkTarget(), elsewhere + QStringLiteral("/Real.rtfd"));
    const std::optional<platform::RichTextDocument> package = platform::readRtfd(elsewhere + QStringLiteral("/Real.rtfd"));
    ASSERT_TRUE(package.has_value());
    EXPECT_TRUE(package->text.containsAttachments());
    // The file it pointed to goes once the package is whole, as a plain note's file does.
    EXPECT_FALSE(QFileInfo::exists(elsewhere + QStringLiteral("/Real.rtf")));

    document->model()->setAttributedString(AttributedString(QStringLiteral("no picture")));
    ASSERT_FALSE(document->save().has_value());
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("Note.rtf")));
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Note.rtf"))).isSymLink());
    // Both questions are needed: exists() catches a file, a folder or a working link, isSymLink()
    // a dangling one.
    EXPECT_FALSE(QFileInfo(path(QStringLiteral("Note.rtfd"))).exists() || QFileInfo(path(QStringLiteral("Note.rtfd"))).isSymLink());
    EXPECT_EQ(QFileInfo(path(QStringLiteral("Note.rtf"))).symLinkTarget(), elsewhere + QStringLiteral("/Real.rtf"));
    EXPECT_TRUE(skptest::readFile(elsewhere + QStringLiteral("/Real.rtf")).contains("no picture"));
    // The listing includes hidden entries, so a temporary file left by either switch would fail
    // here as well as a leftover package.
    EXPECT_EQ(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("Real.rtf")});
}

TEST_F(NoteLifeCycle, SwitchNeverOverwritesAnotherNote)
{
    // Another note already has the package name.
    ASSERT_TRUE(platform::writeRtfd(path(QStringLiteral("Note.rtfd")), AttributedString(QStringLiteral("other note"))));
    // Taken before the save, so that the other note can be compared byte for byte afterwards.
    const QByteArray other = skptest::readFile(path(QStringLiteral("Note.rtfd/TXT.rtf")));
    auto document = openNote();
    ASSERT_NE(document, nullptr);
    // Extended attributes depend on the file system under the test folder. Without them the label
    // steps are left out and the rest of the test still counts.
    const bool tags = platform::xattrsSupported(path(QStringLiteral("Note.rtf")));
    if (tags) {
        // 32 zero bytes with the byte at index 9 replaced. It is set after the note was opened, so
        // the save has to carry over what is on the file by then. The check at the end asks only
        // that the attribute exists.
        ASSERT_TRUE(platform::setXattr(path(QStringLiteral("Note.rtf")), QStringLiteral("com.apple.FinderInfo"),
                                       QByteArray(32, '\0').replace(9, 1, "\x0c")));
    }
    document->model()->setAttributedString(textWithPicture());
    ASSERT_FALSE(document->save().has_value());

    // Note.rtfd is taken, so the switch moves on to a numbered name instead of failing or
    // replacing the package.
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("Note-2.rtfd")));
    EXPECT_EQ(skptest::readFile(path(QStringLiteral("Note.rtfd/TXT.rtf"))), other);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Note.rtf"))));
    ASSERT_TRUE(platform::readRtfd(path(QStringLiteral("Note-2.rtfd"))).has_value());
    EXPECT_TRUE(platform::readRtfd(path(QStringLiteral("Note-2.rtfd")))->text.containsAttachments());
    // The label goes with the note.
    if (tags) {
        EXPECT_TRUE(platform::getXattr(path(QStringLiteral("Note-2.rtfd")), QStringLiteral("com.apple.FinderInfo")).has_value());
    }
}

TEST_F(NoteLifeCycle, FailedSaveKeepsTheNoteDirtyAndSaysSo)
{
    auto document = openNote(QStringLiteral("on disk"));
    ASSERT_NE(document, nullptr);
    document->model()->setAttributedString(AttributedString(QStringLiteral("edited")));
    document->model()->setDirty(true);
    // The folder goes away under the note (an unmounted disk, a sync service moving it).
    const QString moved = m_dir.path() + QStringLiteral("-moved");
    // path() and url() still give the old location, which no longer exists, so the save has
    // nowhere to write.
    ASSERT_TRUE(QDir().rename(m_dir.path(), moved));

    skptest::LogCapture log;
    const std::optional<platform::DocumentError> error = document->save();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->domain, platform::NSCocoaErrorDomain);
    EXPECT_EQ(error->code, 512);
    // The flag must survive the failure; it is what still marks the edit as unsaved.
    EXPECT_TRUE(document->model()->isDirty());
    EXPECT_TRUE(log.contains(QStringLiteral("cannot save")));

    // The same failure during the switch keeps the URL and type it had.
    document->model()->setAttributedString(textWithPicture());
    EXPECT_TRUE(document->save().has_value());
    EXPECT_EQ(document->fileType(), RTFDocumentType);
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("Note.rtf")));
    EXPECT_TRUE(document->model()->isDirty());
    // The folder returns to its old name so that path() finds the note again. Its text is still
    // the one from before both failed saves.
    ASSERT_TRUE(QDir().rename(moved, m_dir.path()));
    EXPECT_EQ(platform::readRichTextFile(path(QStringLiteral("Note.rtf")))->text.string(), QStringLiteral("on disk"));
}

TEST_F(NoteLifeCycle, RevertReadsTheFileAndRecordsItsDate)
{
    auto document = openNote(QStringLiteral("first"));
    ASSERT_NE(document, nullptr);
    document->model()->setExpanded(true);
    FakeTextController *controller = textController(*document);
    // With a view, the controller has a text of its own, which the revert must replace along with
    // the model's.
    controller->hasView = true;

    // Changed outside: new text and a new date.
    skptest::writeFile(path(QStringLiteral("Note.rtf")), platform::writeRtf(AttributedString(QStringLiteral("second"))));
    stamp(path(QStringLiteral("Note.rtf")), 100);
    const QDateTime changed = QFileInfo(path(QStringLiteral("Note.rtf"))).lastModified().toUTC();
    // A precondition: were the dates equal already, the date checks after the revert would pass
    // even if it recorded nothing.
    ASSERT_NE(document->modificationDate(), changed);

    document->revertDocumentToSaved();
    EXPECT_FALSE(document->isRevertingDocumentToSaved());
    EXPECT_EQ(document->model()->attributedString()->string(), QStringLiteral("second"));
    EXPECT_EQ(controller->viewText.string(), QStringLiteral("second"));
    EXPECT_TRUE(controller->calls.contains(QStringLiteral("updateHeaderWindow")));
    EXPECT_TRUE(controller->calls.contains(QStringLiteral("setBackgroundColor")));
    // Still unfolded, and the watcher sees the date it now holds.
    EXPECT_TRUE(document->model()->isExpanded());
    EXPECT_EQ(document->modificationDate(), changed);
    EXPECT_EQ(document->fileModificationDate(), changed);

    // A file that has gone cannot be reverted to.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Note.rtf"))));
    EXPECT_FALSE(document->revertToContentsOfURL(document->fileURL(), document->fileType()));
    EXPECT_EQ(controller->viewText.string(), QStringLiteral("second"));
}

TEST_F(NoteLifeCycle, CloseWritesTheTextViewsEditsBeforeTheWindowsGo)
{
    auto document = openNote(QStringLiteral("saved"));
    ASSERT_NE(document, nullptr);
    FakeTextController *controller = textController(*document);
    controller->hasView = true;
    // Only the view holds this text; the model still says "saved". close() must therefore fetch
    // the view's text before it writes.
    controller->viewText = AttributedString(QStringLiteral("typed after the last save"));
    // The spy only counts signals sent after it is made, so it has to exist before close().
    QSignalSpy closed(document.get(), &platform::Document::closed);
    document->close();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_TRUE(document->isClosed());
    EXPECT_EQ(platform::readRichTextFile(path(QStringLiteral("Note.rtf")))->text.string(),
              QStringLiteral("typed after the last save"));
}

TEST_F(NoteLifeCycle, CloseWritesAnUnchangedNoteOnce)
{
    // A plain RTF file of the user's, without a record yet.
    copyFixture(QStringLiteral("no-comment.rtf"), QStringLiteral("Theirs.rtf"));
    auto document = open(QStringLiteral("Theirs.rtf"));
    ASSERT_NE(document, nullptr);
    // With no edits pending, the write on close can only be due to the missing record, which is
    // checked as the comment attribute below.
    EXPECT_FALSE(document->model()->isDirty());
    document->close();
    EXPECT_TRUE(platform::readRichTextFile(path(QStringLiteral("Theirs.rtf")))->attributes.comment.has_value());
    EXPECT_TRUE(textController(*document)->calls.contains(QStringLiteral("close")));
}

TEST_F(NoteLifeCycle, CloseKeepsANewerVersionThatArrivedOnDisk)
{
    auto document = openNote(QStringLiteral("ours"));
    ASSERT_NE(document, nullptr);
    ASSERT_FALSE(document->model()->isDirty());
    // A sync service replaces the file while the note has no edits.
    skptest::writeFile(path(QStringLiteral("Note.rtf")), platform::writeRtf(AttributedString(QStringLiteral("newer"))));
    // This date is earlier than the one the note had when opened, although the text is newer.
    // Looking only for a later date would miss the change.
    stamp(path(QStringLiteral("Note.rtf")), 50);
    document->close();
    EXPECT_TRUE(document->isClosed());
    EXPECT_EQ(platform::readRichTextFile(path(QStringLiteral("Note.rtf")))->text.string(), QStringLiteral("newer"));
}

TEST_F(NoteLifeCycle, DeleteClosesANoteButLeavesAFolderItemOpen)
{
    auto note = openNote();
    ASSERT_NE(note, nullptr);
    // The file is gone before deleteDocument() runs, so the closing that follows must not write it
    // back.
    ASSERT_TRUE(QFile::remove(path(QStringLiteral("Note.rtf"))));
    note->deleteDocument();
    EXPECT_TRUE(note->isClosed());
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("Note.rtf"))));

    skptest::writeFile(path(QStringLiteral("Item.ktskp")), "{}");
    auto item = open(QStringLiteral("Item.ktskp"));
    ASSERT_NE(item, nullptr);
    item->deleteDocument();
    // The folder's window controller is told to close, yet the document stays open and still
    // passes on the update calls below.
    EXPECT_FALSE(item->isClosed());
    auto *folder = dynamic_cast<FakeFolderController *>(item->windowController());
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->calls.contains(QStringLiteral("close")));
    item->updateCollectionView();
    EXPECT_TRUE(folder->calls.contains(QStringLiteral("updateCollectionView")));
    item->updateCollectionViewClearingIconCache();
    EXPECT_TRUE(folder->calls.contains(QStringLiteral("updateCollectionViewClearingIconCache")));
}

TEST_F(NoteLifeCycle, FindNotesUnfoldsOnAMatchAndFoldsOtherwise)
{
    auto document = openNote(QStringLiteral("Meet at the Café at noon"));
    ASSERT_NE(document, nullptr);
    FakeTextController *controller = textController(*document);

    document->findNotes(QStringLiteral("CAFE"));
    EXPECT_EQ(platform::FindPasteboard::string(), QStringLiteral("CAFE"));
    EXPECT_TRUE(controller->calls.contains(QStringLiteral("expandWithoutMakingKeyWindow:1")));
    ASSERT_TRUE(controller->indicator.has_value());
    // "Café" starts at index 12, after the 12 characters of "Meet at the ", and is 4 long. "CAFE"
    // finds it, so the search ignores case and accents.
    EXPECT_EQ(*controller->indicator, (platform::TextRange{12, 4}));

    // No match: an unfolded note folds, a detached one stays.
    document->model()->setExpanded(true);
    // Clearing the recorded calls lets the next check compare the whole list: one collapse and
    // nothing else.
    controller->calls.clear();
    // An empty search counts as no match, not as a match everywhere.
    document->findNotes(QString());
    EXPECT_EQ(controller->calls, QStringList{QStringLiteral("collapse")});
    document->model()->setDetached(true);
    controller->calls.clear();
    document->findNotes(QStringLiteral("absent"));
    EXPECT_TRUE(controller->calls.isEmpty());
}

} // namespace
