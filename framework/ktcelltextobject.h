// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Attachment cells in Qt text views: a text-object handler that sizes and draws the cell standing
// for an object character of a QTextDocument, and the routing of a click on a cell in a QTextEdit
// to the cell, which hands it to the view's delegate.
//
// Qt stands inline objects on the baseline, so a cell's descent is part of the height above it.

#include "framework/ktattachmentcell.h"

#include <QObject>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class QTextDocument;
class QTextEdit;
class QTextCursor;

class KTCellTextObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    static constexpr int CellObjectType = QTextFormat::UserObject + 108;
    static constexpr int CellProperty = QTextFormat::UserProperty + 108;

    /// Makes `document`'s layout size and draw cells (once per document; the handler is its child).
    static void registerWith(QTextDocument *document);
    /// The format of the object character that stands for `cell`.
    [[nodiscard]] static QTextCharFormat charFormat(const std::shared_ptr<KTAttachmentCell> &cell);
    /// The cell a format stands for; null for any other format.
    [[nodiscard]] static std::shared_ptr<KTAttachmentCell> cellOf(const QTextFormat &format);
    /// Inserts the cell's character at the cursor.
    static void insertCell(QTextCursor &cursor, const std::shared_ptr<KTAttachmentCell> &cell);
    /// Hands a click at `viewportPoint` of `view` to the cell there, when one wants clicks; answers
    /// whether a cell took it.
    static bool trackMouse(QTextEdit *view, QPoint viewportPoint, KTTextViewCellDelegate *delegate);

    QSizeF intrinsicSize(QTextDocument *document, int position, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document, int position,
                    const QTextFormat &format) override;

private:
    explicit KTCellTextObject(QObject *parent) : QObject(parent) {}
};
