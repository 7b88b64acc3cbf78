// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/graphicresizabletextview.h"
#include "editor/linkopener.h"
#include "editor/notetextconverter.h"
#include "tests/editor/editor_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextList>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

using platform::AttributedString;
using platform::TextAttributes;

namespace {

// Drives a GraphicResizableTextView through checkboxes, pasting, links, pictures and drops, and
// checks the outcome in the stored note text, the Qt document or the written RTF. Every test
// builds a View, whose constructor wires the delegate and shows the widget with the focus before
// mouse or key events are sent to it. Character indexes tie the steps together: select turns them
// into a cursor and centreOf into a point to click. The delegate counts what it is told and
// decides through allow whether an edit may go ahead. NoteTextDefaults, LinkOpener and the
// clipboard are shared by the whole process, so what is set there outlasts a View.
struct RecordingDelegate : NoteTextViewDelegate {
    bool allow = true;
    int asked = 0;
    int pastes = 0;
    // The question is counted before it is answered, so a refused change counts as well. Range and
    // text are ignored: one flag answers for the whole note.
    bool textViewShouldChangeText(GraphicResizableTextView &, int, int, const QString &) override
    {
        ++asked;
        return allow;
    }
    void iOS7_PasteFix(GraphicResizableTextView &) override { ++pastes; }
};

struct View {
    GraphicResizableTextView view;
    RecordingDelegate delegate;
    View()
    {
        view.setDelegate(&delegate);
        view.setTextContainerInset({3, 6});
        editortest::showFocused(view);
    }
    // The anchor goes to `from` and the caret to `to`; equal values give a bare caret. The cursor
    // is a copy, so it has no effect on the view until setTextCursor hands it back.
    void select(int from, int to)
    {
        QTextCursor c(view.document());
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        view.setTextCursor(c);
    }
    // The character's rectangle is in document coordinates and has to be mapped to the viewport,
    // where the mouse events are sent. Ask again after a zoom or an edit, since the point moves
    // with the layout.
    QPoint centreOf(int index) const
    {
        return view.viewportRectForDocumentRect(view.rectForCharRange(index)).center();
    }
    QString text() const { return view.document()->toPlainText(); }
};

AttributedString sized(const QString &s, double size)
{
    return AttributedString(s, TextAttributes{.font = platform::Font{.name = "Helvetica", .pointSize = size}});
}

} // namespace

// With "milk" (4 to 8) selected, the mark goes in at 4 and the word moves to 5 to 9, still
// selected.
TEST(Checkbox, InsertGoesBeforeTheSelectionKeepsItAndUndoesAlone)
{
    View v;
    v.view.setNoteText(sized(QStringLiteral("buy milk"), 18));
    v.select(4, 8);
    v.view.insertCheckbox();
    const QString off = GraphicResizableTextView::checkboxOff();
    EXPECT_EQ(v.text(), QStringLiteral("buy ") + off + QStringLiteral("milk"));
    EXPECT_EQ(v.view.textCursor().selectedText(), QStringLiteral("milk"));
    // The mark keeps the size of the text it sits in and the family note files store for it.
    const AttributedString stored = v.view.noteText();
    EXPECT_EQ(stored.attributesAt(4).font->name, GraphicResizableTextView::CheckboxFontName);
    EXPECT_EQ(stored.attributesAt(4).font->pointSize, 18);
    // Index 5 is the "m" after the mark: the mark's family must not spill over to it.
    EXPECT_EQ(stored.attributesAt(5).font->name, QStringLiteral("Helvetica"));

    // One undo takes out the mark alone and leaves the text that setNoteText put there.
    v.view.undo();
    EXPECT_EQ(v.text(), QStringLiteral("buy milk"));

    // The keyboard way in.
    QTest::keyClick(v.view.viewport(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    // The undo above left no mark, so a count of one means the shortcut inserted exactly one.
    EXPECT_EQ(v.text().count(off), 1);
}

// What is typed after a checkbox is in the text's font, whether the mark was just inserted or the
// caret is put after an existing one (at the end of a line or at its start).
TEST(Checkbox, TypingAfterTheMarkKeepsTheFontOfTheTextBeforeIt)
{
    const QString off = GraphicResizableTextView::checkboxOff();
    struct Case {
        const char *name;
        QString text;
        int caret;     // -1: insert a checkbox at the end first
        int typedAt;   // where the typed text lands
    };
    // "buy" fills 0 to 2, so a mark after it sits at 3 and typing lands at 4. In the last case the
    // mark is at 0 and typing lands at 1, with "milk" behind it.
    const Case cases[] = {
        {"just inserted", QStringLiteral("buy"), -1, 4},
        {"after an existing mark", QStringLiteral("buy") + off, 4, 4},
        {"a mark at the start of the line", off + QStringLiteral("milk"), 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        View v;
        AttributedString text = sized(c.text, 18);
        // Only the mark's single character gets the checkbox family, as in a stored note. The
        // first case has no mark yet, so indexOf gives -1 and the step is skipped.
        if (const qsizetype at = c.text.indexOf(off); at >= 0) {
            TextAttributes mark = text.attributesAt(int(at));
            mark.font->name = GraphicResizableTextView::CheckboxFontName;
            text.setAttributes(mark, platform::TextRange{at, 1});
        }
        v.view.setNoteText(text);
        // For -1 the caret goes to 3, the end of "buy", and the checkbox is inserted there.
        v.select(c.caret < 0 ? 3 : c.caret, c.caret < 0 ? 3 : c.caret);
        if (c.caret < 0)
            v.view.insertCheckbox();
        // Real key events are used so that the text takes the format the editor holds for the
        // caret. The three characters match the three indexes checked below.
        QTest::keyClicks(v.view.viewport(), QStringLiteral(" xy"));
        const AttributedString stored = v.view.noteText();
        for (int i = c.typedAt; i < c.typedAt + 3; ++i) {
            ASSERT_TRUE(stored.attributesAt(i).font);
            EXPECT_EQ(stored.attributesAt(i).font->name, QStringLiteral("Helvetica")) << "at " << i;
            EXPECT_EQ(stored.attributesAt(i).font->pointSize, 18) << "at " << i;
        }
    }
}

// A list item that starts with a checkbox (or is only one) draws its marker in the text's font,
// not the mark's emoji font, and the file written says so before each marker.
TEST(Checkbox, AListItemStartingWithAMarkHasItsMarkerInTheTextsFont)
{
    const QString off = GraphicResizableTextView::checkboxOff();
    const QString on = GraphicResizableTextView::checkboxOn();
    const QString items = off + QStringLiteral(" milk\n") + off + QStringLiteral("\n") + on + QStringLiteral(" eggs");
    AttributedString text = sized(items, 18);
    platform::ParagraphStyle bullets;
    bullets.textLists = {platform::TextList{}};
    // Every character gets the list style, newlines included, so that each paragraph carries it
    // throughout. Attributes are read, changed and written back one character at a time, which
    // keeps the size and switches the family for the marks only.
    for (qsizetype i = 0; i < items.size(); ++i) {
        TextAttributes a = text.attributesAt(int(i));
        a.setParagraphStyle(bullets);
        if (items.at(i) == off.at(0) || items.at(i) == on.at(0))
            a.font->name = GraphicResizableTextView::CheckboxFontName;
        text.setAttributes(a, platform::TextRange{i, 1});
    }
    NoteTextDefaults::shared().defaultFont = [] { return QFont(QStringLiteral("Helvetica"), 18); };
    View v;
    v.view.setNoteText(text);
    // The family the text shows in, as the editor resolves the stored name.
    QTextCursor milk(v.view.document());
    // A cursor's charFormat describes the character before it. The mark is at 0 and the space at
    // 1, so position 4 reads the "i" of "milk" and not the mark.
    milk.setPosition(4);
    const QString textFamily = milk.charFormat().font().family();
    ASSERT_FALSE(textFamily.isEmpty());
    int items_seen = 0;
    for (QTextBlock block = v.view.document()->begin(); block.isValid(); block = block.next()) {
        SCOPED_TRACE(block.text().toStdString());
        ASSERT_NE(block.textList(), nullptr);
        // Qt draws a list marker with the block's own character format, not with that of the first
        // letter. The second item holds nothing but a mark, so its block cannot take the font from
        // text of its own.
        EXPECT_EQ(block.charFormat().font().family(), textFamily);
        EXPECT_EQ(block.charFormat().font().pointSizeF(), 18);
        ++items_seen;
    }
    // Without this count, a document that had lost items would still pass the loop.
    EXPECT_EQ(items_seen, 3);
    NoteTextDefaults::shared().defaultFont = nullptr;

    // The marks keep their font in the file; each marker is written in the text's font.
    const AttributedString stored = v.view.noteText();
    EXPECT_EQ(stored.string(), items);
    EXPECT_EQ(stored.attributesAt(0).font->name, GraphicResizableTextView::CheckboxFontName);
    const QString rtf = QString::fromLatin1(NoteTextConverter::convertAttributedStringToRTF(stored));
    // Captures the number of the font table entry named exactly Helvetica: an entry such as
    // \f1\fswiss\fcharset0 Helvetica; gives 1.
    static const QRegularExpression fonts(QStringLiteral(R"(\\f(\d+)\\f[a-z]+\\fcharset\d+ Helvetica;)"));
    const QRegularExpressionMatch helvetica = fonts.match(rtf);
    ASSERT_TRUE(helvetica.hasMatch()) << rtf.toStdString();
    // The last font named before each marker.
    static const QRegularExpression markers(QStringLiteral(R"(\\f(\d+)(?:(?!\\f\d)[^{])*\{\\listtext)"));
    // The pattern allows neither another \f with a digit nor an opening brace between the captured
    // font and the marker, so it finds the nearest font: \f1\fs36 {\listtext gives 1, since \fs is
    // a size. The count is needed because the loop would pass with no match at all.
    int written = 0;
    for (auto it = markers.globalMatch(rtf); it.hasNext(); ++written)
        EXPECT_EQ(it.next().captured(1), helvetica.captured(1)) << rtf.toStdString();
    EXPECT_EQ(written, 3) << rtf.toStdString();
}

// An empty note has no neighbouring text to take a size from, so the mark must get the 15 points
// of the default font.
TEST(Checkbox, AnEmptyNoteTakesTheDefaultSizeAndARefusalChangesNothing)
{
    View v;
    NoteTextDefaults::shared().defaultFont = [] { return QFont(QStringLiteral("DejaVu Sans"), 15); };
    v.view.insertCheckbox();
    EXPECT_EQ(v.view.noteText().attributesAt(0).font->pointSize, 15);
    NoteTextDefaults::shared().defaultFont = nullptr;

    // The note already holds one mark here, so a refused insert must neither add a second nor
    // disturb the first.
    v.delegate.allow = false;
    const QString before = v.text();
    v.view.insertCheckbox();
    EXPECT_EQ(v.text(), before);
}

TEST(Checkbox, AClickTogglesTheMarkUnderThePointerOnly)
{
    View v;
    const QString off = GraphicResizableTextView::checkboxOff();
    const QString on = GraphicResizableTextView::checkboxOn();
    // Index 0 and 2 are marks and index 1 is a plain letter between them.
    v.view.setNoteText(sized(off + QStringLiteral("a") + off, 24));
    // Zoomed, so that points and document positions differ.
    v.view.setZoom(1.5);

    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, v.centreOf(2));
    EXPECT_EQ(v.text(), off + QStringLiteral("a") + on);
    // A click on the letter changes neither neighbour, so being close to a mark is not enough.
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, v.centreOf(1));
    EXPECT_EQ(v.text(), off + QStringLiteral("a") + on);
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, v.centreOf(2));
    EXPECT_EQ(v.text(), off + QStringLiteral("a") + off);
    // Two toggles were made and one undo brings back only the last, so each click is an undo step
    // of its own.
    v.view.undo();
    EXPECT_EQ(v.text(), off + QStringLiteral("a") + on);

    // Toggling asks the delegate too: when it refuses, the first mark stays off.
    v.delegate.allow = false;
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, v.centreOf(0));
    EXPECT_EQ(v.text(), off + QStringLiteral("a") + on);
}

TEST(Paste, AttributedPasteIsOneUndoStepAndTellsTheDelegate)
{
    View v;
    v.view.setNoteText(AttributedString(QStringLiteral("ab")));
    v.select(1, 1);
    auto *data = new QMimeData;
    AttributedString bold(QStringLiteral("XYZ\nW"), TextAttributes{.font = platform::Font{.bold = true}});
    // Only the note format is offered, so the paste has to read the archive and cannot fall back
    // on plain text.
    data->setData(NoteTextConverter::NoteTextMimeType, NoteTextConverter::archive(bold));
    // The clipboard takes ownership of the data, which is why it is allocated with new and not
    // deleted here.
    QGuiApplication::clipboard()->setMimeData(data);
    v.view.paste();
    // The caret was at 1, between "a" and "b", so the pasted text starts at index 1, where the
    // bold check looks.
    EXPECT_EQ(v.view.noteText().string(), QStringLiteral("aXYZ\nWb"));
    EXPECT_TRUE(v.view.noteText().attributesAt(1).font->bold);
    EXPECT_EQ(v.delegate.pastes, 1);
    v.view.undo();
    EXPECT_EQ(v.text(), QStringLiteral("ab"));
}

TEST(Paste, CopyingAPictureAndPastingItKeepsZoomAndAngle)
{
    View v;
    auto cell = CellPtr::create(QImage(40, 40, QImage::Format_RGB32));
    cell->setZoomScale(0.5f);
    cell->setAngle(90);
    TextAttributes a;
    a.attachment = std::make_shared<const PictureAttachment>(cell);
    // The picture is one replacement character in the text, so selecting 0 to 1 covers it.
    v.view.pasteText(AttributedString(QString(QChar::ObjectReplacementCharacter), a));
    v.select(0, 1);
    v.view.copy();

    // A second, empty view makes sure that zoom and angle can only come from what was copied.
    View other;
    other.view.paste();
    const auto cells = NoteTextConverter::cellPositions(*other.view.document());
    ASSERT_EQ(cells.size(), 1);
    EXPECT_FLOAT_EQ(cells[0].second->zoomScale(), 0.5f);
    EXPECT_FLOAT_EQ(cells[0].second->angle(), 90);
    // The pasted cell must belong to the view it now sits in, not to the one it was copied from.
    EXPECT_EQ(cells[0].second->textView(), &other.view);
}

TEST(Links, SafeSchemesOpenAtOnceOthersOnlyAfterTheQuestion)
{
    QList<QUrl> opened;
    bool answer = false;
    int questions = 0;
    // Both hooks are replaced so that no program is started and no dialog waits for an answer.
    LinkOpener::setOpener([&](const QUrl &url) { opened.append(url); return true; });
    LinkOpener::setQuestion([&](const QUrl &, QWidget *) { ++questions; return answer; });
    struct Case {
        const char *link;
        bool asks;
        bool opens;
    };
    // The question is answered with no in this loop, so a link that asks does not open. Text that
    // is not a link neither asks nor opens.
    const Case cases[] = {{"https://example.org/", false, true}, {"http://x/", false, true},
                          {"mailto:a@b.c", false, true},         {"file:///tmp/x", false, true},
                          {"smb://host/share", true, false},     {"javascript:alert(1)", true, false},
                          {"not a link", false, false}};
    for (const Case &c : cases) {
        opened.clear();
        questions = 0;
        LinkOpener::open(QString::fromLatin1(c.link));
        EXPECT_EQ(questions, c.asks ? 1 : 0) << c.link;
        EXPECT_EQ(!opened.isEmpty(), c.opens) << c.link;
    }
    // The smb link refused in the loop opens once the answer is yes.
    answer = true;
    EXPECT_TRUE(LinkOpener::open(QStringLiteral("smb://host/share")));

    // A click on a link in the text opens it.
    opened.clear();
    View v;
    v.view.setNoteText(AttributedString(QStringLiteral("see here"), TextAttributes{.link = QStringLiteral("https://example.org/")}));
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, v.centreOf(2));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), QUrl(QStringLiteral("https://example.org/")));
}

TEST(Pictures, AClickSelectsAPictureAndDraggingItCarriesThePictureAndItsFile)
{
    View v;
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::green);
    TextAttributes a;
    a.attachment = std::make_shared<const PictureAttachment>(CellPtr::create(image));
    AttributedString text(QStringLiteral("ab"));
    text.append(AttributedString(QString(QChar::ObjectReplacementCharacter), a));
    text.append(AttributedString(QStringLiteral("cd")));
    v.view.pasteText(text);
    std::unique_ptr<QMimeData> dragged;
    // Takes the place of starting a real drag: the data is kept and owned by the unique_ptr for
    // the checks below.
    v.view.setDragStarter([&](QMimeData *data) { dragged.reset(data); });

    const QPoint centre = v.centreOf(2);
    QTest::mouseClick(v.view.viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(v.view.textCursor().selectionStart(), 2);
    EXPECT_EQ(v.view.textCursor().selectionEnd(), 3);
    // A press and release on the spot selects the picture but must not start a drag.
    EXPECT_FALSE(dragged);

    QTest::mousePress(v.view.viewport(), Qt::LeftButton, {}, centre);
    // The event is built by hand so that it reports the left button as held. The 20 pixels are
    // beyond Qt's default drag distance of 10.
    QMouseEvent move(QEvent::MouseMove, centre + QPoint(20, 0), v.view.viewport()->mapToGlobal(centre + QPoint(20, 0)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.view.viewport(), &move);
    QTest::mouseRelease(v.view.viewport(), Qt::LeftButton, {}, centre + QPoint(20, 0));
    ASSERT_TRUE(dragged);
    EXPECT_TRUE(dragged->hasFormat(QStringLiteral("image/png")));
    ASSERT_EQ(dragged->urls().size(), 1);
    EXPECT_TRUE(QFile::exists(dragged->urls().first().toLocalFile()));

    // A destination in this process asks the drag's own data for the promised file.
    QTemporaryDir folder;
    const QStringList names = NoteTextConverter::namesOfPromisedFilesDroppedAtDestination(folder.path(), dragged.get());
    EXPECT_EQ(names, QStringList{QStringLiteral("Picture.tiff")});
    // Data that did not come from the view's drag promises no file, so the list is empty.
    QMimeData foreign;
    EXPECT_TRUE(NoteTextConverter::namesOfPromisedFilesDroppedAtDestination(folder.path(), &foreign).isEmpty());
}

TEST(Drops, WhatComesFromElsewhereIsCopiedNeverMoved)
{
    View v;
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    const QPoint at = v.view.viewport()->rect().center();
    // The source offers both actions and proposes a move. The view must change that to a copy,
    // because after a move the source would remove its original.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(v.view.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    QCoreApplication::sendEvent(v.view.viewport(), &drop);
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    EXPECT_EQ(v.text(), QStringLiteral("dropped"));
    // A source that allows only moving is refused.
    QDragEnterEvent moveOnly(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(v.view.viewport(), &moveOnly);
    EXPECT_FALSE(moveOnly.isAccepted());
}

// A huge picture is decoded off the main thread at the size it is shown: the view shows at once
// and repaints with the picture when it is ready; the copy held is the shown size, not the picture's.
TEST(Pictures, AHugePictureIsDecodedAtItsShownSizeWithoutHoldingUpTheView)
{
    View v;
    TextAttributes a;
    // The attachment holds PNG bytes rather than a ready image, so there is something to decode.
    a.attachment = std::make_shared<const platform::TextAttachment>(
        platform::FileWrapper::regularFile(editortest::pngBytes({2600, 2000}, Qt::red), QStringLiteral("huge.png")));
    v.view.setNoteText(AttributedString(QString(QChar::ObjectReplacementCharacter), a));
    const auto cells = NoteTextConverter::cellPositions(*v.view.document());
    ASSERT_EQ(cells.size(), 1);
    // Samples every fourth pixel in both directions, so 1000 hits stand for about 16,000 red
    // pixels. The limit on green keeps a white background out of the count.
    const auto redPixels = [&] {
        const QImage shot = v.view.viewport()->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); y += 4)
            for (int x = 0; x < shot.width(); x += 4)
                red += QColor(shot.pixel(x, y)).red() > 200 && QColor(shot.pixel(x, y)).green() < 60;
        return red;
    };
    // Waits at most 100 times 20 ms and stops as soon as enough red shows. qWait runs the event
    // loop, without which the repaint would not happen.
    for (int i = 0; i < 100 && redPixels() < 1000; ++i)
        QTest::qWait(20);
    EXPECT_GE(redPixels(), 1000) << "the picture never showed";
    // The view is 400 wide, so 800 leaves room for twice that and is still far below the 2600 of
    // the file.
    const QSize held = cells[0].second->imageForSize(cells[0].second->cellSize()).size();
    EXPECT_LE(held.width(), 800) << "held at the shown size";
}

// Pasted text that names no font or size takes the font typed text would take at that place, so
// the note shows and saves it in one font; what the paste names itself is kept.
TEST(Paste, TextWithoutAFontTakesTheTypingFontThere)
{
    // The typing font is Helvetica 15 in every case. Markup without a size must come out at 15, an
    // explicit 9pt stays 9, and the heading is twice the typing size, 30.
    const struct {
        const char *name;
        int at; // -1: a new paragraph at the end, -2: after a checkbox at the end
        const char *html;
        const char *word;
        double size;
        bool bold;
    } cases[] = {
        {"plain paragraph at the end", -1, "<p>Webword</p>", "Webword", 15, false},
        {"inside the text", 3, "<span>Webword</span>", "Webword", 15, false},
        {"at the start", 0, "<p>Webword</p><p>Second</p>", "Second", 15, false},
        {"bold only", -1, "<p><b>Boldword</b></p>", "Boldword", 15, true},
        {"list item", -1, "<ul><li>Listword</li></ul>", "Listword", 15, false},
        {"after a checkbox", -2, "<span>Webword</span>", "Webword", 15, false},
        {"own size kept", -1, "<p><span style=\"font-size:9pt\">Small</span></p>", "Small", 9, false},
        {"heading relative to the typing size", -1, "<h1>Title</h1>", "Title", 30, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        View v;
        v.view.setNoteText(sized(QStringLiteral("Typed"), 15));
        QTextCursor at(v.view.document());
        // Negative codes start at the end of "Typed": -1 opens a new paragraph there, -2 puts a
        // checkbox before the caret.
        if (c.at < 0) {
            at.movePosition(QTextCursor::End);
            v.view.setTextCursor(at);
            if (c.at == -1)
                v.view.pasteText(QStringLiteral("\n"));
            else
                v.view.insertCheckbox();
        } else {
            at.setPosition(c.at);
            v.view.setTextCursor(at);
        }
        QMimeData data;
        data.setHtml(QString::fromUtf8(c.html));
        // The data goes straight to the view, so these cases do not depend on the clipboard.
        v.view.insertFromMimeData(&data);
        const AttributedString saved = v.view.noteText();
        const qsizetype index = saved.string().indexOf(QString::fromUtf8(c.word));
        ASSERT_GE(index, 0) << saved.string().toStdString();
        const auto font = saved.attributesAt(index).font;
        ASSERT_TRUE(font) << "saved without a font";
        // Only the start of the name is compared, so a name with a style added to the family
        // passes as well.
        EXPECT_EQ(font->name.startsWith(u"Helvetica"), true) << font->name.toStdString();
        EXPECT_EQ(font->pointSize, c.size);
        EXPECT_EQ(font->bold, c.bold);
        // Index 0 is the "T" of "Typed", except when pasting at the start, where it is the first
        // pasted letter and must be 15 too.
        EXPECT_EQ(saved.attributesAt(0).font->pointSize, 15) << "the typed text is untouched";
    }
}
