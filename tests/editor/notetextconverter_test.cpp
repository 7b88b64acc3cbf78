// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/graphicresizabletextview.h"
#include "editor/notetextconverter.h"
#include "editor/kttextviewpreviewcontroller.h"
#include "platform/text/rtfd.h"
#include "tests/editor/editor_test_support.h"

#include <QBuffer>
#include <QCborMap>
#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::AttributedString;
using platform::TextAttributes;

using editortest::pngBytes;

namespace {

// Tests how note text with pictures and lists travels between the editor's document, the
// clipboard, RTF and RTFD, the archive format and the preview. Most cases build an
// AttributedString, pass it through NoteTextConverter or a view, and compare what comes back. A
// picture has two forms here: a plain file attachment, and a PictureAttachment around a cell that
// carries zoom and angle. Both occupy one object replacement character, so text lengths and
// indexes count a picture as 1. NoteTextDefaults::shared() is shared state, so a test that
// replaces one of its functions sets it back to null.
AttributedString pictureAttachment(const QByteArray &bytes, const QString &name = QStringLiteral("file.png"))
{
    TextAttributes a;
    a.attachment = std::make_shared<const platform::TextAttachment>(platform::FileWrapper::regularFile(bytes, name));
    return AttributedString(QString(QChar::ObjectReplacementCharacter), a);
}

// Builds the cell form of a picture, which cellOfText takes apart again.
AttributedString cellText(const CellPtr &cell)
{
    TextAttributes a;
    a.attachment = std::make_shared<const PictureAttachment>(cell);
    return AttributedString(QString(QChar::ObjectReplacementCharacter), a);
}

// Gives a null pointer when the character has no attachment or one of another kind, since
// dynamic_cast yields null for both. Callers that expect a picture assert on the result before
// they use it.
CellPtr cellOfText(const AttributedString &text, qsizetype index = 0)
{
    const auto *p = dynamic_cast<const PictureAttachment *>(text.attributesAt(index).attachment.get());
    return p ? p->cell() : CellPtr();
}

// The view is set up in the constructor, so a test body starts with a view that already has its
// geometry and can take key events.
struct View {
    GraphicResizableTextView view;
    View() { editortest::showFocused(view, {500, 400}); }
};

} // namespace

// The expected size is the 400 by 300 image times the zoom, with the sides exchanged at 90 and 270
// degrees. Zoom 0.5 gives 200 by 150, which a quarter turn makes 150 by 200 and a half turn leaves
// as it is.
TEST(PictureCell, CellSizeSwapsSidesOnlyForQuarterTurns)
{
    struct Case {
        float zoom, angle;
        QSize size;
    };
    const Case cases[] = {{0.5f, 90, {150, 200}}, {0.5f, 180, {200, 150}}, {1, 270, {300, 400}}, {1, 0, {400, 300}}};
    for (const Case &c : cases) {
        // The pixels stay uninitialised, as only the dimensions matter here.
        KTGraphicAttachmentCell cell(QImage(400, 300, QImage::Format_RGB32));
        cell.setZoomScale(c.zoom);
        cell.setAngle(c.angle);
        EXPECT_EQ(cell.cellSize(), c.size) << c.zoom << " " << c.angle;
    }
}

// A title holds the zoom, then optionally a comma and the angle. A zoom of zero, below zero or NaN
// becomes 1, a huge one is capped at 100, and 12.7 degrees loses its fraction and becomes 12. The
// two values are judged apart: "0, 45" loses its zoom but keeps its angle.
TEST(PictureCell, TitleFormAndHostileZoomsGiveUsableValues)
{
    struct Case {
        QString title;
        float zoom, angle;
    };
    const Case cases[] = {{"1.5, 90", 1.5f, 90}, {"", 1, 0}, {"0, 45", 1, 45}, {"-3", 1, 0}, {"nan, nan", 1, 0},
                          {"1e30, 12.7", 100, 12}};
    for (const Case &c : cases) {
        const auto decoded = KTGraphicAttachmentCell::decodeTitle(c.title);
        EXPECT_FLOAT_EQ(decoded.zoom, c.zoom) << c.title.toStdString();
        EXPECT_FLOAT_EQ(decoded.angle, c.angle) << c.title.toStdString();
    }
    KTGraphicAttachmentCell cell(QImage(10, 10, QImage::Format_RGB32));
    // The setter has to cope with bad values as well, because zooms also reach a cell without
    // passing through a title. Infinity gives 1 here, whereas the huge but finite zoom in the
    // title above gives the cap of 100.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        cell.setZoomScale(bad);
        EXPECT_FLOAT_EQ(cell.zoomScale(), 1.0f);
    }
}

TEST(PictureCell, PromisedFilesGetFreeNamesInsideTheFolderAndFailuresNoName)
{
    QTemporaryDir folder;
    const QByteArray original = pngBytes({4, 4}, Qt::red);
    // An empty file takes the name first, so the cell has to move on to a-2.png and must leave
    // this one alone.
    QFile taken(folder.filePath(QStringLiteral("a.png")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    KTGraphicAttachmentCell named(QImage::fromData(original));
    // With an original set, the file holds exactly those bytes and is not encoded again from the
    // image; the comparison below would fail on a re-encoded PNG.
    named.setOriginal(original, QStringLiteral("a.png"));
    EXPECT_EQ(named.writeToFileAt(folder.path()), QStringLiteral("a-2.png"));
    QFile written(folder.filePath(QStringLiteral("a-2.png")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), original);

    // Without an original there is neither a name nor stored bytes, so the image is encoded as
    // TIFF under a default name. The second write finds Picture.tiff taken and counts up from 2.
    KTGraphicAttachmentCell plain(QImage::fromData(original));
    EXPECT_EQ(plain.writeToFileAt(folder.path()), QStringLiteral("Picture.tiff"));
    EXPECT_EQ(plain.writeToFileAt(folder.path()), QStringLiteral("Picture-2.tiff"));
    EXPECT_FALSE(QImageReader(folder.filePath(QStringLiteral("Picture.tiff"))).read().isNull());

    KTGraphicAttachmentCell escaping(QImage::fromData(original));
    // Only the last path component of the stored name may be used; otherwise the file would land
    // two levels above the folder.
    escaping.setOriginal(original, QStringLiteral("../../x.png"));
    EXPECT_EQ(escaping.writeToFileAt(folder.path()), QStringLiteral("x.png"));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("x.png"))));

    // A folder that does not exist is not created: the write fails and reports no name.
    EXPECT_EQ(plain.writeToFileAt(folder.filePath(QStringLiteral("missing/deeper"))), std::nullopt);
}

TEST(NoteTextConverter, TwoPicturesKeepTheirBytesAndDistinctFilesInThePackage)
{
    View v;
    const QByteArray red = pngBytes({20, 10}, Qt::red);
    const QByteArray blue = pngBytes({10, 20}, Qt::blue);
    AttributedString text(QStringLiteral("A "));
    text.append(pictureAttachment(red));
    text.append(AttributedString(QStringLiteral(" B ")));
    text.append(pictureAttachment(blue));
    // Both pictures carry the same name, file.png, so they can only be told apart by their bytes.
    v.view.setNoteText(text);
    EXPECT_EQ(NoteTextConverter::cellPositions(*v.view.document()).size(), 2);

    // A picture the editor only showed is written back with the bytes it was stored with; a new one
    // is stored as TIFF.
    QTextCursor end(v.view.document());
    // The cursor goes to the end so that the green picture follows the blue one and becomes
    // attachment 2 below.
    end.movePosition(QTextCursor::End);
    v.view.setTextCursor(end);
    v.view.pasteText(cellText(CellPtr::create(QImage::fromData(pngBytes({8, 8}, Qt::green)))));
    const AttributedString stored = v.view.noteText();
    const auto attachments = stored.attachments();
    ASSERT_EQ(attachments.size(), 3);
    EXPECT_EQ(attachments[0].second->fileWrapper().regularFileContents(), red);
    EXPECT_EQ(attachments[1].second->fileWrapper().regularFileContents(), blue);
    EXPECT_EQ(attachments[2].second->fileWrapper().preferredFilename(), QStringLiteral("file.tiff"));

    // The package needs a separate entry for each picture although two share a preferred name. If
    // the names collided, one picture would replace the other and the count would be 3 instead of
    // 4.
    const platform::FileWrapper package = platform::rtfdFileWrapper(stored);
    EXPECT_EQ(package.fileWrappers().size(), 4u); // TXT.rtf and three pictures
    const auto reread = platform::readRtfd(package);
    ASSERT_TRUE(reread);
    const auto back = reread->text.attachments();
    ASSERT_EQ(back.size(), 3);
    // Compares contents rather than names, which shows that the two references still lead to
    // different pictures after reading.
    EXPECT_NE(back[0].second->fileWrapper().regularFileContents(), back[1].second->fileWrapper().regularFileContents());

    // The plain and RTF forms hold a space for each picture.
    const AttributedString editor = NoteTextConverter::editorText(*v.view.document(), 0, v.view.document()->characterCount() - 1);
    // The last argument above leaves out the final paragraph separator that characterCount()
    // includes. The text is "A ", a picture, " B " and two more pictures, so with a space for each
    // picture three spaces follow both A and B.
    EXPECT_EQ(NoteTextConverter::convertAttributedStringToString(editor), QStringLiteral("A   B   "));
    const auto rtf = platform::readRtf(NoteTextConverter::convertAttributedStringToRTF(editor));
    ASSERT_TRUE(rtf);
    EXPECT_FALSE(rtf->text.containsAttachments());
}

// A lone picture can be dropped as an image or a file, so it is offered as such next to the text
// types. Any further character makes the content a piece of text, and the image and file offers
// disappear.
TEST(NoteTextConverter, OnlyASinglePictureOffersImageTypesAndAFile)
{
    auto cell = CellPtr::create(QImage::fromData(pngBytes({6, 6}, Qt::red)));
    std::unique_ptr<NoteTextMimeData> one(NoteTextConverter::mimeData(cellText(cell)));
    for (const char *type : {"image/png", "image/tiff", "text/uri-list", "text/rtf", "text/html", "text/plain"})
        EXPECT_TRUE(one->hasFormat(QString::fromLatin1(type))) << type;
    EXPECT_TRUE(one->hasFormat(NoteTextConverter::NoteTextMimeType));
    ASSERT_EQ(one->urls().size(), 1);
    // The URL points to a real local file, which has to lie in the converter's own folder so that
    // it does not clutter a place the user sees.
    EXPECT_TRUE(one->urls().first().toLocalFile().startsWith(NoteTextConverter::privateFolder()));
    // Neither the group nor others may read the folder, as it holds pictures copied out of private
    // notes.
    EXPECT_EQ(QFile(NoteTextConverter::privateFolder()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);

    AttributedString two = cellText(cell);
    // One extra letter is enough to turn the picture into mixed content.
    two.append(AttributedString(QStringLiteral("x")));
    std::unique_ptr<NoteTextMimeData> more(NoteTextConverter::mimeData(two));
    EXPECT_FALSE(more->hasFormat(QStringLiteral("image/png")));
    EXPECT_FALSE(more->hasUrls());
    EXPECT_TRUE(more->promisedCells.isEmpty());
}

TEST(NoteTextConverter, ArchiveKeepsZoomAngleAndOriginal)
{
    auto cell = CellPtr::create(QImage::fromData(pngBytes({40, 20}, Qt::red)));
    cell->setZoomScale(0.5f);
    cell->setAngle(90);
    // These bytes are not a decodable image, and the name claims another format. The image size
    // checked at the end therefore shows that the archive stores the picture itself apart from its
    // original.
    cell->setOriginal("bytes", QStringLiteral("photo.jpg"));
    AttributedString text(QStringLiteral("Hi "), TextAttributes{.font = platform::Font{.name = "Helvetica-Bold", .pointSize = 20, .bold = true}});
    text.append(cellText(cell));
    const auto back = NoteTextConverter::unarchive(NoteTextConverter::archive(text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->string(), text.string());
    EXPECT_TRUE(back->attributesAt(0).font->bold);
    // Index 3 is the picture, after the three characters of "Hi ".
    const CellPtr restored = cellOfText(*back, 3);
    ASSERT_TRUE(restored);
    EXPECT_FLOAT_EQ(restored->zoomScale(), 0.5f);
    EXPECT_FLOAT_EQ(restored->angle(), 90);
    EXPECT_EQ(restored->originalData(), QByteArray("bytes"));
    EXPECT_EQ(restored->originalFilename(), QStringLiteral("photo.jpg"));
    EXPECT_EQ(restored->image().size(), QSize(40, 20));
}

TEST(NoteTextConverter, HostileArchivesAreUnreadableOrSanitised)
{
    auto cell = CellPtr::create(QImage::fromData(pngBytes({4, 4}, Qt::red)));
    const QByteArray good = NoteTextConverter::archive(cellText(cell));
    // Decodes the valid archive anew for each case, so that every damaged copy differs from it by
    // one change only. The entry and the list are copies, hence they are written back after the
    // change; an edit of the root's own attachments value would be overwritten here.
    const auto edited = [&](const std::function<void(QCborMap &, QCborMap &)> &change) {
        QCborMap root = QCborValue::fromCbor(good).toMap();
        QCborArray list = root.value(QStringLiteral("attachments")).toArray();
        QCborMap entry = list.at(0).toMap();
        change(root, entry);
        list[0] = entry;
        root[QStringLiteral("attachments")] = list;
        return root.toCborValue().toCbor();
    };
    // Covers broken encoding, a wrong top-level type, an unknown version, type or kind, a value of
    // the wrong type and content that its own decoder rejects. One bad part makes the entire
    // archive unreadable; nothing is returned in part.
    const QByteArray unreadable[] = {
        good.left(good.size() / 2),
        QByteArray("not cbor at all"),
        QCborValue(42).toCbor(),
        edited([](QCborMap &root, QCborMap &) { root[QStringLiteral("version")] = 2; }),
        edited([](QCborMap &root, QCborMap &) { root[QStringLiteral("type")] = QStringLiteral("other"); }),
        edited([](QCborMap &, QCborMap &e) { e[QStringLiteral("image")] = QByteArray("garbage"); }),
        edited([](QCborMap &, QCborMap &e) { e[QStringLiteral("zoomScale")] = QStringLiteral("big"); }),
        edited([](QCborMap &, QCborMap &e) { e[QStringLiteral("kind")] = QStringLiteral("exec"); }),
        edited([](QCborMap &root, QCborMap &) { root[QStringLiteral("rtf")] = QByteArray("{\\rtf1 \\NeXTGraphic"); }),
        // A length field claiming far more bytes than the data has.
        QByteArray::fromHex("a1647465787454ffffffff"),
    };
    for (const QByteArray &data : unreadable)
        EXPECT_FALSE(NoteTextConverter::unarchive(data)) << data.toHex().left(40).toStdString();

    // Every truncation and every flipped byte of a real archive reads as nothing or as some text.
    QLoggingCategory::setFilterRules(QStringLiteral("skiffpane.*.warning=false\nqt.gui.imageio.warning=false"));
    // Starts at 0, so empty data is tried as well. The results are dropped on purpose: damaged
    // data may still decode to some text, and the loop only has to finish without a crash or a
    // hang.
    for (qsizetype n = 0; n < good.size(); ++n) {
        (void)NoteTextConverter::unarchive(good.left(n));
        // Flips the lowest bit, the highest bit and all bits of the byte in turn, which changes
        // lengths, type markers and content alike.
        for (char flip : {'\x01', '\x80', '\xff'}) {
            QByteArray damaged = good;
            damaged[n] = char(damaged[n] ^ flip);
            (void)NoteTextConverter::unarchive(damaged);
        }
    }
    // The filter applies to the whole process, so it is lifted again before other tests log.
    QLoggingCategory::setFilterRules(QString());

    // These values have the right types but unusable contents, so the archive is still read and
    // only the values are replaced: NaN zoom becomes 1, infinite angle becomes 0, and the file
    // name keeps just its last component.
    const auto sanitised = NoteTextConverter::unarchive(edited([](QCborMap &, QCborMap &e) {
        e[QStringLiteral("zoomScale")] = std::numeric_limits<double>::quiet_NaN();
        e[QStringLiteral("angle")] = std::numeric_limits<double>::infinity();
        e[QStringLiteral("originalFilename")] = QStringLiteral("../../evil.png");
        e[QStringLiteral("originalData")] = QByteArray("x");
    }));
    ASSERT_TRUE(sanitised);
    const CellPtr c = cellOfText(*sanitised);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->zoomScale(), 1);
    EXPECT_FLOAT_EQ(c->angle(), 0);
    EXPECT_EQ(c->originalFilename(), QStringLiteral("evil.png"));
}

TEST(NoteTextConverter, ReadRulesTakeTheFirstTypePresent)
{
    auto &defaults = NoteTextDefaults::shared();
    bool forcePlain = false;
    // Captures the local flag by reference, so the loop below can switch the setting for each case
    // without installing a new function.
    defaults.forcePlainText = [&] { return forcePlain; };
    auto archived = CellPtr::create(QImage::fromData(pngBytes({4, 4}, Qt::red)));
    QTemporaryDir folder;
    const QString picturePath = folder.filePath(QStringLiteral("p.png"));
    const QString notePath = folder.filePath(QStringLiteral("n.txt"));
    {
        // The enclosing block closes both files at its end, which puts their bytes on disk before
        // a case reads them.
        QFile f(picturePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pngBytes({3, 3}, Qt::blue));
        QFile t(notePath);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("text");
    }
    // This type carries UTF-16 text, so the byte count is twice the number of code units. No
    // terminator is added.
    const auto mozUrl = [](const QString &list) {
        return QByteArray(reinterpret_cast<const char *>(list.utf16()), list.size() * 2);
    };
    // Mirrors the three alternatives of readText's result: std::monostate, a plain QString and an
    // AttributedString. Forced plain text still arrives as an AttributedString; only the shift
    // case expects a QString.
    enum Expect { Nothing, Plain, Text };
    struct Case {
        const char *what;
        std::function<void(QMimeData &)> fill;
        Qt::KeyboardModifiers modifiers;
        bool force;
        Expect expect;
        QString string;
        // Counts cell attachments only. A picture read from a file URL is expected as an object
        // replacement character with a count of 0, because it arrives as a plain file attachment,
        // while image data gives a cell and a count of 1.
        int pictures;
    };
    const Case cases[] = {
        {"shift pastes the plain string over the archive",
         [&](QMimeData &d) {
             // Both types are present, so the result shows which rule wins: with shift held, the
             // text is taken although the archive is readable.
             d.setData(NoteTextConverter::NoteTextMimeType, NoteTextConverter::archive(cellText(archived)));
             d.setText(QStringLiteral("plain"));
         },
         Qt::ShiftModifier, false, Plain, QStringLiteral("plain"), 0},
        {"forced plain text with only a picture inserts nothing visible",
         [&](QMimeData &d) { d.setData(QStringLiteral("image/png"), pngBytes({2, 2}, Qt::red)); }, Qt::NoModifier, true,
         Text, QString(), 0},
        {"the archive comes first",
         [&](QMimeData &d) {
             d.setData(NoteTextConverter::NoteTextMimeType, NoteTextConverter::archive(cellText(archived)));
             d.setText(QStringLiteral("plain"));
         },
         Qt::NoModifier, false, Text, QString(QChar::ObjectReplacementCharacter), 1},
        {"an unreadable archive gives nothing, not the later types",
         [&](QMimeData &d) {
             // The readable plain text is there to show that the choice falls on the first type
             // present, not on the first one that can be decoded.
             d.setData(NoteTextConverter::NoteTextMimeType, "junk");
             d.setText(QStringLiteral("plain"));
         },
         Qt::NoModifier, false, Nothing, QString(), 0},
        {"an image from a browser",
         [&](QMimeData &d) {
             // The HTML next to the image is just a reference to it, so the image data has to win.
             d.setData(QStringLiteral("image/png"), pngBytes({5, 5}, Qt::red));
             d.setHtml(QStringLiteral("<img src=x>"));
         },
         Qt::NoModifier, false, Text, QString(QChar::ObjectReplacementCharacter), 1},
        {"a word processor's rendering does not hide its RTF",
         [&](QMimeData &d) {
             // Here the image is only a rendering of the text beside it. With RTF present the text
             // is taken, in contrast to the case above with HTML.
             d.setData(QStringLiteral("image/png"), pngBytes({5, 5}, Qt::red));
             d.setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi {\\b Bold} text}");
         },
         Qt::NoModifier, false, Text, QStringLiteral("Bold text"), 0},
        {"web links: empty titles show the URL, a lone URL without title is skipped",
         [&](QMimeData &d) {
             // Lines alternate between address and title. The first title is empty, so the address
             // stands in for it; the second link shows its title, B. The third pair has no valid
             // address and the last address has no title line, so both are left out. The links
             // shown follow each other without a separator.
             d.setData(QStringLiteral("text/x-moz-url"),
                       mozUrl(QStringLiteral("https://a.example/\n\nhttps://b.example/\nB\nnot a url\nC\nhttps://lone/")));
         },
         Qt::NoModifier, false, Text, QStringLiteral("https://a.example/B"), 0},
        {"files: pictures only",
         [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(picturePath), QUrl::fromLocalFile(notePath)}); },
         Qt::NoModifier, false, Text, QString(QChar::ObjectReplacementCharacter), 0},
        {"files without pictures give an empty insertion",
         [&](QMimeData &d) { d.setUrls({QUrl::fromLocalFile(notePath)}); }, Qt::NoModifier, false, Text, QString(), 0},
        {"html keeps formatting",
         [&](QMimeData &d) { d.setHtml(QStringLiteral("<p><b>big</b> day</p>")); }, Qt::NoModifier, false, Text,
         QStringLiteral("big day"), 0},
        {"plain text", [&](QMimeData &d) { d.setText(QStringLiteral("just text")); }, Qt::NoModifier, false, Text,
         QStringLiteral("just text"), 0},
        {"nothing readable", [&](QMimeData &d) { d.setData(QStringLiteral("application/x-other"), "x"); },
         Qt::NoModifier, false, Nothing, QString(), 0},
    };
    for (const Case &c : cases) {
        QMimeData data;
        c.fill(data);
        // Set for each case, so a forced case does not carry over into the next.
        forcePlain = c.force;
        const auto result = NoteTextConverter::readText(&data, {c.modifiers, false});
        switch (c.expect) {
        case Nothing: EXPECT_TRUE(std::holds_alternative<std::monostate>(result)) << c.what; break;
        case Plain:
            // The assertion has to come before std::get, which throws when the variant holds
            // another alternative.
            ASSERT_TRUE(std::holds_alternative<QString>(result)) << c.what;
            EXPECT_EQ(std::get<QString>(result), c.string) << c.what;
            break;
        case Text: {
            ASSERT_TRUE(std::holds_alternative<AttributedString>(result)) << c.what;
            const AttributedString &text = std::get<AttributedString>(result);
            // Trimming makes a result of blanks alone count as empty, which suits the cases that
            // expect nothing visible. It also hides line ends around the text.
            EXPECT_EQ(text.string().trimmed(), c.string) << c.what;
            int cells = 0;
            for (const auto &[i, a] : text.attachments())
                cells += dynamic_cast<const PictureAttachment *>(a.get()) != nullptr;
            EXPECT_EQ(cells, c.pictures) << c.what;
            break;
        }
        }
    }
    // The installed function refers to a local variable of this test, so it must be gone before
    // the test returns.
    defaults.forcePlainText = nullptr;
}

TEST(NoteTextConverter, PicturesFitTheTextWidthAndNeverGrowBack)
{
    View v;
    v.view.setTextContainerInset({3, 6});
    v.view.setNoteText(pictureAttachment(pngBytes({1000, 100}, Qt::red)));
    const auto cells = NoteTextConverter::cellPositions(*v.view.document());
    ASSERT_EQ(cells.size(), 1);
    // Zoom 1 shows one image pixel per point, so the text width is first converted from pixels to
    // points. The picture is 1000 pixels wide, and its fitted zoom is therefore that width divided
    // by 1000.
    const double width = v.view.textWidth() / PictureCellHandler::PixelsPerPoint;
    EXPECT_NEAR(cells[0].second->zoomScale(), width / 1000, 1e-4);
    // A wider view leaves the zoom where it was, since fitting only reduces it. The saved width
    // still belongs to the first size, which is why the same value is expected.
    v.view.resize(800, 400);
    EXPECT_NEAR(cells[0].second->zoomScale(), width / 1000, 1e-4);
    // A view narrower than the first one has to shrink the same cell further.
    v.view.resize(300, 400);
    EXPECT_LT(cells[0].second->zoomScale(), width / 1000);
}

// Rich text pasted from a web page keeps its heading sizes and its CSS sizes as point sizes.
TEST(NoteTextConverter, PastedHtmlKeepsHeadingAndFontSizes)
{
    // Fixes the base size at 12 points, since heading sizes are multiples of it and would
    // otherwise depend on the machine.
    NoteTextDefaults::shared().defaultFont = [] { return QFont(QStringLiteral("DejaVu Sans"), 12); };
    QMimeData data;
    data.setHtml(QStringLiteral("<h1>Title</h1><h3>Part</h3><p>body <span style=\"font-size:24px\">wide</span>"
                                " <span style=\"font-size:9pt\">fine</span></p>"));
    const auto result = NoteTextConverter::readText(&data, {Qt::NoModifier, false});
    // Reset before the first assertion, because a failing ASSERT leaves the test at once and would
    // keep this font for later tests.
    NoteTextDefaults::shared().defaultFont = nullptr;
    ASSERT_TRUE(std::holds_alternative<AttributedString>(result));
    const AttributedString &text = std::get<AttributedString>(result);
    const auto sizeOf = [&](const QString &word) {
        const qsizetype at = text.string().indexOf(word);
        const auto font = text.attributesAt(int(at)).font;
        // A run without a font gives -1, which matches no expected size, so the test fails cleanly
        // instead of reading an empty optional.
        return font ? font->pointSize : -1.0;
    };
    EXPECT_EQ(sizeOf(QStringLiteral("Title")), 24) << "h1 is twice the text's size";
    // 1.2 times 12 is 14.4; the expected value is the next half point, 14.5.
    EXPECT_EQ(sizeOf(QStringLiteral("Part")), 14.5) << "h3 is 1.2 times it";
    EXPECT_EQ(sizeOf(QStringLiteral("wide")), 18) << "24 CSS pixels are 18 points";
    EXPECT_EQ(sizeOf(QStringLiteral("fine")), 9);
}

// Lists pasted from a web page or an office program are text lists with their markers and start
// numbers, and the RTF written of them reads back into the same lists: write, read, write gives the
// same bytes, with the list tables and the markers as text for readers that know no lists.
TEST(NoteTextConverter, PastedHtmlListsAreWrittenAsRtfListsAndReadBack)
{
    const struct {
        const char *html;
        // Markers are given as they appear in the RTF, so a bullet is its escape sequence and not
        // the character itself. Nested lists count on their own: the inner list of type A that
        // starts at 2 begins with "B.".
        QList<std::pair<const char *, QString>> markers; // word -> marker written before it
    } cases[] = {
        {"<ul><li>milk</li><li>eggs<ul><li>brown</li></ul></li></ul>",
         {{"milk", QStringLiteral("\\uc0\\u8226 ")}, {"brown", QStringLiteral("\\uc0\\u8226 ")}}},
        {"<ol start=\"3\"><li>third</li><li>fourth</li></ol><ol type=\"i\"><li>first</li></ol>",
         {{"third", QStringLiteral("3.")}, {"fourth", QStringLiteral("4.")}, {"first", QStringLiteral("i.")}}},
        {"<!-- <ol start=9> --><ol start=2><li>second</li></ol>", {{"second", QStringLiteral("1.")}}},
        {"<ol start='12'><li>twelfth<ol type=A start=\"2\"><li>bee</li></ol></li></ol>",
         {{"twelfth", QStringLiteral("12.")}, {"bee", QStringLiteral("B.")}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.html);
        QMimeData data;
        data.setHtml(QString::fromUtf8(c.html));
        const auto result = NoteTextConverter::readText(&data, {Qt::NoModifier, false});
        ASSERT_TRUE(std::holds_alternative<AttributedString>(result));
        const AttributedString &text = std::get<AttributedString>(result);
        const QByteArray rtf = NoteTextConverter::convertAttributedStringToRTF(text);
        EXPECT_TRUE(rtf.contains("{\\*\\listtable") && rtf.contains("{\\*\\listoverridetable")) << rtf.constData();
        // Looks for the marker between two tabs in a listtext group directly before the word, for
        // example "3." before "third". Finding the marker elsewhere in the RTF would not do.
        for (const auto &[word, marker] : c.markers)
            EXPECT_TRUE(rtf.contains("{\\listtext\t" + marker.toUtf8() + "\t}" + word)) << word << "\n" << rtf.constData();
        const auto read = platform::readRtf(rtf);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->text.string(), text.string());
        // Compares character by character, so a style that is right at the start of a paragraph
        // but lost later is noticed. The strings were asserted equal first, which keeps each index
        // valid in both texts.
        for (qsizetype i = 0; i < text.length(); ++i) {
            const auto &pasted = text.attributesAt(i).paragraphStyle;
            const auto &back = read->text.attributesAt(i).paragraphStyle;
            ASSERT_TRUE(pasted && back);
            EXPECT_EQ(*back, *pasted) << "the lists read back as they were pasted, at " << i;
        }
        // Writing the text that was read must give identical bytes, so repeated saving does not
        // change a note.
        EXPECT_EQ(NoteTextConverter::convertAttributedStringToRTF(read->text), rtf);
    }
}

// The hover preview fits pictures to its width as the editor does, once it has its size; a view
// not yet given its size (Qt's placeholder width) narrows nothing.
TEST(NoteTextConverter, ThePreviewFitsPicturesToItsWidth)
{
    KTTextViewPreviewController preview(pictureAttachment(pngBytes({1000, 100}, Qt::red)));
    GraphicResizableTextView *view = preview.textView();
    const auto cells = NoteTextConverter::cellPositions(*view->document());
    ASSERT_EQ(cells.size(), 1);
    // Fitting cannot be undone by a later widening, so a zoom reduced to the placeholder width
    // would leave the picture too small for good.
    EXPECT_EQ(cells[0].second->zoomScale(), 1.0f) << "fitted before the view had its size";
    view->show();
    (void)QTest::qWaitForWindowExposed(view);
    const double width = view->textWidth() / PictureCellHandler::PixelsPerPoint;
    // Makes sure the view has a real width by now; fitting to a tiny one would satisfy the next
    // check as well.
    EXPECT_GT(width, 100);
    EXPECT_NEAR(cells[0].second->zoomScale(), width / 1000, 1e-3);
    view->hide();
}

namespace {

/// `paragraphs` paragraphs of words at `pointSize`, with a `picture` (when given) at the start of
/// every `pictureEvery`th one; `oneParagraph` joins them with spaces instead.
AttributedString longNote(int paragraphs, double pointSize, const QByteArray &picture = {}, int pictureEvery = 1,
                          bool oneParagraph = false)
{
    TextAttributes a;
    a.font = platform::Font{};
    a.font->pointSize = pointSize;
    const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog again and again");
    AttributedString text;
    for (int i = 0; i < paragraphs; ++i) {
        // The emptiness check comes first, so the interval is used only when there is a picture.
        // Index 0 always matches, which means a note with pictures starts with one.
        if (!picture.isEmpty() && i % pictureEvery == 0)
            text.append(pictureAttachment(picture));
        text.append(AttributedString(words + (oneParagraph ? QStringLiteral(" ") : QStringLiteral("\n")), a));
    }
    return text;
}

} // namespace

// The preview of a long note converts only its leading part: what it holds does not grow with
// the note, while a short note is shown whole.
TEST(NoteTextConverter, ThePreviewOfALongNoteConvertsABoundedAmount)
{
    const platform::Size bubble{400, 500};
    const QByteArray big = pngBytes({800, 600}, Qt::blue);
    const QByteArray small = pngBytes({10, 10}, Qt::green);
    struct Case {
        const char *name;
        // Makes the note 8000 paragraphs long per unit of scale. As longNote is deterministic, the
        // note of scale 2 begins with the entire note of scale 1.
        std::function<AttributedString(int scale)> note;
    };
    const Case cases[] = {
        {"paragraphs", [](int n) { return longNote(8000 * n, 12); }},
        {"one paragraph", [](int n) { return longNote(8000 * n, 12, {}, 1, true); }},
        {"large pictures", [&](int n) { return longNote(8000 * n, 12, big, 400); }},
        {"small pictures", [&](int n) { return longNote(8000 * n, 12, small, 1); }},
        {"small type", [](int n) { return longNote(8000 * n, 6); }},
    };
    for (const Case &c : cases) {
        const AttributedString note = c.note(1);
        // Each paragraph has 59 characters and a separator, so 8000 of them make 480,000 even
        // without pictures. This confirms that the note is far longer than the limit checked next.
        ASSERT_GT(note.length(), 400'000) << c.name;
        KTTextViewPreviewController preview(note, bubble);
        const QTextDocument &document = *preview.textView()->document();
        EXPECT_LT(document.characterCount(), 40'000) << c.name;
        // With a picture in each paragraph the full note holds 8000 of them, so the limit shows
        // that cells are bounded as well as characters.
        EXPECT_LT(NoteTextConverter::cellPositions(document).size(), 400) << c.name;
        // Twice the note, the same preview.
        KTTextViewPreviewController twice(c.note(2), bubble);
        // Equal previews for both lengths mean that the cut depends on the bubble and the leading
        // content, not on how much follows.
        EXPECT_EQ(twice.textView()->document()->characterCount(), document.characterCount()) << c.name;
        EXPECT_EQ(twice.textView()->document()->toPlainText(), document.toPlainText()) << c.name;
    }
    // A note that fits is shown whole, pictures and all.
    const AttributedString shortNote = longNote(6, 12, small, 2);
    KTTextViewPreviewController preview(shortNote, bubble);
    // leadingText must not cut anything here. The next check repeats the comparison on what the
    // preview's document really holds.
    EXPECT_EQ(KTTextViewPreviewController::leadingText(shortNote, bubble).string(), shortNote.string());
    EXPECT_EQ(NoteTextConverter::storedText(*preview.textView()->document()).string(), shortNote.string());
    // Six paragraphs with a picture at indexes 0, 2 and 4 make three.
    EXPECT_EQ(NoteTextConverter::cellPositions(*preview.textView()->document()).size(), 3);
}

// What the bubble shows is what a view of the whole note shows in the same place: for a short
// note and for the first screenful of a long one with pictures, in large and small type.
TEST(NoteTextConverter, ThePreviewShowsTheSameAsTheWholeNote)
{
    const QSize bubble(400, 500);
    // The picture is wider than the bubble, so the comparison also covers fitting it to the width.
    const QByteArray picture = pngBytes({800, 300}, Qt::blue);
    const struct {
        const char *name;
        AttributedString note;
    } cases[] = {
        {"short", longNote(5, 12, picture, 3)},
        {"long", longNote(20'000, 12, picture, 7)},
        {"long, large type", longNote(20'000, 36, picture, 2)},
        {"long, one paragraph", longNote(20'000, 10, {}, 1, true)},
    };
    for (const auto &c : cases) {
        KTTextViewPreviewController preview(c.note, {double(bubble.width()), double(bubble.height())});
        GraphicResizableTextView *shown = preview.textView();
        // The reference: a view that gets the whole note without any shortening.
        GraphicResizableTextView whole;
        whole.setReadOnly(true);
        whole.resize(320, 240);
        NoteTextConverter::setEditorText(whole, c.note);
        for (GraphicResizableTextView *view : {shown, &whole}) {
            // Both views get the same geometry, so line breaks and picture sizes can be compared
            // pixel by pixel.
            view->setGeometry(QRect(QPoint(40, 40), bubble));
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view)) << c.name;
        }
        // Lets pending layout and paint events run before the images are taken.
        QCoreApplication::processEvents();
        // Only the viewport is grabbed. The scroll bars lie outside it and would differ, since
        // they reflect the length of the document.
        const QImage a = shown->viewport()->grab().toImage();
        const QImage b = whole.viewport()->grab().toImage();
        EXPECT_EQ(a.size(), b.size()) << c.name;
        EXPECT_TRUE(a == b) << c.name;
        shown->hide();
    }
}

TEST(EditorLists, MarkersOfItemsWithoutIndentShowInsideTheView)
{
    // Lists as other programs write them: no indent in the list levels or the paragraphs.
    const auto listRtf = [](const char *level, const char *paragraph) {
        // Puts the level definition into the list table and the indents into the paragraph, then
        // writes two items of the same list. Each item also carries its marker as listtext.
        return QByteArray(R"({\rtf1\ansi{\fonttbl\f0\fswiss Helvetica;}{\*\listtable{\list\listtemplateid1{\listlevel)")
            + level + R"(}\listid7}}{\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1}})"
            + R"(\pard)" + paragraph + R"(\ls1\ilvl0\f0\fs24 {\listtext 1.\tab}first\par)"
            + R"({\listtext 2.\tab}second\par})";
    };
    const struct {
        const char *name;
        QByteArray rtf;
    } cases[] = {
        {"bullets, no indent at all", listRtf(R"(\levelnfc23{\leveltext\'01\u8226 ?;}{\levelnumbers;})", "")},
        {"numbers, zero indents", listRtf(R"(\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;})", R"(\li0\fi0)")},
        {"numbers, first line left of the margin",
         listRtf(R"(\levelnfc0{\leveltext\'02\'00.;}{\levelnumbers\'01;})", R"(\li0\fi-360)")},
        {"bullets, a little indent", listRtf(R"(\levelnfc23{\leveltext\'01\u8226 ?;}{\levelnumbers;})", R"(\li60)")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = platform::readRtf(c.rtf);
        ASSERT_TRUE(read);
        const auto &style = read->text.attributesAt(0).paragraphStyle;
        ASSERT_TRUE(style && style->textLists.size() == 1);
        // The indents as read are kept as the reference for the saved text further down.
        const double headIndent = style->headIndent, firstLineHeadIndent = style->firstLineHeadIndent;

        // Text can enter the view by opening a note or by pasting, and both ways have to make room
        // for the marker.
        for (const bool pasted : {false, true}) {
            SCOPED_TRACE(pasted ? "pasted" : "opened");
            View v;
            if (pasted)
                v.view.pasteText(read->text);
            else
                NoteTextConverter::setEditorText(v.view, read->text);
            QCoreApplication::processEvents();
            const QImage shot = v.view.viewport()->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
            // The grabbed image is in device pixels while the view's rectangles are in logical
            // ones, so the coordinates are multiplied by this ratio.
            const qreal scale = shot.devicePixelRatio();
            // A block's length includes its separator, so a length of 1 is an empty paragraph. The
            // loop stops there, as it has no item to check.
            for (QTextBlock block = v.view.document()->begin(); block.isValid() && block.length() > 1;
                 block = block.next()) {
                // The rectangle of the block's first character marks where the item's text begins;
                // the marker has to lie to its left.
                const QRect line = v.view.viewportRectForDocumentRect(v.view.rectForCharRange(block.position()));
                EXPECT_GT(line.left(), 0) << "the item's text leaves room for its marker";
                // Counts dark pixels over the height of the line, from the viewport's left edge to
                // the text. One is enough, as nothing but the marker should be drawn there.
                int dark = 0;
                for (int y = int(line.top() * scale); y < int(line.bottom() * scale) && y < shot.height(); ++y)
                    for (int x = 0; x < int(line.left() * scale); ++x)
                        dark += qGray(shot.pixel(x, y)) < 128;
                EXPECT_GT(dark, 0) << "a marker shows left of \"" << block.text().toStdString() << "\"";
            }

            // An edit in an item saves the item's own indents, not the room the view gave its marker.
            QTextCursor end(v.view.document()->begin());
            // Typing at the end of the first item gives "first!", an edit inside a list paragraph
            // that already has its room for the marker.
            end.movePosition(QTextCursor::EndOfBlock);
            v.view.setTextCursor(end);
            QTest::keyClicks(&v.view, QStringLiteral("!"));
            const auto saved = platform::readRtf(
                NoteTextConverter::convertAttributedStringToRTF(NoteTextConverter::storedText(*v.view.document())));
            ASSERT_TRUE(saved);
            ASSERT_TRUE(saved->text.string().startsWith(u"first!\nsecond"));
            // Checks the edited item and the untouched one. The assertion before has proved that
            // "second" is present, so indexOf does not give -1.
            for (qsizetype i : {qsizetype(0), saved->text.string().indexOf(u"second")}) {
                const auto &back = saved->text.attributesAt(i).paragraphStyle;
                ASSERT_TRUE(back && back->textLists.size() == 1) << i;
                EXPECT_EQ(back->headIndent, headIndent) << i;
                EXPECT_EQ(back->firstLineHeadIndent, firstLineHeadIndent) << i;
            }
        }
    }
}
