// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A picture in the note editor: drawn scaled by a zoom factor and turned by an angle, selectable,
// draggable, and convertible to the stored, plain-text and clipboard forms of a note's text.
//
// In a QTextDocument a picture is one U+FFFC character whose char format has the object type
// PictureObjectType and holds the cell (a shared pointer) under CellProperty; PictureCellHandler
// draws it. The format also keeps the attachment the picture was read from, so a picture saved
// unchanged is written back with the bytes it was stored with.

#include "platform/text/textattributes.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QSizeF>
#include <QString>
#include <QTextFormat>
#include <QTextObjectInterface>

#include <memory>
#include <optional>

class GraphicResizableTextView;
class QPainter;
class QTextDocument;

class KTGraphicAttachmentCell
{
public:
    static constexpr int PictureObjectType = QTextFormat::UserObject + 0x52;
    static constexpr int CellProperty = QTextFormat::UserProperty + 0x5200;
    /// Zoom values a cell takes (from archives, fitting or callers); others are brought inside.
    static constexpr float MinimumZoom = 0.01f;
    static constexpr float MaximumZoom = 100.0f;

    explicit KTGraphicAttachmentCell(QImage image = {});
    /// A cell for an encoded picture of `size` pixels, decoded when it is first drawn or asked for.
    KTGraphicAttachmentCell(QByteArray encoded, QSize size);

    /// A cell showing `image`; with a path naming an existing regular file, it keeps that file's
    /// bytes and name as its original.
    [[nodiscard]] static QSharedPointer<KTGraphicAttachmentCell>
    graphicAttachmentCellWithImage(const QImage &image, const QString &originalFilePath = {});

    [[nodiscard]] const QImage &image() const;
    /// The picture for showing at `pixels` device pixels: decoded at about that size when it is
    /// smaller than the picture (and the bytes are at hand), else the picture itself. A huge
    /// picture shown in a view is decoded on a worker: until it is ready the answer may be null,
    /// and the view repaints then.
    [[nodiscard]] const QImage &imageForSize(QSize pixels) const;
    [[nodiscard]] float zoomScale() const { return m_zoomScale; }
    /// Sets the zoom, held within the limits; a value that is not finite or not above 0 gives 1.
    void setZoomScale(float zoom);
    [[nodiscard]] float angle() const { return m_angle; }
    /// Sets the angle in degrees; a value that is not finite gives 0.
    void setAngle(float angle);
    [[nodiscard]] const QByteArray &originalData() const { return m_originalData; }
    [[nodiscard]] const QString &originalFilename() const { return m_originalFilename; }
    /// Takes the original bytes and the last path component of `path`; false when it cannot be read.
    bool setOriginalPath(const QString &path);
    /// Sets the original directly (from an archive); the name is reduced to a plain file name.
    void setOriginal(const QByteArray &data, const QString &filename);

    /// The attachment this picture was read from (its stored bytes), if any.
    [[nodiscard]] const platform::AttachmentPtr &storedAttachment() const { return m_stored; }
    void setStoredAttachment(platform::AttachmentPtr attachment) { m_stored = std::move(attachment); }
    /// The attachment the note file stores: the one it was read from, or a TIFF "file.tiff".
    [[nodiscard]] platform::AttachmentPtr attachmentForStorage() const;

    [[nodiscard]] GraphicResizableTextView *textView() const;
    void setTextView(GraphicResizableTextView *view);

    /// The image's size in points.
    [[nodiscard]] QSizeF originalSize() const;
    /// The drawn size in points: the original size times the zoom, truncated; sides swapped at
    /// 90 and 270 degrees.
    [[nodiscard]] QSize cellSize() const;
    /// Narrows the picture to `width` points when it is wider (never widens it).
    void fitToWidth(double width);

    /// Draws the picture into `frame`; `selected` tints it with the highlight colour.
    void draw(QPainter &painter, const QRectF &frame, bool selected) const;

    /// The TIFF bytes of the image (LZW-compressed); empty when it cannot be encoded.
    [[nodiscard]] QByteArray tiffData() const;
    [[nodiscard]] QByteArray pngData() const;
    /// Writes the picture into `folder` under its original name (or "Picture.tiff"), made unique
    /// and kept inside the folder; answers the name written, nothing when the write failed.
    [[nodiscard]] std::optional<QString> writeToFileAt(const QString &folder) const;

    /// A copy of the cell (not bound to a view).
    [[nodiscard]] QSharedPointer<KTGraphicAttachmentCell> clone() const;

    /// Zoom and angle from the older "zoom, angle" title form.
    struct ZoomAndAngle {
        float zoom = 1;
        float angle = 0;
    };
    [[nodiscard]] static ZoomAndAngle decodeTitle(const QString &title);

    /// The cell a char format holds, or null.
    [[nodiscard]] static QSharedPointer<KTGraphicAttachmentCell> cellOf(const QTextFormat &format);

private:
    mutable QImage m_image;
    mutable QByteArray m_encoded;
    mutable QImage m_shown;
    struct Decoding;
    mutable std::shared_ptr<Decoding> m_decoding;
    QSize m_encodedSize;
    float m_zoomScale = 1;
    float m_angle = 0;
    QByteArray m_originalData;
    QString m_originalFilename;
    platform::AttachmentPtr m_stored;
    mutable platform::AttachmentPtr m_tiffAttachment;
    // The view is only declared here: held as its QObject, cast where it is known.
    QPointer<QObject> m_textView;
};

using CellPtr = QSharedPointer<KTGraphicAttachmentCell>;
Q_DECLARE_METATYPE(CellPtr)

/// An attachment that carries a picture cell through an AttributedString (copy and paste keep the
/// cell's zoom, angle and original file).
class PictureAttachment : public platform::TextAttachment
{
public:
    explicit PictureAttachment(CellPtr cell) : m_cell(std::move(cell)) {}
    [[nodiscard]] const CellPtr &cell() const { return m_cell; }

private:
    CellPtr m_cell;
};

/// Draws picture cells in a document's layout; register one per document with install().
class PictureCellHandler : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    /// Registers a handler on `document` (owned by the document).
    static void install(QTextDocument *document);
    /// Points per document unit: the document lays out in pixels at 96 per 72 points.
    static constexpr double PixelsPerPoint = 96.0 / 72.0;

    QSizeF intrinsicSize(QTextDocument *doc, int posInDocument, const QTextFormat &format) override;
    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int posInDocument,
                    const QTextFormat &format) override;

private:
    using QObject::QObject;
};
