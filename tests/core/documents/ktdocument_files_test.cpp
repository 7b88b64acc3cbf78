// SPDX-License-Identifier: GPL-3.0-or-later
// Reading and writing note and folder-item files.
#include "tests/core/documents/documenttestsupport.h"

#include "platform/text/rtfd.h"
#include "platform/text/rtfwriter.h"
#include "platform/data/userdefaults.h"
#include "platform/storage/versionstore.h"
#include "edges/brinkersextension.h"
#include "themes/theme.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QJsonObject>

namespace {

using platform::AttributedString;
using platform::Color;
using platform::Point;
using platform::Size;

// Takes note and folder-item files through real trips to disk: open, check the model, change it,
// save, then open again or look at the stored bytes. Notes carry their state as a JSON record in
// the RTF comment, while a folder item is such a record by itself. storedRecord() reads a note's
// record without a KTDocument, which lets a test tell what was written from what the model makes
// of it. The last group covers notes that read in part or not at all, whose bytes on disk must
// survive until there is a real edit to save.
AttributedString textWithPicture(const QString &before = QStringLiteral("Look: "))
{
    AttributedString text(before);
    platform::TextAttributes attributes;
    attributes.attachment = std::make_shared<platform::TextAttachment>(
        platform::FileWrapper::regularFile(QByteArray("\x89PNG fake", 9), QStringLiteral("dot.png")), Size{4, 4});
    text.append(QString(QChar(platform::AttachmentCharacter)), attributes);
    return text;
}

// The record stored in a note file.
QJsonObject storedRecord(const QString &path)
{
    // An unreadable file is reported as a failure, whereas a note without a comment quietly gives
    // an empty object. The EXPECT does not return, which is why the check below tests `doc` again.
    const std::optional<platform::RichTextDocument> doc = platform::readRichTextFile(path);
    EXPECT_TRUE(doc.has_value()) << path.toStdString();
    if (!doc || !doc->attributes.comment)
        return {};
    return QJsonDocument::fromJson(doc->attributes.comment->toUtf8()).object();
}

class NoteFiles : public DocumentTest
{
};

TEST_F(NoteFiles, NoteWrittenAsOtherWritersDoOpensWithItsState)
{
    copyFixture(QStringLiteral("bottom-note.rtf"), QStringLiteral("Groceries.rtf"));
    platform::DocumentError error;
    auto document = open(QStringLiteral("Groceries.rtf"), &error);
    ASSERT_NE(document, nullptr) << error.message.toStdString();
    DataModel *model = document->model();
    EXPECT_EQ(model->windowSize(), Size(300, 400));
    EXPECT_EQ(model->location(), Point(0.25, 0));
    EXPECT_EQ(model->headerPosition(), Point(12, 0));
    EXPECT_TRUE(model->isVertical());
    // "expanded" is not read from a record.
    EXPECT_FALSE(model->isExpanded());
    // Reading state into the model must not count as a change, or merely opening a note would make
    // it due for a save.
    EXPECT_FALSE(model->isDirty());
    EXPECT_EQ(model->attributedString()->string(), QStringLiteral("Shopping list\nMilk and café"));
    ASSERT_TRUE(document->backgroundColor().has_value());
    // The components are compared with a tolerance because they are fractions: the blue of 128 out
    // of 255 is about 0.50196, which has no exact binary form.
    const auto [r, g, b, a] = document->backgroundColor()->rgba();
    EXPECT_NEAR(r, 1.0, 1e-6);
    EXPECT_NEAR(g, 1.0, 1e-6);
    EXPECT_NEAR(b, 128.0 / 255, 1e-6);
    // The title is the file name; the record's bookmark is replaced by one of the note itself.
    ASSERT_NE(model->theme(), nullptr);
    EXPECT_EQ(model->theme()->title(), QStringLiteral("Groceries"));
    // Both sides are made canonical so that a symbolic link on the way to the temporary folder
    // does not make equal files look different.
    EXPECT_EQ(QFileInfo(model->folderURL().toLocalFile()).canonicalFilePath(),
              QFileInfo(path(QStringLiteral("Groceries.rtf"))).canonicalFilePath());
    EXPECT_EQ(document->modificationDate(), QFileInfo(path(QStringLiteral("Groceries.rtf"))).lastModified().toUTC());
}

TEST_F(NoteFiles, NoteWithoutCommentOpensWithDefaultState)
{
    // The default has to be in place before the notes are opened, since the size is taken while
    // opening. The key ends in the document type, and the value is a size written as text.
    platform::UserDefaults::standard().setString(QStringLiteral("{400, 500}"),
                                                 QStringLiteral("DataModelWindowSizeRTFDocumentType"));
    copyFixture(QStringLiteral("no-comment.rtf"), QStringLiteral("Plain.rtf"));
    // A comment that is no JSON counts as none.
    platform::DocumentAttributes attributes;
    attributes.comment = QStringLiteral("this is { not JSON");
    skptest::writeFile(path(QStringLiteral("Odd.rtf")), platform::writeRtf(AttributedString(QStringLiteral("x")), attributes));
    for (const QString &name : {QStringLiteral("Plain.rtf"), QStringLiteral("Odd.rtf")}) {
        auto document = open(name);
        ASSERT_NE(document, nullptr);
        DataModel *model = document->model();
        // This is the {400, 500} stored above. Without such a default a note with no record opens
        // at 250 by 337, as the unreadable note further down does.
        EXPECT_EQ(model->windowSize(), Size(400, 500));
        EXPECT_EQ(model->location(), Point(0.5, 0));
        EXPECT_EQ(model->anchor(), KTAnchorBottom);
        EXPECT_EQ(model->screenIndex(), 0u);
        EXPECT_EQ(model->theme()->identifier(), ThemeManager::sharedManager().defaultCharacterTheme()->identifier());
        EXPECT_FALSE(document->backgroundColor().has_value());
    }
}

TEST_F(NoteFiles, NoteOpensWhicheverWayItIsStored)
{
    // A package under an .rtf name, and plain RTF under an .rtfd name.
    ASSERT_TRUE(platform::writeRtfd(path(QStringLiteral("Picture.rtf")), textWithPicture()));
    // The contents decide how a note is read, not the extension: here a single file carries the
    // name of a package, and above a package directory carries the name of a single file.
    skptest::writeFile(path(QStringLiteral("Flat.rtfd")), platform::writeRtf(AttributedString(QStringLiteral("flat"))));

    auto package = open(QStringLiteral("Picture.rtf"));
    ASSERT_NE(package, nullptr);
    // The type still follows the name that was opened, although the contents turned out to be a
    // package.
    EXPECT_EQ(package->fileType(), RTFDocumentType);
    ASSERT_EQ(package->model()->attributedString()->attachments().size(), 1);
    // The byte array is built with an explicit length of 9: \x89 is one byte and "PNG fake" is
    // eight.
    EXPECT_EQ(package->model()->attributedString()->attachments().at(0).second->fileWrapper().regularFileContents(),
              QByteArray("\x89PNG fake", 9));
    EXPECT_EQ(package->model()->theme()->title(), QStringLiteral("Picture"));

    auto flat = open(QStringLiteral("Flat.rtfd"));
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->model()->attributedString()->string(), QStringLiteral("flat"));
}

// Runs the same trip for a flat file and a package: a document is built in memory, saved, reopened
// and compared, then saved once more from the reopened copy.
TEST_F(NoteFiles, WrittenNoteReadsBackWithStateCommentAndColour)
{
    struct Case {
        QString name;
        AttributedString text;
    };
    const Case cases[] = {
        {QStringLiteral("Round.rtf"), AttributedString(QStringLiteral("plain text {braces} \\ back"))},
        {QStringLiteral("Round.rtfd"), textWithPicture(QStringLiteral("with a picture "))},
    };
    for (const Case &c : cases) {
        auto document = std::make_unique<KTDocument>();
        const QString type = KTDocument::typeForExtension(QFileInfo(c.name).suffix());
        // The URL and type are set before the controllers are made, because the factory looks at
        // the type to choose between the text and the folder fake.
        document->setFileURL(url(c.name));
        document->setFileType(type);
        document->makeWindowControllers();
        DataModel *model = document->model();
        // A document that has never been written starts dirty, so its first save has something to
        // do even without an edit.
        ASSERT_TRUE(model->isDirty());
        model->setAttributedString(c.text);
        model->setLocation({1, 0.3});
        model->setWindowSize({420, 380});
        model->setDetached(true);
        // Characters the comment must carry through RTF escaping unchanged.
        model->theme()->setIdentifier(QStringLiteral("Café \\r\\n {x} 😀"));
        document->setBackgroundColor(Color::calibratedRGB(0.2, 0.4, 0.6));

        // save() returns an optional error, so having no value means success.
        ASSERT_FALSE(document->save().has_value()) << c.name.toStdString();
        EXPECT_FALSE(model->isDirty());
        EXPECT_EQ(*model->attributedString(), c.text);
        EXPECT_EQ(document->fileURL(), url(c.name));

        auto back = open(c.name);
        ASSERT_NE(back, nullptr);
        // The location passes through single precision on its way to disk: 0.3 comes back as about
        // 0.3000000119. The expected value takes the same step, as a plain 0.3 would not compare
        // equal.
        EXPECT_EQ(back->model()->location(), Point(1, double(0.3f)));
        EXPECT_EQ(back->model()->windowSize(), Size(420, 380));
        // Nothing here expanded the model. It reopens expanded because it was saved detached, the
        // stored "expanded" value itself not being read.
        EXPECT_TRUE(back->model()->isExpanded());
        EXPECT_EQ(back->model()->theme()->identifier(), QStringLiteral("Café \\r\\n {x} 😀"));
        EXPECT_EQ(back->model()->attributedString()->string(), c.text.string());
        EXPECT_EQ(back->model()->attributedString()->containsAttachments(), c.text.containsAttachments());
        ASSERT_TRUE(back->backgroundColor().has_value());
        const auto [r, g, b, a] = back->backgroundColor()->rgba();
        // The tolerance is one step of an eight-bit channel. The values chosen fall on whole
        // steps, 0.2 being 51, 0.4 being 102 and 0.6 being 153 out of 255.
        EXPECT_NEAR(r, 0.2, 1.0 / 255);
        EXPECT_NEAR(g, 0.4, 1.0 / 255);
        EXPECT_NEAR(b, 0.6, 1.0 / 255);
        // Once read, the note's own bookmark travels in its record.
        EXPECT_FALSE(storedRecord(path(c.name)).contains("bookmarkData"));
        // The save has to come from the reopened document, since opening is what gave its model a
        // URL for the note itself; the document built in memory wrote none.
        ASSERT_FALSE(back->save().has_value());
        EXPECT_FALSE(storedRecord(path(c.name)).value("bookmarkData").toString().isEmpty());
    }
}

TEST_F(NoteFiles, TextViewTextIsWrittenWheneverTheViewExists)
{
    copyFixture(QStringLiteral("no-comment.rtf"), QStringLiteral("Live.rtf"));
    auto document = open(QStringLiteral("Live.rtf"));
    ASSERT_NE(document, nullptr);
    FakeTextController *controller = textController(*document);
    // Loaded but not in a window: its text is still the newest.
    controller->hasView = true;
    controller->inWindow = false;
    // Only the view gets the new text, and the model still holds what was read from the file. The
    // save must fetch it through textViewText() and put it into the model before writing.
    controller->viewText = AttributedString(QStringLiteral("typed since"));
    ASSERT_FALSE(document->save().has_value());
    EXPECT_EQ(document->model()->attributedString()->string(), QStringLiteral("typed since"));
    // A fresh document with its own fake, which has no view, shows that the text came from the
    // file and not from the controller above.
    auto back = open(QStringLiteral("Live.rtf"));
    EXPECT_EQ(back->model()->attributedString()->string(), QStringLiteral("typed since"));
}

class FolderItemFiles : public DocumentTest
{
};

TEST_F(FolderItemFiles, ContentsDecideWhetherItOpens)
{
    // Three outcomes are told apart. Bytes that are not UTF-8 fail to open: 0xFF never occurs in
    // it, and the 0xC3 after the 40 characters of the second record starts a sequence that has no
    // second byte. Valid text that is not a JSON object opens with the default size of 250 by 337.
    // An object opens as a record, and an empty one gives 160 by 160 rather than the default.
    const struct {
        QByteArray contents;
        bool opens;
        Size size;
    } cases[] = {
        {QByteArray("\xFF", 1), false, {}},
        {QByteArray("{\"windowWidth\":300,\"windowHeight\":\"300\"}\xC3", 41), false, {}},
        {"{}", true, {160, 160}},
        {"not json at all", true, {250, 337}},
        {"[1, 2, 3]", true, {250, 337}},
        {"{\"windowWidth\":300,\"windowHeight\":500}", true, {300, 500}},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Each case gets a file of its own, item1.ktskp to item6.ktskp, so no case reads what an
        // earlier one wrote.
        const QString name = QStringLiteral("item%1.ktskp").arg(++n);
        skptest::writeFile(path(name), c.contents);
        platform::DocumentError error;
        auto document = open(name, &error);
        EXPECT_EQ(document != nullptr, c.opens) << c.contents.constData();
        if (!c.opens) {
            EXPECT_EQ(error.domain, platform::NSOSStatusErrorDomain);
            EXPECT_EQ(error.code, -4);
            // A refused item has no document, so the checks on the model below would dereference
            // null.
            continue;
        }
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->model()->windowSize(), c.size) << c.contents.constData();
        EXPECT_EQ(document->model()->fileType(), FolderDocumentType);
    }

    // A folder under a folder item's name is said to be one, not taken for text in another encoding.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Folder.ktskp"))));
    platform::DocumentError error;
    // `error` is a new object here, so the message cannot be one left by the cases above.
    EXPECT_EQ(open(QStringLiteral("Folder.ktskp"), &error), nullptr);
    EXPECT_EQ(error.message, QStringLiteral("the folder item is a folder, not a file"));
}

TEST_F(FolderItemFiles, RecordRoundTripsAndNeverRenames)
{
    // The folder shown and the item file have different names on purpose, "Shown Folder" and
    // "Shown.ktskp", so that the title check at the end tells which of them was used.
    const QString folder = path(QStringLiteral("Shown Folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    auto document = std::make_unique<KTDocument>();
    document->setFileURL(url(QStringLiteral("Shown.ktskp")));
    document->setFileType(FolderDocumentType);
    document->makeWindowControllers();
    DataModel *model = document->model();
    model->setFolderURL(QUrl::fromLocalFile(folder));
    model->setSortKey(QStringLiteral("modDate"));
    model->setFolderStackType(1);
    model->setAscending(true);
    // A folder item holding text with attachments is still a folder item.
    model->setAttributedString(textWithPicture());
    ASSERT_FALSE(document->save().has_value());
    EXPECT_EQ(document->fileURL(), url(QStringLiteral("Shown.ktskp")));
    // The saved item must be one regular file, although the model holds a picture and a note with
    // one can be stored as a package directory.
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("Shown.ktskp"))).isFile());

    const QJsonObject record = QJsonDocument::fromJson(skptest::readFile(path(QStringLiteral("Shown.ktskp")))).object();
    EXPECT_EQ(record.value("sortKey").toString(), QStringLiteral("modDate"));
    // The folder is stored as a bookmark in the record, and the reopened model finds its folder
    // URL from it.
    EXPECT_FALSE(record.value("bookmarkData").toString().isEmpty());

    auto back = open(QStringLiteral("Shown.ktskp"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->model()->sortKey(), QStringLiteral("modDate"));
    EXPECT_EQ(back->model()->folderStackType(), 1);
    EXPECT_TRUE(back->model()->isAscending());
    // The path is compared in canonical form because resolving a bookmark may spell the same
    // folder differently.
    EXPECT_EQ(QFileInfo(back->model()->folderURL().toLocalFile()).canonicalFilePath(), QFileInfo(folder).canonicalFilePath());
    EXPECT_EQ(back->model()->theme()->title(), QStringLiteral("Shown Folder"));
}

// Copies the tree at `from` to `to`.
void copyTree(const QString &from, const QString &to)
{
    // A failed ASSERT returns only from the current level of the recursion, so the callers carry
    // on with their remaining entries.
    ASSERT_TRUE(QDir().mkpath(to));
    // Leaving out "." and ".." keeps the recursion from running forever, and Hidden makes the copy
    // complete, dot files included.
    for (const QFileInfo &entry : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = to + u'/' + entry.fileName();
        if (entry.isDir())
            copyTree(entry.filePath(), target);
        else
            ASSERT_TRUE(QFile::copy(entry.filePath(), target));
    }
}

class NotesFolder : public DocumentTest
{
};

// Treats a folder as a whole: every visible entry is opened, the three good ones are checked and
// all saved back, and the one bad item must neither stop the others nor be touched.
TEST_F(NotesFolder, FolderOfNotesOpensIntoDocumentsAndSavesBack)
{
    copyTree(skptest::fixturePath(QStringLiteral("documents/notes-folder")), m_dir.path());
    std::map<QString, std::unique_ptr<KTDocument>> documents;
    std::map<QString, platform::DocumentError> failures;
    for (const QFileInfo &entry : QDir(m_dir.path()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name)) {
        platform::DocumentError error;
        // A failure is kept under its file name along with its error, so the loop goes on and the
        // counts below account for each entry.
        if (auto document = open(entry.fileName(), &error))
            documents[entry.fileName()] = std::move(document);
        else
            failures[entry.fileName()] = error;
    }
    ASSERT_EQ(documents.size(), 3u);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures.begin()->first, QStringLiteral("Broken.ktskp"));
    EXPECT_EQ(failures.begin()->second.code, -4);

    KTDocument &groceries = *documents.at(QStringLiteral("Groceries.rtf"));
    EXPECT_EQ(groceries.model()->anchor(), KTAnchorBottom);
    EXPECT_EQ(groceries.model()->windowSize(), Size(300, 400));

    KTDocument &photo = *documents.at(QStringLiteral("Photo.rtfd"));
    EXPECT_EQ(photo.fileType(), RTFDDocumentType);
    EXPECT_EQ(photo.model()->anchor(), KTAnchorRight);
    EXPECT_EQ(photo.model()->location(), Point(1, 0.75));
    EXPECT_EQ(photo.model()->windowSize(), Size(260, 300));
    ASSERT_EQ(photo.model()->attributedString()->attachments().size(), 1);
    EXPECT_EQ(photo.model()->theme()->title(), QStringLiteral("Photo"));

    // An old record: the absolute location becomes a place on the left edge of the screen holding it.
    KTDocument &projects = *documents.at(QStringLiteral("Projects.ktskp"));
    DataModel *item = projects.model();
    // The expected place is worked out from the screen's actual frame, so the test does not depend
    // on one screen size.
    const platform::Rect frame = BrinkersExtension::edgyFrame(platform::Screen::screens().at(0));
    EXPECT_EQ(item->anchor(), KTAnchorLeft);
    // The old record's absolute y of 300 becomes a fraction of the frame's height. With a frame
    // starting at 100 and 800 high it would be (300 - 100) / 800 = 0.25.
    EXPECT_DOUBLE_EQ(item->location().y, (300 - frame.y()) / frame.height());
    EXPECT_EQ(item->windowSize(), Size(320, 240));
    EXPECT_EQ(item->sortKey(), QStringLiteral("name"));
    EXPECT_EQ(item->folderStackType(), 1);
    // Converting an old record counts as a change, unlike opening a current one, so that the save
    // below writes it in the new layout.
    EXPECT_TRUE(item->isDirty());
    EXPECT_EQ(item->theme()->kind(), Theme::Kind::TitleTheme);

    // Saved back: the old record is written in the current layout, the package keeps its picture.
    for (auto &[name, document] : documents)
        ASSERT_FALSE(document->save().has_value()) << name.toStdString();
    // The file is parsed directly, because opening it as a document would convert an old layout
    // and hide whether the new one was written.
    const QJsonObject record = QJsonDocument::fromJson(skptest::readFile(path(QStringLiteral("Projects.ktskp")))).object();
    EXPECT_FALSE(record.contains("headerOrigin"));
    EXPECT_EQ(record.value("anchor").toInteger(), KTAnchorLeft);
    EXPECT_EQ(record.value("windowWidth").toDouble(), 320);
    EXPECT_EQ(record.value("themeKey").toString().endsWith(QStringLiteral("ktskp")), true);
    // Reading the package without a document shows that the picture is in the files on disk, byte
    // for byte the fixture's.
    const std::optional<platform::RichTextDocument> package = platform::readRtfd(path(QStringLiteral("Photo.rtfd")));
    ASSERT_TRUE(package.has_value());
    ASSERT_EQ(package->text.attachments().size(), 1);
    EXPECT_EQ(package->text.attachments().at(0).second->fileWrapper().regularFileContents(),
              skptest::readFile(skptest::fixturePath(QStringLiteral("documents/notes-folder/Photo.rtfd/dot.png"))));
    // Locations are stored as strings, unlike the window width above, which is a number.
    // toString() gives an empty string for a JSON number, so this checks the kind of the value
    // too.
    EXPECT_EQ(storedRecord(path(QStringLiteral("Groceries.rtf"))).value("locationX").toString(), QStringLiteral("0.25"));
    // Nothing besides the notes was left in the folder.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{"Broken.ktskp", "Groceries.rtf", "Photo.rtfd", "Projects.ktskp"}));
}

// Notes that cannot be read in full. Such a document opens all the same but protects its file, and
// these tests compare the bytes on disk before and after saving and closing.
class DamagedNotes : public DocumentTest
{
};

TEST_F(DamagedNotes, TruncatedNoteOpensAsFarAsItReadsAndIsNotOverwritten)
{
    const QString file = copyFixture(QStringLiteral("truncated.rtf"), QStringLiteral("Cut.rtf"));
    // The bytes are taken before opening, so a write at any later step, opening included, shows in
    // the comparison at the end.
    const QByteArray before = skptest::readFile(file);
    auto document = open(QStringLiteral("Cut.rtf"));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->isProtectingUnreadableFile());
    EXPECT_EQ(document->model()->attributedString()->string(), QStringLiteral("Shopping list\nMilk and"));
    // The state in the comment, before the cut, was read.
    EXPECT_EQ(document->model()->windowSize(), Size(300, 400));

    // Saves that are not edits leave the file as it is, also with the flag set by a state change.
    document->model()->setDirty(true);
    // Holding back the write is not an error: save() reports success, and only the bytes show that
    // nothing was written.
    EXPECT_FALSE(document->save().has_value());
    document->close();
    EXPECT_EQ(skptest::readFile(file), before);
}

TEST_F(DamagedNotes, TruncatedPackageKeepsItsPicturesAndIsNotOverwritten)
{
    AttributedString text = textWithPicture(QStringLiteral("before the picture "));
    text.append(QStringLiteral(" and a long tail that the cut takes away"), platform::TextAttributes{});
    ASSERT_TRUE(platform::writeRtfd(path(QStringLiteral("Cut.rtfd")), text));
    // TXT.rtf is the file in an RTFD package that holds the text, with the pictures stored beside
    // it. Cutting it damages the note while dot.png stays whole.
    const QString txt = path(QStringLiteral("Cut.rtfd/TXT.rtf"));
    QByteArray rtf = skptest::readFile(txt);
    // The cut falls after the picture and inside the tail, and it also takes the closing braces,
    // so the RTF ends in the middle of a group.
    rtf.truncate(rtf.indexOf("long tail"));
    skptest::writeFile(txt, rtf);

    auto document = open(QStringLiteral("Cut.rtfd"));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->isProtectingUnreadableFile());
    // Only the start is compared, since how much of the tail just before the cut survives does not
    // matter here.
    EXPECT_TRUE(document->model()->attributedString()->string().startsWith(QStringLiteral("before the picture ")));
    EXPECT_TRUE(document->model()->attributedString()->containsAttachments());
    document->close();
    EXPECT_EQ(skptest::readFile(txt), rtf);
}

TEST_F(DamagedNotes, UnreadableNoteOpensEmptyAndIsWrittenOnlyAfterAnEdit)
{
    const QString file = path(QStringLiteral("Garbage.rtf"));
    static const char garbage[] = "PK\x03\x04 this is no RTF";
    // The size counts the terminating zero of the array, which is not part of the file, hence the
    // minus one.
    skptest::writeFile(file, QByteArray(garbage, sizeof garbage - 1));
    auto document = open(QStringLiteral("Garbage.rtf"));
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->model()->attributedString()->isEmpty());
    EXPECT_EQ(document->model()->windowSize(), Size(250, 337));
    // The empty text in the model stands for a failed read, so writing it now would destroy the
    // contents. The save succeeds without touching the file.
    EXPECT_FALSE(document->save().has_value());
    EXPECT_EQ(skptest::readFile(file), QByteArray(garbage, sizeof garbage - 1));

    // Edited, with nowhere to keep the file as it was: the save is refused and the file stays.
    QTemporaryDir versions;
    ASSERT_TRUE(versions.isValid());
    const QString blocked = versions.filePath(QStringLiteral("blocked"));
    // A regular file already has the name the store needs for its folder, so the store cannot keep
    // anything there.
    skptest::writeFile(blocked, "a file where the store's folder would be");
    platform::VersionStore unusable(blocked);
    document->setVersionStore(&unusable);
    // Setting new text is the edit that lets a protected file be replaced, whereas the dirty flag
    // alone does not, as the truncated note shows.
    document->model()->setAttributedString(AttributedString(QStringLiteral("new words")));
    EXPECT_TRUE(document->save().has_value());
    EXPECT_EQ(skptest::readFile(file), QByteArray(garbage, sizeof garbage - 1));
    // The refused save must leave the flag set, or the new words would look saved while existing
    // only in memory.
    EXPECT_TRUE(document->model()->isDirty());

    // With a store: the file as it was is kept there byte for byte, then the save writes, even
    // from a saver that clears the dirty flag before saving.
    platform::VersionStore store(versions.filePath(QStringLiteral("store")));
    document->setVersionStore(&store);
    document->model()->setDirty(false);
    EXPECT_FALSE(document->save().has_value());
    // Protection ends once the old bytes are kept and the new ones written, so later saves of this
    // document work as usual.
    EXPECT_FALSE(document->isProtectingUnreadableFile());
    const QList<platform::FileVersion> kept = store.otherVersionsOfItemAtURL(QUrl::fromLocalFile(file));
    // Exactly one version is expected: the refused save left none in this store, and the
    // successful one adds the file as it was.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(skptest::readFile(kept.first().path), QByteArray(garbage, sizeof garbage - 1));
    auto back = open(QStringLiteral("Garbage.rtf"));
    EXPECT_EQ(back->model()->attributedString()->string(), QStringLiteral("new words"));
}

} // namespace
