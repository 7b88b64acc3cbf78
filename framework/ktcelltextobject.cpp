// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktcelltextobject.h"

#include "platform/graphics/graphicscontext.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

// Places cells in a QTextDocument as inline objects and finds them again for layout, drawing and
// clicks. insertCell stores a shared pointer to the cell in the format of one object character,
// and intrinsicSize, drawObject and trackMouse get it back through cellOf. This declaration lets
// that pointer travel in a QVariant. A document's layout sizes and draws cells only once
// registerWith has run for it.
Q_DECLARE_METATYPE(std::shared_ptr<KTAttachmentCell>)

void KTCellTextObject::registerWith(QTextDocument *document)
{
    // The handler being a direct child of the document doubles as the mark that it is registered,
    // and has it deleted along with the document.
    if (!document || document->findChild<KTCellTextObject *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    document->documentLayout()->registerHandler(CellObjectType, new KTCellTextObject(document));
}

QTextCharFormat KTCellTextObject::charFormat(const std::shared_ptr<KTAttachmentCell> &cell)
{
    // The format shares ownership, so the cell lives at least as long as a format that refers to
    // it.
    QTextCharFormat format;
    format.setObjectType(CellObjectType);
    format.setProperty(CellProperty, QVariant::fromValue(cell));
    return format;
}

std::shared_ptr<KTAttachmentCell> KTCellTextObject::cellOf(const QTextFormat &format)
{
    // The object type is tested first; a property that holds no cell pointer comes out as null
    // too.
    if (format.objectType() != CellObjectType)
        return nullptr;
    return format.property(CellProperty).value<std::shared_ptr<KTAttachmentCell>>();
}

void KTCellTextObject::insertCell(QTextCursor &cursor, const std::shared_ptr<KTAttachmentCell> &cell)
{
    cursor.insertText(KTAttachmentCell::controlCharacter(), charFormat(cell));
}

QSizeF KTCellTextObject::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const auto cell = cellOf(format);
    if (!cell)
        return {};
    const platform::Size size = cell->cellSize();
    return {size.width, size.height};
}

void KTCellTextObject::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int position,
                                  const QTextFormat &format)
{
    const auto cell = cellOf(format);
    if (!cell || !painter)
        return;
    // Text views draw top-down: the cell gets a flipped context in the painter's own coordinates.
    platform::GraphicsContext context(painter, rect.bottom(), true);
    cell->drawWithFrame(platform::Rect(rect.x(), rect.y(), rect.width(), rect.height()), context, position);
}

bool KTCellTextObject::trackMouse(QTextEdit *view, QPoint viewportPoint, KTTextViewCellDelegate *delegate)
{
    if (!view)
        return false;
    QTextDocument *document = view->document();
    // A click on the right half of character 7 gives caret 8, so 8 is tried first and then 7.
    const int near = view->cursorForPosition(viewportPoint).position();
    // The nearest caret lies on either side of the character clicked.
    for (int position : {near, near - 1}) {
        // characterCount includes the final paragraph separator, which is no candidate.
        if (position < 0 || position >= document->characterCount() - 1)
            continue;
        QTextCursor cursor(document);
        // A cursor's charFormat describes the character before its position, so the cursor has to
        // end up behind the one being tested.
        cursor.setPosition(position);
        cursor.setPosition(position + 1, QTextCursor::KeepAnchor);
        const auto cell = cellOf(cursor.charFormat());
        if (!cell || !cell->wantsToTrackMouse())
            continue;
        QTextCursor before(document);
        before.setPosition(position);
        const QRect caret = view->cursorRect(before);
        const platform::Size size = cell->cellSize();
        // The cell stands on the bottom of the caret's line. QRect::bottom is one less than top
        // plus height, hence the 1: a caret with top 10 and height 20 has bottom 29, and a cell 20
        // high starts at 10.
        const QRectF frame(caret.left(), caret.bottom() + 1 - size.height, size.width, size.height);
        // The nearest caret is also found for a click in the blank space beside a cell, so the x
        // position must lie within its width.
        if (viewportPoint.x() < frame.left() || viewportPoint.x() > frame.right())
            continue;
        return cell->trackMouse(platform::Rect(frame.x(), frame.y(), frame.width(), frame.height()), delegate, position);
    }
    return false;
}
