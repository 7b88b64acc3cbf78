// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/notetextconverter.h"
#include "platform/base/filetypes.h"

#include "editor/graphicresizabletextview.h"
#include "platform/text/rtfreader.h"
#include "platform/text/rtfwriter.h"
#include "platform/text/textdocumentconverter.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QFontMetricsF>
#include <QTextBlock>
#include <QTextList>
#include <QTextDocument>
#include <QUrl>

#include <memory>

// Converts note text between its stored form, the editor's document, and the formats of the
// clipboard and of drops. Text going into the editor has its picture attachments turned into cells
// held in character formats; text coming out has the attachments put back from those cells, paired
// by order. For other programs pictures become spaces, while the archive keeps them in a CBOR map
// beside RTF that refers to them by number. Reading foreign data picks one format by priority and
// repairs what Qt's HTML import leaves out.
Q_LOGGING_CATEGORY(lcNoteText, "skiffpane.editor.notetext")

using platform::AttachmentPtr;
using platform::AttributedString;
using platform::TextAttributes;
using platform::TextDocumentConverter;

namespace {

const QString ArchiveType = QStringLiteral("skiffpane-notetext");
const QString RtfType = QStringLiteral("text/rtf");
// The order counts: readText() tries these from first to last and reads only the first one
// offered.
const QString RtfTypes[] = {QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/richtext")};
const QString MozUrlType = QStringLiteral("text/x-moz-url");
// archive() appends an entry's index to this, and unarchive() parses the index back out, so both
// sides must use the same prefix.
const QString AttachmentNamePrefix = QStringLiteral("attachment-");

/// A document for reading HTML from outside: it loads no resources (no file or network reads).
class InertDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

/// HTML gives headings and "font-size: large" a size relative to the text's, and CSS pixel sizes
/// in pixels: note text keeps explicit point sizes, so each becomes one (relative to `base`, the
/// plain text's size, or 12 points).
void keepPastedSizes(QTextDocument &document, double base)
{
    // With base 12, a step of +1 picks Scale[3] = 1.2 and gives 14.4, stored as 14.5 points. A
    // size of 16 pixels gives 16 * 72 / 96 = 12 points whatever the base is.
    if (base <= 0)
        base = 12;
    // Qt's own scale for the HTML size steps from "x-small" (-2) to "xx-large" (+4).
    static constexpr double Scale[] = {0.7, 0.8, 1.0, 1.2, 1.5, 2.0, 2.4};
    struct Sized {
        int from, length;
        QTextCharFormat format;
    };
    QList<Sized> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            double size = 0;
            if (format.hasProperty(QTextFormat::FontPixelSize) && format.intProperty(QTextFormat::FontPixelSize) > 0)
                size = format.intProperty(QTextFormat::FontPixelSize) * 72.0 / 96.0;
            else if (!format.hasProperty(QTextFormat::FontPointSize) && format.hasProperty(QTextFormat::FontSizeAdjustment))
                size = base * Scale[std::clamp(format.intProperty(QTextFormat::FontSizeAdjustment) + 2, 0, 6)];
            // Zero means the run has an explicit point size already or names no size whatsoever;
            // fillPastedFonts() deals with the second case.
            if (size <= 0)
                continue;
            // The pixel size and the step are cleared so that the point size is the only size left
            // in the format. It is rounded to half points: 15 pixels are 11.25 points and become
            // 11.5.
            QTextCharFormat sized = format;
            sized.clearProperty(QTextFormat::FontPixelSize);
            sized.clearProperty(QTextFormat::FontSizeAdjustment);
            sized.setFontPointSize(std::round(size * 2) / 2);
            changes.append({fragment.position(), fragment.length(), sized});
        }
    }
    // Applied after the walk: a changed fragment may merge with its neighbours.
    QTextCursor cursor(&document);
    for (const Sized &change : std::as_const(changes)) {
        cursor.setPosition(change.from);
        cursor.setPosition(change.from + change.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(change.format);
    }
}

/// HTML that names no font shows in the document's default font but would be saved with none (and
/// read back in another): each run, and each paragraph's own format (its separator, its list
/// marker), takes what it does not name itself from `typing`.
void fillPastedFonts(QTextDocument &document, const platform::Font &typing)
{
    // Without a usable name and size there is nothing to fill in, and the document stays as it was
    // imported.
    if (typing.name.isEmpty() || typing.pointSize <= 0)
        return;
    // Gives the completed format, or nothing when no change is due. Formats that stand for
    // objects, such as images, are left alone. A FontSizeAdjustment does not count as a size here,
    // which is why keepPastedSizes() has to run first.
    const auto filled = [&](QTextCharFormat format) -> std::optional<QTextCharFormat> {
        if (format.objectType() != QTextFormat::NoObject)
            return std::nullopt;
        const bool named = format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontFamily);
        const bool sized = format.hasProperty(QTextFormat::FontPointSize) || format.hasProperty(QTextFormat::FontPixelSize);
        const bool weighted = format.hasProperty(QTextFormat::FontWeight);
        const bool slanted = format.hasProperty(QTextFormat::FontItalic);
        if (named && sized && weighted && slanted)
            return std::nullopt;
        if (!named)
            format.setFontFamilies({typing.name});
        if (!sized)
            format.setFontPointSize(typing.pointSize);
        // Bold and italic are added only where the run is silent about them: text that explicitly
        // asks for normal weight stays normal even when the typing font is bold.
        if (!weighted && typing.bold)
            format.setFontWeight(QFont::Bold);
        if (!slanted && typing.italic)
            format.setFontItalic(true);
        return format;
    };
    QList<std::pair<QTextCursor, QTextCharFormat>> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // This can be done during the walk, unlike the runs below: a block's own character format
        // is separate from its fragments, so the iteration is not disturbed.
        if (const auto format = filled(block.charFormat()))
            QTextCursor(block).setBlockCharFormat(*format);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (const auto format = filled(fragment.charFormat())) {
                QTextCursor range(&document);
                range.setPosition(fragment.position());
                range.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                changes.append({range, *format});
            }
        }
    }
    // Applied after the walk: a changed fragment may merge with its neighbours.
    for (auto &[range, format] : changes)
        range.setCharFormat(format);
}

/// Qt reads no start numbers of HTML lists: they come from the <ol> and <ul> tags, which open in
/// the order of the lists' first items. When the tags and the lists do not pair up (a list with no
/// items, a tag inside a comment) every list starts at 1.
void keepPastedListStarts(QTextDocument &document, const QString &html)
{
    static const QRegularExpression listTag(QStringLiteral(R"(<\s*(ol|ul)\b([^>]*)>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    // At most six digits are taken, so toInt() cannot overflow. A longer number or a negative one
    // does not match, and that list starts at 1.
    static const QRegularExpression startAttribute(QStringLiteral(R"(\bstart\s*=\s*["']?\s*(\d{1,6})\b)"),
                                                   QRegularExpression::CaseInsensitiveOption);
    // One entry for each opening tag, bulleted lists included, because the tags are paired with
    // the lists by position. For a <ul> followed by <ol start="5"> this becomes {1, 5}.
    QList<int> starts;
    bool numbered = false;
    for (auto it = listTag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch tag = it.next();
        int start = 1;
        if (tag.captured(1).compare(u"ol", Qt::CaseInsensitive) == 0)
            if (const auto m = startAttribute.match(tag.capturedView(2)); m.hasMatch())
                start = m.captured(1).toInt();
        numbered = numbered || start != 1;
        starts.append(start);
    }
    // If each start is 1 there is nothing Qt has lost, and the lists need no walk.
    if (!numbered)
        return;
    // Collects each list once, at its first item. A nested list interrupts its parent, so the
    // parent comes up again later and must not be counted twice.
    QList<QTextList *> lists;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (QTextList *list = block.textList(); list && !lists.contains(list))
            lists.append(list);
    // With unequal counts a start number could land on the wrong list, so none is applied.
    if (lists.size() != starts.size())
        return;
    for (qsizetype i = 0; i < lists.size(); ++i) {
        QTextListFormat format = lists[i]->format();
        format.setProperty(TextDocumentConverter::ListStartProperty, starts[i]);
        lists[i]->setFormat(format);
    }
}

// Null for an empty attachment pointer as well as for an attachment of another type; callers use
// it as both the test and the cast.
const PictureAttachment *pictureAttachment(const AttachmentPtr &attachment)
{
    return dynamic_cast<const PictureAttachment *>(attachment.get());
}

/// Calls `visit(position, format)` for each attachment character between `from` and `to`.
template<typename Visit>
void forEachObjectCharacter(const QTextDocument &document, int from, int to, Visit visit)
{
    // The range is half open: `to` itself is not visited. findBlock() gives the block that
    // contains `from`, so fragments lying before the range are skipped further down.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Every character that stands for an object has a format of an object type: the
            // text of the others (nearly all of a long note) is not looked at.
            if (fragment.charFormat().objectType() == QTextFormat::NoObject)
                continue;
            const int start = fragment.position();
            if (start >= to || start + fragment.length() <= from)
                continue;
            const QString text = fragment.text();
            if (!text.contains(QChar::ObjectReplacementCharacter))
                continue;
            // Neighbouring objects with equal formats share one fragment, so its characters are
            // looked at one by one and the range is tested again for each position.
            for (int i = 0; i < text.size(); ++i) {
                const int position = start + i;
                if (text.at(i) == QChar::ObjectReplacementCharacter && position >= from && position < to)
                    visit(position, fragment.charFormat());
            }
        }
    }
}

/// Replaces, in order, the attachments of the object characters of `text` that stand for cells.
AttributedString withCellAttachments(AttributedString text, const QList<CellPtr> &cells,
                                     const std::function<AttachmentPtr(const CellPtr &)> &attachmentFor)
{
    // Cells and object characters are matched purely by order. A null cell uses up its character
    // without changing it; leaving such an entry out of the list would shift the later pictures
    // onto the wrong characters. Spare cells at the end are ignored.
    const QString &s = text.string();
    qsizetype next = 0;
    for (const CellPtr &cell : cells) {
        const qsizetype index = s.indexOf(QChar::ObjectReplacementCharacter, next);
        if (index < 0)
            break;
        next = index + 1;
        if (!cell)
            continue;
        const AttachmentPtr attachment = attachmentFor(cell);
        text.modifyAttributes({index, 1}, [&](TextAttributes &a) { a.attachment = attachment; });
    }
    return text;
}

/// `text` with every picture replaced by one space.
AttributedString withPicturesAsSpaces(AttributedString text)
{
    // Picture and space are both one character long, so the positions gathered here stay valid
    // through the replacements. The attachment is taken off too, so that the space does not go on
    // carrying the picture. Attachments that are not PictureAttachment stay in the text.
    const auto attachments = text.attachments();
    for (auto it = attachments.rbegin(); it != attachments.rend(); ++it) {
        if (!pictureAttachment(it->second))
            continue;
        text.replaceCharacters({it->first, 1}, QStringLiteral(" "));
        text.removeAttribute(platform::AttributeKey::Attachment, {it->first, 1});
    }
    return text;
}

// Keeps "absent" apart from "bad": a missing optional value gives an empty array, while a wrong
// type, a missing required value or more than MaxItemBytes gives nothing, which unarchive() treats
// as failure.
std::optional<QByteArray> cappedBytes(const QCborValue &value, bool required)
{
    if (value.isUndefined() && !required)
        return QByteArray();
    if (!value.isByteArray())
        return std::nullopt;
    QByteArray bytes = value.toByteArray();
    if (bytes.size() > NoteTextConverter::MaxItemBytes)
        return std::nullopt;
    return bytes;
}

/// Qt draws a list item's marker in its block's format, which the text brings in from the first
/// character or the separator before it: a checkbox starting the item would make the marker an
/// emoji-sized one. The marker takes the font of the item's text instead, or the typing font.
void fitListMarkersToText(QTextDocument &document)
{
    std::optional<QTextCharFormat> typing;
    QList<std::pair<QTextBlock, QTextCharFormat>> changes;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.textList())
            continue;
        std::optional<QTextCharFormat> text;
        for (auto it = block.begin(); !it.atEnd() && !text; ++it) {
            const QTextFragment fragment = it.fragment();
            // Converted to UCS-4 so that a character outside the basic plane, such as an emoji, is
            // tested as one code point and not as two surrogates.
            const QList<uint> codePoints = fragment.text().toUcs4();
            if (std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return platform::TextList::beginsItemText(char32_t(c)); }))
                text = fragment.charFormat();
        }
        if (!text) {
            // An item without text of its own, for example an empty one, falls back to the plain
            // text format. It is worked out at most once per call, and only if such an item turns
            // up.
            if (!typing)
                typing = TextDocumentConverter().keptCharFormat(
                    std::make_shared<const platform::TextAttributes>(NoteTextConverter::plainTextAttributes()));
            text = typing;
        }
        const QTextCharFormat current = block.charFormat();
        // Only the fonts are compared, so a marker that already has the right one keeps its block
        // format untouched, colour and other properties included.
        if (current.font() == text->font())
            continue;
        QTextCharFormat fitted = *text;
        // The block's format is also its separator's: it keeps the separator's own text.
        if (current.hasProperty(TextDocumentConverter::OriginalSeparatorProperty))
            fitted.setProperty(TextDocumentConverter::OriginalSeparatorProperty,
                               current.property(TextDocumentConverter::OriginalSeparatorProperty));
        else
            fitted.clearProperty(TextDocumentConverter::OriginalSeparatorProperty);
        changes.append({block, fitted});
    }
    for (const auto &[block, format] : std::as_const(changes))
        QTextCursor(block).setBlockCharFormat(format);
}

/// The list markers as the editor shows them: in their text's font, and inside the view.
void fitListMarkers(QTextDocument &document)
{
    // The fonts have to be settled first, since makeRoomForListMarkers() measures the marker in
    // the block's character format.
    fitListMarkersToText(document);
    NoteTextConverter::makeRoomForListMarkers(document, 0, document.characterCount());
}

} // namespace

// One object for the whole program, made on first use. Its members are functions that may be
// unset, so the code here tests them before calling.
NoteTextDefaults &NoteTextDefaults::shared()
{
    static NoteTextDefaults defaults;
    return defaults;
}

// ---------------------------------------------------------------------------------------------
// Editor form

void NoteTextConverter::setEditorText(GraphicResizableTextView &view, const AttributedString &text)
{
    QTextDocument &document = *view.document();
    // Nothing is laid out while the text goes in and its pictures become cells; the view then lays
    // a long text out in steps, starting with what shows.
    view.beginReplacingText();
    // With undo off, loading the note cannot be undone by the user; Qt also empties the undo
    // stack, so no step from the replaced text survives. The former setting comes back once all
    // changes are in.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    TextDocumentConverter::Options options;
    // Pictures stay as encoded bytes in the document's resources, which lets convertPictures()
    // read just their size instead of decoding them while the note loads.
    options.decodePictures = false;
    TextDocumentConverter(options).setDocumentText(document, text);
    fitListMarkers(document);
    convertPictures(document, 0, document.characterCount(), &view);
    // Comes after convertPictures(), which makes the cells, and before endReplacingText(), so the
    // first layout already sees the fitted sizes.
    for (const auto &[position, cell] : cellPositions(document))
        cell->fitToWidth(view.pictureWidth());
    document.setUndoRedoEnabled(undo);
    document.setModified(false);
    view.endReplacingText();
    view.documentReplaced();
}

// The half of setEditorText() that needs no view, so it can run on a worker. The cells get no
// view, and neither picture widths nor list markers are fitted; adoptEditorDocument() does that
// later. The caller owns the result.
std::unique_ptr<QTextDocument> NoteTextConverter::editorDocument(const AttributedString &text, QThread *thread)
{
    auto document = std::make_unique<QTextDocument>();
    // Not laid out here: the view lays it out at its own width (see ZoomTextView::beginReplacingText).
    document->setPageSize(QSizeF(0, 0));
    document->setDocumentMargin(0);
    document->setUndoRedoEnabled(false);
    TextDocumentConverter::Options options;
    options.decodePictures = false;
    TextDocumentConverter(options).setDocumentText(*document, text);
    convertPictures(*document, 0, document->characterCount(), nullptr);
    document->setModified(false);
    // Must stay the last step: a QObject can be pushed only from the thread it lives in, and after
    // the move the document belongs to the target thread.
    if (thread)
        document->moveToThread(thread);
    return document;
}

// Finishes a document made by editorDocument(): it gets the view, the marker fitting and the
// picture widths it lacked. The view becomes its QObject parent and so its owner. The caret
// position is characterCount() - 1 because the count includes the final paragraph separator: "abc"
// counts 4, and the caret goes to 3. The document must already live in the view's thread.
void NoteTextConverter::adoptEditorDocument(GraphicResizableTextView &view, std::unique_ptr<QTextDocument> document)
{
    QTextDocument *adopted = document.release();
    adopted->setParent(&view);
    adopted->setPageSize(QSizeF(0, 0));
    fitListMarkers(*adopted);
    for (const auto &[position, cell] : cellPositions(*adopted)) {
        cell->setTextView(&view);
        cell->fitToWidth(view.pictureWidth());
    }
    // The caret where setEditorText leaves it: after the text that went in.
    view.setDocument(adopted, adopted->characterCount() - 1);
    // Turned on only now, so that fitting markers and pictures leaves no undo steps behind.
    adopted->setUndoRedoEnabled(true);
    adopted->setModified(false);
    view.endReplacingText();
    view.documentReplaced();
}

void NoteTextConverter::makeRoomForListMarkers(QTextDocument &document, int from, int to)
{
    QList<std::pair<QTextBlock, int>> changes;
    // The fallback also keeps the division below from dividing by zero.
    const double step = document.indentWidth() > 0 ? document.indentWidth() : 40;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const QTextList *list = block.textList();
        if (!list)
            continue;
        const QTextBlockFormat format = block.blockFormat();
        const QFontMetricsF metrics(block.charFormat().font());
        // Bullets are drawn as shapes no wider than the bullet character; numbers as their text.
        const QString marker = list->itemText(block);
        const double markerWidth = marker.isEmpty() ? metrics.horizontalAdvance(QChar(0x2022))
                                                    : metrics.horizontalAdvance(marker);
        // Qt leaves a space between the marker and the text.
        const double needed = markerWidth + metrics.horizontalAdvance(u' ');
        // The marker stands on the side where the line begins, so for right-to-left text the right
        // margin counts as its room.
        const bool rightToLeft = block.textDirection() == Qt::RightToLeft;
        const double room = (rightToLeft ? format.rightMargin() : format.leftMargin()) + format.textIndent()
            + format.indent() * step;
        if (room >= needed)
            continue;
        // Whole indent steps are added until the marker fits. With a step of 40, indent 1 and no
        // margins the room is 40; a marker needing 55 lacks 15, ceil(15 / 40) = 1, and the indent
        // becomes 2. The indent is only raised here, so deleting items does not pull a list back.
        changes.append({block, format.indent() + int(std::ceil((needed - room) / step))});
    }
    for (const auto &[block, indent] : std::as_const(changes)) {
        QTextBlockFormat format = block.blockFormat();
        format.setIndent(indent);
        QTextCursor(block).setBlockFormat(format);
    }
}

// Gives the pictures between `from` and `to` a cell in their character format, the form the editor
// works with. `view` may be null when the document is prepared without one. An image whose size or
// data cannot be read keeps its former format.
void NoteTextConverter::convertPictures(QTextDocument &document, int from, int to, GraphicResizableTextView *view)
{
    // Gathered before any change, because setCharFormat() splits and merges the fragments being
    // walked. Characters that already hold a picture cell are passed over, so converting the same
    // range twice does not replace their cells.
    QList<std::pair<int, QTextCharFormat>> pictures;
    forEachObjectCharacter(document, from, to, [&](int position, const QTextCharFormat &format) {
        if (format.objectType() != KTGraphicAttachmentCell::PictureObjectType)
            pictures.append({position, format});
    });
    if (pictures.isEmpty())
        return;
    QTextCursor cursor(&document);
    for (const auto &[position, format] : pictures) {
        const AttachmentPtr attachment = TextDocumentConverter::attachment(format);
        CellPtr cell;
        if (const PictureAttachment *carried = pictureAttachment(attachment)) {
            // A clone, because the same attachment may be inserted more than once; sharing the
            // cell would tie the zoom and angle of the copies together.
            cell = carried->cell()->clone();
        } else if (format.isImageFormat()) {
            const QVariant resource
                = document.resource(QTextDocument::ImageResource, QUrl(format.toImageFormat().name()));
            if (resource.typeId() == QMetaType::QByteArray) {
                // Decoded when first drawn.
                QByteArray bytes = resource.toByteArray();
                QBuffer buffer(&bytes);
                // QImageReader can usually tell the size from the header, so a large picture costs
                // little here. An invalid size means the bytes are no readable image.
                const QSize size = QImageReader(&buffer).size();
                if (!size.isValid())
                    continue;
                cell = CellPtr::create(bytes, size);
            } else {
                const QImage image = resource.value<QImage>();
                if (image.isNull())
                    continue;
                cell = CellPtr::create(image);
            }
            // The cell remembers the attachment it was made from. Pictures that came with a cell
            // of their own take the branch above and do not pass through here.
            cell->setStoredAttachment(attachment);
        } else {
            continue;
        }
        cell->setTextView(view);
        QTextCharFormat f = format;
        // The custom object type makes Qt ask a registered handler for the picture's size and
        // drawing instead of using its built-in image handling. The cell travels in the format as
        // a property, which is where cellOf() finds it again.
        f.setObjectType(KTGraphicAttachmentCell::PictureObjectType);
        f.setProperty(KTGraphicAttachmentCell::CellProperty, QVariant::fromValue(cell));
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        cursor.setCharFormat(f);
    }
    PictureCellHandler::install(&document);
}

// Has one entry per object character, null where the character carries no cell.
// withCellAttachments() relies on those null entries to keep its count in step.
QList<CellPtr> NoteTextConverter::cellsInRange(const QTextDocument &document, int from, int to)
{
    QList<CellPtr> cells;
    forEachObjectCharacter(document, from, to,
                           [&](int, const QTextCharFormat &format) { cells.append(KTGraphicAttachmentCell::cellOf(format)); });
    return cells;
}

// Unlike cellsInRange(), leaves out objects without a cell, so callers may use each pointer
// unchecked.
QList<std::pair<int, CellPtr>> NoteTextConverter::cellPositions(const QTextDocument &document)
{
    QList<std::pair<int, CellPtr>> cells;
    forEachObjectCharacter(document, 0, document.characterCount(), [&](int position, const QTextCharFormat &format) {
        if (CellPtr cell = KTGraphicAttachmentCell::cellOf(format))
            cells.append({position, std::move(cell)});
    });
    return cells;
}

// The converter rebuilds the text from the document, then each cell supplies the attachment to be
// saved. Both passes cover the whole document, which is what makes matching them by order valid.
AttributedString NoteTextConverter::storedText(const QTextDocument &document)
{
    const AttributedString text = TextDocumentConverter().attributedString(document);
    return withCellAttachments(text, cellsInRange(document, 0, document.characterCount()),
                               [](const CellPtr &cell) { return cell->attachmentForStorage(); });
}

// The form for copying: pictures carry a clone of their cell, so resizing or turning the original
// afterwards does not alter what was copied.
AttributedString NoteTextConverter::editorText(const QTextDocument &document, int from, int to)
{
    const AttributedString text = TextDocumentConverter().attributedString(document, from, to);
    return withCellAttachments(text, cellsInRange(document, from, to), [](const CellPtr &cell) -> AttachmentPtr {
        return std::make_shared<const PictureAttachment>(cell->clone());
    });
}

// ---------------------------------------------------------------------------------------------
// Forms for other programs

QString NoteTextConverter::convertAttributedStringToString(const AttributedString &text)
{
    return withPicturesAsSpaces(text).string();
}

QByteArray NoteTextConverter::convertAttributedStringToRTF(const AttributedString &text)
{
    return platform::writeRtf(withPicturesAsSpaces(text));
}

QString NoteTextConverter::convertAttributedStringToHTML(const AttributedString &text)
{
    const auto document = TextDocumentConverter().createTextDocument(withPicturesAsSpaces(text));
    return document->toHtml();
}

// ---------------------------------------------------------------------------------------------
// The note archive

QByteArray NoteTextConverter::archive(const AttributedString &text)
{
    QCborArray attachments;
    platform::RtfWriteOptions options;
    // The RTF writer calls this for an attachment and puts the returned name into the text. The
    // entry is appended first, so the name carries its index: the first is attachment-0, the third
    // attachment-2.
    options.attachmentFileName = [&](const platform::TextAttachment &attachment, qsizetype) -> QString {
        QCborMap entry;
        if (const auto *picture = dynamic_cast<const PictureAttachment *>(&attachment)) {
            const KTGraphicAttachmentCell &cell = *picture->cell();
            entry[QStringLiteral("kind")] = QStringLiteral("picture");
            entry[QStringLiteral("image")] = cell.pngData();
            // Written as doubles on purpose: unarchive() checks with isDouble() and rejects a
            // picture whose zoom or angle was stored as an integer.
            entry[QStringLiteral("zoomScale")] = double(cell.zoomScale());
            entry[QStringLiteral("angle")] = double(cell.angle());
            if (!cell.originalData().isEmpty())
                entry[QStringLiteral("originalData")] = cell.originalData();
            if (!cell.originalFilename().isEmpty())
                entry[QStringLiteral("originalFilename")] = cell.originalFilename();
        } else if (attachment.fileWrapper().isRegularFile()) {
            entry[QStringLiteral("kind")] = QStringLiteral("file");
            entry[QStringLiteral("data")] = attachment.fileWrapper().regularFileContents();
            entry[QStringLiteral("filename")] = attachment.fileWrapper().preferredFilename();
        } else {
            // No entry is appended for an attachment that is neither a picture nor a regular file,
            // so the numbers of the others still match their places in the list.
            return {};
        }
        attachments.append(entry);
        return AttachmentNamePrefix + QString::number(attachments.size() - 1);
    };
    QCborMap root;
    root[QStringLiteral("type")] = ArchiveType;
    root[QStringLiteral("version")] = ArchiveVersion;
    // Has to come before the attachments are stored in the map: writing the RTF is what fills that
    // array, through the callback above.
    root[QStringLiteral("rtf")] = platform::writeRtf(text, {}, options);
    root[QStringLiteral("attachments")] = attachments;
    return root.toCborValue().toCbor();
}

// The reverse of archive(). The limits and types are checked before the values are used, and the
// first mismatch gives up the archive as a whole with a warning in the log, so a caller gets
// complete text or nothing.
std::optional<AttributedString> NoteTextConverter::unarchive(const QByteArray &data)
{
    const auto fail = [](const char *why) -> std::optional<AttributedString> {
        qCWarning(lcNoteText) << "** note text on the clipboard is not readable:" << why;
        return std::nullopt;
    };
    if (data.size() > MaxArchiveBytes)
        return fail("too large");
    QCborParserError error;
    const QCborValue value = QCborValue::fromCbor(data, &error);
    if (error.error != QCborError::NoError || !value.isMap())
        return fail("not an archive");
    const QCborMap root = value.toMap();
    if (root.value(QStringLiteral("type")).toString() != ArchiveType)
        return fail("wrong type");
    // The version must be equal, not merely low enough; a change of the format therefore needs a
    // new ArchiveVersion, and older archives are then refused.
    if (!root.value(QStringLiteral("version")).isInteger()
        || root.value(QStringLiteral("version")).toInteger() != ArchiveVersion)
        return fail("unknown version");
    const std::optional<QByteArray> rtf = cappedBytes(root.value(QStringLiteral("rtf")), true);
    if (!rtf)
        return fail("bad text");
    const QCborValue list = root.value(QStringLiteral("attachments"));
    if (!list.isArray() || list.toArray().size() > MaxAttachments)
        return fail("bad attachment list");

    // Decode every entry before the text: an entry that does not read fails the whole archive.
    std::vector<AttachmentPtr> attachments;
    for (const QCborValue &item : list.toArray()) {
        if (!item.isMap())
            return fail("bad attachment");
        const QCborMap entry = item.toMap();
        const QString kind = entry.value(QStringLiteral("kind")).toString();
        if (kind == u"picture") {
            // The image itself is required, while the original data and its name are optional,
            // matching archive(), which leaves them out when they are empty.
            const auto image = cappedBytes(entry.value(QStringLiteral("image")), true);
            const auto original = cappedBytes(entry.value(QStringLiteral("originalData")), false);
            const QCborValue zoom = entry.value(QStringLiteral("zoomScale"));
            const QCborValue angle = entry.value(QStringLiteral("angle"));
            const QCborValue name = entry.value(QStringLiteral("originalFilename"));
            if (!image || !original || !zoom.isDouble() || !angle.isDouble() || !(name.isUndefined() || name.isString())
                || name.toString().size() > 1024)
                return fail("bad picture");
            QBuffer buffer;
            buffer.setData(*image);
            QImageReader reader(&buffer, "png");
            const QImage picture = reader.read();
            if (picture.isNull())
                return fail("bad picture image");
            auto cell = CellPtr::create(picture);
            cell->setZoomScale(float(zoom.toDouble()));
            cell->setAngle(float(angle.toDouble()));
            if (!original->isEmpty() || !name.toString().isEmpty())
                cell->setOriginal(*original, name.toString());
            attachments.push_back(std::make_shared<const PictureAttachment>(cell));
        } else if (kind == u"file") {
            const auto bytes = cappedBytes(entry.value(QStringLiteral("data")), true);
            const QCborValue name = entry.value(QStringLiteral("filename"));
            if (!bytes || !name.isString() || name.toString().size() > 1024)
                return fail("bad file");
            // Only the last component of the stored name is kept, so "a/b.txt" becomes "b.txt" and
            // no folder part reaches the file wrapper.
            attachments.push_back(std::make_shared<const platform::TextAttachment>(
                platform::FileWrapper::regularFile(*bytes, QFileInfo(name.toString()).fileName())));
        } else {
            return fail("unknown attachment kind");
        }
    }

    platform::RtfReadOptions options;
    // The resolver cannot hand over a picture cell, only a file. It therefore answers with an
    // empty file whose name still holds the index, and the loop after reading swaps in the real
    // attachment. With three entries "attachment-2" is accepted; "attachment-3" and "attachment-x"
    // are not.
    options.attachmentResolver = [&](const QString &name) -> std::optional<platform::FileWrapper> {
        if (!name.startsWith(AttachmentNamePrefix))
            return std::nullopt;
        bool ok = false;
        const qsizetype index = name.mid(AttachmentNamePrefix.size()).toLongLong(&ok);
        if (!ok || index < 0 || index >= qsizetype(attachments.size()))
            return std::nullopt;
        return platform::FileWrapper::regularFile({}, name);
    };
    QString readError;
    std::optional<platform::RichTextDocument> read = platform::readRtf(*rtf, options, &readError);
    if (!read)
        return fail("bad text");
    AttributedString text = std::move(read->text);
    for (const auto &[index, attachment] : text.attachments()) {
        const QString name = attachment->fileWrapper().preferredFilename();
        bool ok = false;
        const qsizetype n = name.startsWith(AttachmentNamePrefix)
            ? name.mid(AttachmentNamePrefix.size()).toLongLong(&ok)
            : -1;
        // An attachment whose name leads to no entry is replaced by a null one, so the result
        // holds only attachments from the decoded list.
        const AttachmentPtr replacement
            = ok && n >= 0 && n < qsizetype(attachments.size()) ? attachments.at(size_t(n)) : AttachmentPtr();
        text.modifyAttributes({index, 1}, [&](TextAttributes &a) { a.attachment = replacement; });
    }
    return text;
}

// ---------------------------------------------------------------------------------------------
// Clipboard

NoteTextMimeData *NoteTextConverter::mimeData(const AttributedString &text)
{
    auto *data = new NoteTextMimeData;
    data->setData(NoteTextMimeType, archive(text));
    data->setData(RtfType, convertAttributedStringToRTF(text));
    data->setHtml(convertAttributedStringToHTML(text));
    data->setText(convertAttributedStringToString(text));
    // Only a text that is one picture offers the picture itself.
    if (text.length() == 1) {
        if (const PictureAttachment *picture = pictureAttachment(text.attributesAt(0).attachment)) {
            const CellPtr &cell = picture->cell();
            data->setData(QStringLiteral("image/png"), cell->pngData());
            data->setData(QStringLiteral("image/tiff"), cell->tiffData());
            // Kept as live cells for a drop inside this program, where
            // namesOfPromisedFilesDroppedAtDestination() writes them out when asked.
            data->promisedCells = {cell};
            // Other programs take a file: the picture written into this run's private folder.
            if (const auto name = cell->writeToFileAt(privateFolder()))
                data->setUrls({QUrl::fromLocalFile(privateFolder() + u'/' + *name)});
        }
    }
    return data;
}

// Looks only at the names of the formats, not at the data. A true answer thus does not promise
// that readText() will produce text: an archive may still turn out unreadable.
bool NoteTextConverter::canRead(const QMimeData *data)
{
    if (!data)
        return false;
    // The formats are read once: on the clipboard, each has...() asks the X server again for the
    // selection's owner, and an image test lists the image plugins again (a menu asks this).
    static const QStringList readable = [] {
        QStringList types{QStringLiteral("text/plain"), QStringLiteral("text/html"), QStringLiteral("text/uri-list"),
                          QStringLiteral("application/x-qt-image"), NoteTextMimeType, MozUrlType};
        for (const QString &type : RtfTypes)
            types << type;
        return types;
    }();
    const QStringList formats = data->formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString &type) { return readable.contains(type) || type.startsWith(u"image/"); });
}

TextAttributes NoteTextConverter::plainTextAttributes()
{
    TextAttributes a;
    const NoteTextDefaults &defaults = NoteTextDefaults::shared();
    if (defaults.defaultFont) {
        if (const auto font = defaults.defaultFont()) {
            platform::Font f;
            f.name = font->family();
            // QFont reports -1 here when its size was set in pixels; 12 points stand in for it.
            f.pointSize = font->pointSizeF() > 0 ? font->pointSizeF() : 12;
            f.bold = font->bold();
            f.italic = font->italic();
            a.font = f;
        }
    }
    if (defaults.defaultTextColor) {
        if (const auto color = defaults.defaultTextColor())
            a.foregroundColor = platform::Color::fromQColor(*color);
    }
    return a;
}

// Tries the formats in a fixed order and takes the first that is offered. An archive, picture or
// RTF that is offered but cannot be read ends in an empty result rather than in the next format.
// HTML above the size limit is different: it is passed over in favour of the plain text.
NoteTextConverter::ReadResult NoteTextConverter::readText(const QMimeData *data, const ReadContext &context)
{
    if (!data)
        return {};
    // Shift or Alt asks for the bare text. It is returned as a plain string without attributes,
    // unlike the forced plain text below, which gets the default font and colour.
    if ((context.modifiers & (Qt::ShiftModifier | Qt::AltModifier)) && data->hasText())
        return data->text();
    const TextAttributes plain = plainTextAttributes();
    const NoteTextDefaults &defaults = NoteTextDefaults::shared();
    if (defaults.forcePlainText && defaults.forcePlainText())
        return AttributedString(data->text(), plain);

    // Comes before the other formats because mimeData() offers RTF, HTML and text beside the
    // archive, and in those the pictures are only spaces.
    if (data->hasFormat(NoteTextMimeType)) {
        if (auto text = unarchive(data->data(NoteTextMimeType)))
            return *text;
        return {};
    }

    // Pictures. A word processor that offers RTF beside a rendering of the selection means the text.
    const bool hasRtf = std::any_of(std::begin(RtfTypes), std::end(RtfTypes),
                                    [&](const QString &type) { return data->hasFormat(type); });
    if (!hasRtf) {
        // TIFF is preferred, then PNG, then whichever other image type the source lists first. If
        // the type stays empty, the data may still hold an image that only Qt's own conversion can
        // deliver.
        QString imageType;
        for (const QString &type : {QStringLiteral("image/tiff"), QStringLiteral("image/png")})
            if (data->hasFormat(type) && imageType.isEmpty())
                imageType = type;
        for (const QString &type : data->formats())
            if (imageType.isEmpty() && type.startsWith(u"image/"))
                imageType = type;
        if (!imageType.isEmpty() || data->hasImage()) {
            if (!context.isDrop)
                qCDebug(lcNoteText) << "sender is nil";
            QString originalPath;
            if (context.isDrop) {
                // Only a drag that started in this program yields names here. The first file
                // written then becomes the path the new picture is told it came from.
                const QStringList names = namesOfPromisedFilesDroppedAtDestination(privateFolder(), data);
                if (!names.isEmpty())
                    originalPath = privateFolder() + u'/' + names.first();
            }
            const QByteArray bytes = imageType.isEmpty() ? QByteArray() : data->data(imageType);
            QImage image = bytes.size() <= MaxItemBytes ? QImage::fromData(bytes) : QImage();
            if (image.isNull() && data->hasImage())
                image = qvariant_cast<QImage>(data->imageData());
            if (image.isNull())
                return {};
            return attributedStringFromImage(image, originalPath);
        }
    }

    if (data->hasFormat(MozUrlType)) {
        const QByteArray raw = data->data(MozUrlType);
        // The data is UTF-16, two bytes per unit, hence the halved size. Lines come in pairs,
        // address then title, so four lines give two links; an unpaired last line is ignored.
        const QString list = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
        const QStringList lines = list.split(u'\n');
        AttributedString text;
        for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
            const QString urlString = lines.at(i).trimmed();
            const QUrl url(urlString, QUrl::StrictMode);
            if (!url.isValid() || url.isRelative())
                continue;
            const QString title = lines.at(i + 1).trimmed();
            TextAttributes a = plain;
            a.link = url.toString();
            text.append(title.isEmpty() ? urlString : title, a);
        }
        return text;
    }

    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        // One local file is enough to treat the whole list as files: its web addresses and
        // non-pictures are then skipped. A list without local files falls through to the richer
        // text formats below.
        const bool anyLocal = std::any_of(urls.begin(), urls.end(), [](const QUrl &u) { return u.isLocalFile(); });
        if (anyLocal) {
            AttributedString text;
            for (const QUrl &url : urls) {
                const QString path = url.toLocalFile();
                if (!url.isLocalFile() || !fileIsPicture(path))
                    continue;
                // The size is checked before the file is opened, so an oversized one is not read
                // into memory. A skipped file does not stop the others.
                QFile file(path);
                if (file.size() > MaxDroppedFileBytes || !file.open(QIODevice::ReadOnly)) {
                    qCWarning(lcNoteText) << "** picture not inserted (too large or unreadable):" << path;
                    continue;
                }
                TextAttributes a;
                // Inserted as an ordinary file attachment with the original bytes; it gets its
                // cell later, when convertPictures() runs over the editor's document.
                a.attachment = std::make_shared<const platform::TextAttachment>(
                    platform::FileWrapper::regularFile(file.readAll(), QFileInfo(path).fileName()));
                text.append(QString(QChar::ObjectReplacementCharacter), a);
            }
            return text;
        }
    }

    for (const QString &type : RtfTypes) {
        if (!data->hasFormat(type))
            continue;
        if (auto read = platform::readRtf(data->data(type)))
            return read->text;
        return {};
    }

    if (data->hasHtml() && data->data(QStringLiteral("text/html")).size() <= MaxItemBytes) {
        InertDocument document;
        const QString html = data->html();
        document.setHtml(html);
        // The font at the insertion point wins over the default one. If neither is known, relative
        // sizes are still made explicit, on the base of 12 points, and no font is filled in.
        const std::optional<platform::Font> typing = context.typingFont ? context.typingFont : plain.font;
        // Must precede fillPastedFonts(): that would give a heading, which has only a relative
        // size, the typing size, and its step would then be ignored here.
        keepPastedSizes(document, typing ? typing->pointSize : 0);
        if (typing)
            fillPastedFonts(document, *typing);
        keepPastedListStarts(document, html);
        return TextDocumentConverter().attributedString(document);
    }
    if (data->hasText())
        return AttributedString(data->text(), plain);
    return {};
}

QStringList NoteTextConverter::namesOfPromisedFilesDroppedAtDestination(const QString &folder, const QMimeData *data)
{
    QStringList names;
    // The cast succeeds only for the very object made by mimeData() in this process. Data from
    // other programs, or null, gives an empty list.
    const auto *ours = qobject_cast<const NoteTextMimeData *>(data);
    if (!ours)
        return names;
    // Cells that could not be written are left out, so the list may be shorter than promisedCells.
    for (const CellPtr &cell : ours->promisedCells)
        if (const auto name = cell->writeToFileAt(folder))
            names.append(*name);
    return names;
}

QString NoteTextConverter::privateFolder()
{
    // Lives until the program ends, when QTemporaryDir deletes the folder and its contents; paths
    // handed out from here do not outlast the run. A folder that could not be created is tried
    // again at the next call.
    static std::unique_ptr<QTemporaryDir> folder;
    if (!folder || !folder->isValid())
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/skiffpane-drop-XXXXXX"));
    return folder->path();
}

bool NoteTextConverter::fileIsPicture(const QString &path)
{
    // The type is judged by the file's contents. The second test is still needed, since an image
    // type may be recognised for which Qt has no reader installed.
    const QMimeType type = platform::fileTypeByContents(path);
    if (!type.isValid() || !type.name().startsWith(u"image/"))
        return false;
    return QImageReader(path).canRead();
}

// Nothing is returned for empty, oversized or undecodable data, so a caller can tell failure from
// a picture.
std::optional<AttributedString> NoteTextConverter::attributedStringFromImageData(const QByteArray &data,
                                                                                const QString &originalPath)
{
    if (data.isEmpty() || data.size() > MaxItemBytes)
        return std::nullopt;
    const QImage image = QImage::fromData(data);
    if (image.isNull())
        return std::nullopt;
    return attributedStringFromImage(image, originalPath);
}

// The result is exactly one object character carrying the picture, the same shape that mimeData()
// looks for when it offers a picture on its own.
AttributedString NoteTextConverter::attributedStringFromImage(const QImage &image, const QString &originalPath)
{
    TextAttributes a;
    a.attachment
        = std::make_shared<const PictureAttachment>(KTGraphicAttachmentCell::graphicAttachmentCellWithImage(image, originalPath));
    return AttributedString(QString(QChar::ObjectReplacementCharacter), a);
}
