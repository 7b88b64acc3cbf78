// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/graphicresizabletextview.h"

#include "editor/linkopener.h"
#include "editor/notetextconverter.h"
#include "platform/data/bundle.h"
#include "platform/text/textdocumentconverter.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMenu>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

using platform::AttributedString;
using platform::TextDocumentConverter;

namespace {

QString localized(const char *key, const QString &fallback)
{
    return platform::Bundle::main().localizedString(QString::fromLatin1(key), fallback);
}

/// Note files name the checkbox font by the family of the platform they came from; this build
/// shows it with the colour emoji font installed here.
void installCheckboxFontSubstitution()
{
    // The initialiser of a static local runs once, on the first view made. The substitutions
    // belong to QFont as a whole, not to a view, so later views need no run of their own.
    static const bool installed = [] {
        for (const QString &name : {QStringLiteral("Apple Color Emoji"), QStringLiteral("AppleColorEmoji")})
            QFont::insertSubstitutions(name, {QStringLiteral("Noto Color Emoji"), QStringLiteral("Emoji One Color"),
                                             QStringLiteral("Twitter Color Emoji")});
        return true;
    }();
    (void)installed;
}

} // namespace

GraphicResizableTextView::GraphicResizableTextView(QWidget *parent) : ZoomTextView(parent)
{
    installCheckboxFontSubstitution();
    // Object handlers are registered with a document's layout, so the document the view starts
    // with needs its own here; documentReplaced() does the same for later ones.
    PictureCellHandler::install(document());
    // Ctrl+Shift+I inserts a checkbox, as the application's key monitor offers it.
    auto *checkbox = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I), this);
    // This context limits the key to a view that holds the focus, itself or through a child. With
    // the default window-wide context, two such views in one window would make the key ambiguous.
    checkbox->setContext(Qt::WidgetWithChildrenShortcut);
    connect(checkbox, &QShortcut::activated, this, &GraphicResizableTextView::insertCheckbox);
    // Loading a note changes the text too; m_settingText keeps that from reaching the delegate as
    // an edit. The delegate is looked up at each signal, so it may be set or replaced after
    // construction.
    connect(this, &ZoomTextView::textChanged, this, [this] {
        if (m_delegate && !m_settingText)
            m_delegate->textDidChange(*this);
    });
}

GraphicResizableTextView::~GraphicResizableTextView() = default;

// The two singular strings are what gets inserted; the plural ones are sets of characters
// recognised as marks. With the fallbacks, a click on U+2610 gives U+2705, and the next click
// gives U+2B1C, not U+2610 again.
QString GraphicResizableTextView::checkboxOff() { return localized("CheckboxOff", QStringLiteral("\u2B1C")); }
QString GraphicResizableTextView::checkboxOn() { return localized("CheckboxOn", QStringLiteral("\u2705")); }
QString GraphicResizableTextView::checkboxOffs() { return localized("CheckboxOffs", QStringLiteral("\u2B1C\u2610")); }
QString GraphicResizableTextView::checkboxOns() { return localized("CheckboxOns", QStringLiteral("\u2705\u2611")); }

void GraphicResizableTextView::setNoteText(const AttributedString &text)
{
    m_settingText = true;
    NoteTextConverter::setEditorText(*this, text);
    m_settingText = false;
}

// Takes ownership of the document and passes it on to the converter. A null pointer leaves the
// text shown now untouched.
void GraphicResizableTextView::setNoteDocument(std::unique_ptr<QTextDocument> document)
{
    if (!document)
        return;
    m_settingText = true;
    NoteTextConverter::adoptEditorDocument(*this, std::move(document));
    m_settingText = false;
}

AttributedString GraphicResizableTextView::noteText() const { return NoteTextConverter::storedText(*document()); }

void GraphicResizableTextView::documentReplaced() { PictureCellHandler::install(document()); }

// Finds the paragraph, then the line within it, and spans the caret positions before and after the
// character. An index outside the text gives an empty rectangle, which contains no point, so
// charIndexOn() can test it without a check of its own.
QRectF GraphicResizableTextView::rectForCharRange(int index) const
{
    const QTextBlock block = document()->findBlock(index);
    if (!block.isValid() || !block.layout())
        return {};
    const int relative = index - block.position();
    const QTextLine line = block.layout()->lineForTextPosition(relative);
    if (!line.isValid())
        return {};
    const qreal x1 = line.cursorToX(relative);
    // In right-to-left text the caret after a character lies to the left of the one before it,
    // hence the minimum and the absolute difference.
    const qreal x2 = line.cursorToX(relative + 1);
    const QRectF r(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
    // Line coordinates count from the paragraph's layout; adding its position turns them into the
    // document coordinates that charIndexOn() compares with.
    return r.translated(block.layout()->position());
}

// The hit test yields a caret position, not a character: a click on the left half of character 4
// gives 4, one on its right half gives 5. Trying the position and the one before it finds 4 both
// times. The rectangle test then drops clicks in blank space, which a fuzzy hit would snap to the
// nearest text.
int GraphicResizableTextView::charIndexOn(const QPoint &viewportPoint) const
{
    const int last = document()->characterCount() - 1; // the final paragraph separator is not text
    if (last <= 0)
        return -1;
    const QPointF point = documentPointForViewportPoint(viewportPoint);
    const int position = document()->documentLayout()->hitTest(point, Qt::FuzzyHit);
    for (int candidate : {position, position - 1})
        if (candidate >= 0 && candidate < last && rectForCharRange(candidate).contains(point))
            return candidate;
    return -1;
}

void GraphicResizableTextView::pasteText(const AttributedString &text)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // Remembered before the insertion moves the cursor. The cursor's position is read afresh for
    // each of the two calls below, so the second covers whatever length the first leaves.
    const int start = cursor.selectionStart();
    TextDocumentConverter().insertAttributedString(cursor, text);
    NoteTextConverter::convertPictures(*document(), start, cursor.position(), this);
    NoteTextConverter::makeRoomForListMarkers(*document(), start, cursor.position());
    cursor.endEditBlock();
    setTextCursor(cursor);
    // Fitting alters the cells' zoom and the layout, not the text, so it stays outside the undo
    // step.
    fitPictures();
    if (m_delegate)
        m_delegate->iOS7_PasteFix(*this);
}

// Plain text takes the format at the caret, so that format is moved off the checkbox font first.
// The cursor must be fetched after that call, because textCursor() returns a copy that would still
// hold the old format.
void GraphicResizableTextView::pasteText(const QString &text)
{
    keepTypingOutOfCheckboxFont();
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    if (m_delegate)
        m_delegate->iOS7_PasteFix(*this);
}

void GraphicResizableTextView::insertCheckbox()
{
    if (isReadOnly())
        return;
    // The mark goes in front of the selection and replaces nothing, which is why the delegate is
    // asked about a length of 0. Without a delegate nothing is inserted.
    const int location = textCursor().selectionStart();
    const QString mark = checkboxOff();
    if (!m_delegate || !m_delegate->textViewShouldChangeText(*this, location, 0, mark))
        return;
    // A cursor of its own, because inserting through the view's cursor would replace the selected
    // text.
    QTextCursor cursor(document());
    cursor.setPosition(location);
    const QTextCharFormat current = cursor.charFormat();
    double size = current.fontPointSize();
    if (size <= 0) {
        // An empty note has no font of its own yet: the mark takes the default size.
        const platform::TextAttributes plain = NoteTextConverter::plainTextAttributes();
        // The default font reports -1 when its size is set in pixels, so the result is tested once
        // more before 12 is used.
        size = plain.font ? plain.font->pointSize : document()->defaultFont().pointSizeF();
        if (size <= 0)
            size = 12;
    }
    const platform::AttributesPtr original = TextDocumentConverter::originalAttributes(current);
    platform::TextAttributes attributes = original ? *original : NoteTextConverter::plainTextAttributes();
    // The format is taken from the neighbouring text, which may be a picture or a link; the mark
    // must not carry either along.
    attributes.attachment.reset();
    attributes.link.reset();
    platform::Font font = attributes.font.value_or(platform::Font{});
    font.name = CheckboxFontName;
    font.pointSize = size;
    font.bold = font.italic = false;
    attributes.font = font;
    QTextCharFormat format = current;
    format.merge(TextDocumentConverter().keptCharFormat(std::make_shared<const platform::TextAttributes>(attributes)));
    format.clearProperty(QTextFormat::ObjectType);
    cursor.insertText(mark, format);
    keepTypingOutOfCheckboxFont();
}

void GraphicResizableTextView::keepTypingOutOfCheckboxFont()
{
    QTextCursor c = textCursor();
    if (c.hasSelection())
        return;
    // Setting the format on a cursor without a selection affects only what is inserted next. The
    // cursor is a copy, so it has to be handed back to the view to take effect.
    if (const auto format = formatPastCheckboxes(c)) {
        c.setCharFormat(*format);
        ZoomTextView::setTextCursor(c);
    }
}

// Looks back within the caret's own paragraph only. For "ab" followed by two marks and the caret
// at 4, `relative` goes from 4 to 2, and the format of "b" is returned. No value means the caret
// does not follow a mark, and its own format stands.
std::optional<QTextCharFormat> GraphicResizableTextView::formatPastCheckboxes(const QTextCursor &at) const
{
    if (at.positionInBlock() == 0)
        return std::nullopt;
    // Used as a set of single UTF-16 units, so this lookup expects marks that each fit in one
    // unit.
    const QString marks = checkboxOffs() + checkboxOns();
    const QString text = at.block().text();
    int relative = at.positionInBlock();
    if (!marks.contains(text.at(relative - 1)))
        return std::nullopt;
    // The nearest character before the run of marks gives the format; at the start of a line the
    // one after the caret, else the note's plain-text attributes.
    while (relative > 0 && marks.contains(text.at(relative - 1)))
        --relative;
    QTextCharFormat format;
    QTextCursor probe(document());
    if (relative > 0) {
        probe.setPosition(at.block().position() + relative); // the format of the character before
        // For a mark at the start of the line with the caret at 1 and "ab" after it, the probe
        // stands at 2 and reads the format of "a". The size test comes first so that nothing is
        // read past the end of the line.
        format = probe.charFormat();
    } else if (at.positionInBlock() < text.size() && !marks.contains(text.at(at.positionInBlock()))) {
        probe.setPosition(at.position() + 1);
        format = probe.charFormat();
    } else {
        format = TextDocumentConverter().keptCharFormat(
            std::make_shared<const platform::TextAttributes>(NoteTextConverter::plainTextAttributes()));
    }
    // The neighbour may be a picture, whose format carries an object type that typed text must not
    // inherit.
    format.clearProperty(QTextFormat::ObjectType);
    return format;
}

std::optional<platform::Font> GraphicResizableTextView::typingFont() const
{
    QTextCursor at(document());
    // A paste replaces the selection, so its text lands where the selection starts, whichever end
    // the caret is on.
    at.setPosition(textCursor().selectionStart());
    QTextCharFormat format = formatPastCheckboxes(at).value_or(at.charFormat());
    format.clearProperty(QTextFormat::ObjectType);
    // Read back as the note would save it: the font panel changes Qt's properties, not the kept
    // attributes.
    QTextDocument probe;
    QTextCursor(&probe).insertText(QStringLiteral("x"), format);
    const AttributedString typed = TextDocumentConverter().attributedString(probe);
    std::optional<platform::Font> font = typed.isEmpty() ? std::nullopt : typed.attributesAt(0).font;
    // The checkbox font is not a font for text: having no value here keeps it from being passed to
    // the paste as the typing font.
    if (font && font->name == CheckboxFontName)
        font.reset();
    return font;
}

void GraphicResizableTextView::keyPressEvent(QKeyEvent *event)
{
    // Control characters such as the one Backspace sends are not printable and leave the format
    // alone. The format has to be set before the base class inserts the character.
    if (!event->text().isEmpty() && event->text().at(0).isPrint() && !isReadOnly())
        keepTypingOutOfCheckboxFont();
    ZoomTextView::keyPressEvent(event);
}

void GraphicResizableTextView::inputMethodEvent(QInputMethodEvent *event)
{
    // While text is still being composed the commit string is empty; only committed text enters
    // the document.
    if (!event->commitString().isEmpty() && !isReadOnly())
        keepTypingOutOfCheckboxFont();
    ZoomTextView::inputMethodEvent(event);
}

// Widens the index to the whole user-visible character, looks that up in the two sets and swaps it
// for the opposite mark. The result says whether a checkbox was hit, not whether it changed.
bool GraphicResizableTextView::toggleCheckbox(int index)
{
    const QTextBlock block = document()->findBlock(index);
    const QString text = block.text();
    const int relative = index - block.position();
    // Also refuses the paragraph separator, which has a position but is not part of the block's
    // text. It ensures too that `sequence` is not empty, which matters because contains() is true
    // for an empty string.
    if (relative < 0 || relative >= text.size())
        return false;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(relative);
    // An index inside a character goes back to its start: for one that takes units 3 and 4, index
    // 4 gives start 3 and end 5.
    const int start = finder.isAtBoundary() ? relative : int(finder.toPreviousBoundary());
    finder.setPosition(start);
    const int end = int(finder.toNextBoundary());
    const QString sequence = text.mid(start, end - start);
    QString replacement;
    if (checkboxOffs().contains(sequence))
        replacement = checkboxOn();
    else if (checkboxOns().contains(sequence))
        replacement = checkboxOff();
    else
        return false;
    const int from = block.position() + start;
    if (!m_delegate || !m_delegate->textViewShouldChangeText(*this, from, end - start, replacement))
        return true;
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    // Read from the old mark, so the new one keeps its font and size. Inserting over the selection
    // is a single undo step.
    const QTextCharFormat format = cursor.charFormat();
    cursor.insertText(replacement, format);
    return true;
}

QList<CellPtr> GraphicResizableTextView::graphicAttachmentCellArrayInSelectedRange() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return {};
    QList<CellPtr> cells = NoteTextConverter::cellsInRange(*document(), c.selectionStart(), c.selectionEnd());
    cells.removeAll(CellPtr());
    return cells;
}

void GraphicResizableTextView::graphicAttachmentCellUpdated(const CellPtr &)
{
    document()->markContentsDirty(0, document()->characterCount());
    viewport()->update();
}

double GraphicResizableTextView::pictureWidth(double width) const
{
    if (!m_fitsPictures || !hasGeometry())
        return 0;
    // The inverse of the factor in PictureCellHandler::intrinsicSize(), so a fitted picture comes
    // out as wide as the text.
    return width / PictureCellHandler::PixelsPerPoint;
}

void GraphicResizableTextView::resizeEvent(QResizeEvent *event)
{
    // The first size is the real one: pictures are fitted to it (a later width change refits them
    // as the text is laid out again).
    ZoomTextView::resizeEvent(event);
    fitPictures();
}

void GraphicResizableTextView::textWidthWillChange(double width)
{
    // The whole text is laid out again at the new width: the pictures' new sizes come with it.
    const double limit = pictureWidth(width);
    for (const auto &[position, cell] : NoteTextConverter::cellPositions(*document()))
        cell->fitToWidth(limit);
}

// Cells are only ever made smaller here, so a picture narrowed once keeps its size when the text
// gets wider. Only pictures whose whole-pixel size changed are laid out again, each being one
// character in the document.
void GraphicResizableTextView::fitPictures()
{
    if (!m_fitsPictures)
        return;
    const double width = pictureWidth();
    for (const auto &[position, cell] : NoteTextConverter::cellPositions(*document())) {
        const QSize before = cell->cellSize();
        cell->fitToWidth(width);
        if (cell->cellSize() != before)
            document()->markContentsDirty(position, 1);
    }
}

QMenu *GraphicResizableTextView::menuForEvent(const QPoint &viewportPoint)
{
    QMenu *menu = ZoomTextView::menuForEvent(viewportPoint);
    const int index = charIndexOn(viewportPoint);
    // value(0) gives a null cell for an empty list, so one test covers both no entry and an empty
    // one. Selecting the picture makes it the target of what is chosen from the menu.
    if (index >= 0 && !NoteTextConverter::cellsInRange(*document(), index, index + 1).value(0).isNull()) {
        QTextCursor c(document());
        c.setPosition(index);
        c.setPosition(index + 1, QTextCursor::KeepAnchor);
        setTextCursor(c);
    }
    QAction *checkbox = menu->addAction(localized("Insert Checkbox", QStringLiteral("Insert Checkbox")), this,
                                        &GraphicResizableTextView::insertCheckbox);
    checkbox->setToolTip(localized("Insert Checkbox Tooltip", QStringLiteral("Insert a checkbox")));
    // The label is translated, so this mark identifies the item in any language.
    checkbox->setData(CheckboxMenuMark);
    checkbox->setEnabled(!isReadOnly());
    return menu;
}

QMimeData *GraphicResizableTextView::createMimeDataFromSelection() const
{
    const QTextCursor c = textCursor();
    if (!c.hasSelection())
        return nullptr;
    return NoteTextConverter::mimeData(NoteTextConverter::editorText(*document(), c.selectionStart(), c.selectionEnd()));
}

bool GraphicResizableTextView::canInsertFromMimeData(const QMimeData *source) const
{
    return NoteTextConverter::canRead(source);
}

void GraphicResizableTextView::insertFromMimeData(const QMimeData *source)
{
    NoteTextConverter::ReadContext context;
    context.modifiers = m_modifiers ? m_modifiers() : pasteModifiers();
    context.typingFont = typingFont();
    const NoteTextConverter::ReadResult result = NoteTextConverter::readText(source, context);
    // Formatted text keeps its own attributes, while a plain string takes the format at the caret.
    // Any other result inserts nothing.
    if (const auto *text = std::get_if<AttributedString>(&result))
        pasteText(*text);
    else if (const auto *plain = std::get_if<QString>(&result))
        pasteText(*plain);
}

// A plain left click is tried as a checkbox, then as a picture, then as a link. With Shift held it
// goes straight to the base class. The link is only remembered here; mouseReleaseEvent() decides
// whether it opens.
void GraphicResizableTextView::mousePressEvent(QMouseEvent *event)
{
    m_pressedLink.clear();
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier)) {
        const QPoint point = event->position().toPoint();
        const int index = charIndexOn(point);
        if (index >= 0) {
            if (!isReadOnly() && toggleCheckbox(index)) {
                ZoomTextView::mousePressEvent(event);
                return;
            }
            if (!NoteTextConverter::cellsInRange(*document(), index, index + 1).value(0).isNull()) {
                QTextCursor c(document());
                c.setPosition(index);
                c.setPosition(index + 1, QTextCursor::KeepAnchor);
                setTextCursor(c);
                viewport()->update();
                // The base class is not called for a picture: its handling of the press would
                // place the caret and drop the selection just made.
                beginPossibleDrag(point, true);
                event->accept();
                return;
            }
            QTextCursor at(document());
            // A cursor reports the format of the character before it, hence one past the index.
            at.setPosition(index + 1);
            m_pressedLink = at.charFormat().anchorHref();
        }
    }
    ZoomTextView::mousePressEvent(event);
}

void GraphicResizableTextView::mouseReleaseEvent(QMouseEvent *event)
{
    ZoomTextView::mouseReleaseEvent(event);
    const QString link = std::exchange(m_pressedLink, QString());
    // Opening needs press and release on the same link with nothing selected, so dragging across a
    // link selects its text instead. The remembered link is emptied beforehand, so each press
    // opens it at most once.
    if (link.isEmpty() || textCursor().hasSelection())
        return;
    const int index = charIndexOn(event->position().toPoint());
    QTextCursor at(document());
    // With no character under the pointer, index is -1 and the cursor stands at 0; the test below
    // refuses that case before it compares links.
    at.setPosition(std::max(0, index + 1));
    if (index < 0 || at.charFormat().anchorHref() != link)
        return;
    if (!m_delegate || !m_delegate->textViewClickedOnLink(*this, link))
        LinkOpener::open(link, this);
}
