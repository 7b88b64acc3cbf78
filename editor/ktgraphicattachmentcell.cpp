// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktgraphicattachmentcell.h"

#include "editor/graphicresizabletextview.h"
#include "framework/ktpath.h"
#include "platform/data/atomicfile.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAbstractScrollArea>
#include <QImageReader>
#include <QMutex>
#include <QThreadPool>
#include <QImageWriter>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>

#include <cmath>

namespace {

// The first names the TIFF inside a stored note, the second a file written out for a picture
// without a usable name of its own.
const QString StoredName = QStringLiteral("file.tiff");
const QString PromisedName = QStringLiteral("Picture.tiff");

// An empty result stands for a null picture and for a failed write alike; bytes from a write that
// broke off are dropped. A negative compression leaves the writer's default in place.
QByteArray encoded(const QImage &image, const char *format, int compression)
{
    if (image.isNull())
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (compression >= 0)
        writer.setCompression(compression);
    if (!writer.write(image))
        return {};
    return bytes;
}

/// The plain file name in `name` (its last component, cleaned), or empty when nothing usable is left.
QString plainFileName(const QString &name)
{
    QString base = name;
    // Backslashes are turned first so that both path styles split alike: "pics\cat.png" and
    // "pics/cat.png" both give "cat.png".
    base.replace(u'\\', u'/');
    base = base.section(u'/', -1);
    base.remove(QChar(0));
    base = KTPath::safeFilename(base).trimmed();
    if (base.isEmpty() || base == u"." || base == u"..")
        return {};
    return base;
}

} // namespace

KTGraphicAttachmentCell::KTGraphicAttachmentCell(QImage image) : m_image(std::move(image)) {}

// Nothing is decoded here. Until the full picture is needed, originalSize() answers with `size`,
// so the text can be laid out without decoding.
KTGraphicAttachmentCell::KTGraphicAttachmentCell(QByteArray encoded, QSize size)
    : m_encoded(std::move(encoded)), m_encodedSize(size)
{}

const QImage &KTGraphicAttachmentCell::image() const
{
    // The full picture is decoded only for what needs every pixel (copy, saving as TIFF); the
    // encoded bytes stay, so drawing keeps decoding at the size shown.
    if (m_image.isNull() && !m_encoded.isEmpty())
        m_image = QImage::fromData(m_encoded);
    return m_image;
}

namespace {

/// Pictures with more pixels than this are decoded off the main thread.
constexpr qint64 BackgroundDecodePixels = 4'000'000;

/// Two workers at most: each holds a whole huge picture while it decodes it.
QThreadPool &decodePool()
{
    // Owned by the application object, so the pool goes away with it, and its destructor waits for
    // running workers.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool(qApp);
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

QImage decodedAt(QByteArray bytes, QSize pixels)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // An orientation noted in the file is not applied, so width and height keep the order they
    // have in the file.
    reader.setAutoTransform(false);
    // JPEG decodes straight at a fraction of its size; other readers would scale after decoding
    // anyway (and lose a palette picture's colours), so those are scaled here.
    if (reader.format() == "jpeg")
        reader.setScaledSize(pixels);
    QImage decoded = reader.read();
    if (decoded.isNull() || decoded.size() == pixels)
        return decoded;
    // Smooth scaling loses the colour table of a palette picture: scale true colour.
    if (decoded.depth() < 32)
        decoded = decoded.convertToFormat(decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                    : QImage::Format_RGB32);
    return decoded.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// Shared by the cell and its worker; the fields are read and written under the mutex. `running`
// allows one job at a time, and `failed` stops further jobs for bytes that could not be decoded.
// The worker holds it weakly, so it does not keep the state of a deleted cell alive.
struct KTGraphicAttachmentCell::Decoding {
    QMutex mutex;
    QImage result;
    QSize size;
    bool running = false;
    bool failed = false;
};

// Returns the full picture when it is already decoded, when there are no encoded bytes, or when
// the requested size is unusable or reaches the full size on either side. Otherwise it looks for a
// smaller copy. The reference is to a member that a later call may replace, so it should not be
// kept.
const QImage &KTGraphicAttachmentCell::imageForSize(QSize pixels) const
{
    if (m_encoded.isEmpty() || !m_image.isNull() || !pixels.isValid() || pixels.isEmpty())
        return image();
    const QSize full = m_encodedSize;
    if (pixels.width() >= full.width() || pixels.height() >= full.height())
        return image();
    // Decoded again only when the picture is shown larger than the decoded copy, or at well under
    // half its size (a picture narrowed once is not held at a size it no longer shows).
    const bool enough = !m_shown.isNull() && m_shown.width() >= pixels.width() && m_shown.height() >= pixels.height();
    // A copy 800 pixels wide serves widths from 399 to 800, provided it is tall enough; at 398 the
    // limit is 798 and the picture is decoded again.
    if (enough && m_shown.width() <= 2 * pixels.width() + 2)
        return m_shown;
    // Widened before multiplying, since the product of two sides can exceed an int. A 2000 by 2000
    // picture is still decoded here, while 4000 by 3000 goes to a worker. Without a view nothing
    // could be repainted later, so the decoding is done at once.
    if (qint64(full.width()) * full.height() <= BackgroundDecodePixels || !m_textView) {
        QImage decoded = decodedAt(m_encoded, pixels);
        if (decoded.isNull())
            return image();
        m_shown = std::move(decoded);
        return m_shown;
    }
    // A huge picture is decoded on a worker; until then the copy at hand (or nothing) shows, and
    // the view repaints when it is ready.
    if (!m_decoding)
        m_decoding = std::make_shared<Decoding>();
    {
        QMutexLocker lock(&m_decoding->mutex);
        if (!m_decoding->result.isNull() && m_decoding->size == pixels) {
            m_shown = std::exchange(m_decoding->result, QImage());
            return m_shown;
        }
        // May return a null picture, which draw() skips.
        if (m_decoding->running || m_decoding->failed)
            return m_shown;
        m_decoding->running = true;
        m_decoding->size = pixels;
    }
    const std::weak_ptr<Decoding> weak = m_decoding;
    QPointer<QObject> view = m_textView;
    // The byte array is implicitly shared, so capturing it copies no picture data and keeps it
    // alive even if the cell goes.
    decodePool().start([bytes = m_encoded, pixels, weak, view] {
        QImage decoded = decodedAt(bytes, pixels);
        if (const auto state = weak.lock()) {
            QMutexLocker lock(&state->mutex);
            state->failed = decoded.isNull();
            state->result = std::move(decoded);
            state->running = false;
        }
        // Widgets may be touched only on the main thread, so the repaint is queued there. The view
        // is checked again when the call runs, as it may have been closed meanwhile. Painting then
        // comes back to imageForSize().
        QMetaObject::invokeMethod(qApp, [view] {
            if (auto *area = qobject_cast<QAbstractScrollArea *>(view.data()))
                area->viewport()->update();
        }, Qt::QueuedConnection);
    });
    return m_shown;
}

CellPtr KTGraphicAttachmentCell::graphicAttachmentCellWithImage(const QImage &image, const QString &originalFilePath)
{
    auto cell = CellPtr::create(image);
    if (!originalFilePath.isEmpty() && QFileInfo(originalFilePath).isFile())
        cell->setOriginalPath(originalFilePath);
    return cell;
}

// Zero, negative and non-finite values become 1; the rest are limited to the allowed range. The
// finite test must come first, because clamping would let a NaN through.
void KTGraphicAttachmentCell::setZoomScale(float zoom)
{
    m_zoomScale = std::isfinite(zoom) && zoom > 0 ? std::clamp(zoom, MinimumZoom, MaximumZoom) : 1.0f;
}

// The sign is kept: 450 becomes 90 and -450 becomes -90. This is why cellSize() tests quarter
// turns of both signs.
void KTGraphicAttachmentCell::setAngle(float angle) { m_angle = std::isfinite(angle) ? std::fmod(angle, 360.0f) : 0; }

bool KTGraphicAttachmentCell::setOriginalPath(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The whole file is read into memory, so the original can still be written out after the file
    // is moved or deleted.
    setOriginal(file.readAll(), QFileInfo(path).fileName());
    return true;
}

void KTGraphicAttachmentCell::setOriginal(const QByteArray &data, const QString &filename)
{
    m_originalData = data;
    m_originalFilename = filename.isEmpty() ? QString() : plainFileName(filename);
}

// An attachment the cell already holds is returned as it is, without encoding again. Otherwise the
// picture is encoded on the first call, and that attachment is reused from then on.
platform::AttachmentPtr KTGraphicAttachmentCell::attachmentForStorage() const
{
    if (m_stored)
        return m_stored;
    if (!m_tiffAttachment) {
        QByteArray bytes = tiffData();
        QString name = StoredName;
        if (bytes.isEmpty()) {
            // No TIFF writer: a PNG keeps the picture all the same.
            bytes = pngData();
            name = QStringLiteral("file.png");
        }
        m_tiffAttachment = std::make_shared<const platform::TextAttachment>(
            platform::FileWrapper::regularFile(bytes, name));
    }
    return m_tiffAttachment;
}

void KTGraphicAttachmentCell::setTextView(GraphicResizableTextView *view) { m_textView = view; }

GraphicResizableTextView *KTGraphicAttachmentCell::textView() const
{
    // The cast back is valid because setTextView() accepts only this type.
    return static_cast<GraphicResizableTextView *>(m_textView.data());
}

QSizeF KTGraphicAttachmentCell::originalSize() const
{
    return QSizeF(!m_image.isNull() || m_encoded.isEmpty() ? m_image.size() : m_encodedSize);
}

// A 400 by 300 picture at zoom 0.5 is 200 by 150, and 150 by 200 after a quarter turn. Fractions
// are cut off, and only exact quarter turns swap the sides.
QSize KTGraphicAttachmentCell::cellSize() const
{
    const QSizeF size = originalSize();
    const auto scaled = [this](double side) {
        const float v = float(side) * m_zoomScale;
        // Limited before the conversion, since turning a float beyond int's range into an int is
        // undefined.
        return std::isfinite(v) ? int(std::clamp(v, 0.0f, 1.0e6f)) : 0;
    };
    int w = scaled(size.width());
    int h = scaled(size.height());
    if (m_angle == 90 || m_angle == 270 || m_angle == -90 || m_angle == -270)
        std::swap(w, h);
    return {w, h};
}

// Lowers the zoom and never raises it: a picture 1000 wide goes to 0.4 for a width of 400, and a
// later width of 800 leaves it there. A width of 0 means no limit.
void KTGraphicAttachmentCell::fitToWidth(double width)
{
    const double original = originalSize().width();
    if (width <= 0 || original <= 0)
        return;
    const float fitting = float(width / original);
    if (fitting < m_zoomScale)
        setZoomScale(fitting);
}

void KTGraphicAttachmentCell::draw(QPainter &painter, const QRectF &frame, bool selected) const
{
    // The picture's own width and height in the frame: a quarter turn swaps the frame's sides.
    const bool quarter = std::fmod(std::abs(m_angle), 180.0f) == 90.0f;
    const QSizeF drawn = quarter ? frame.size().transposed() : frame.size();
    if (drawn.isEmpty())
        return;
    // Decoded at the device pixels it covers, so a huge picture shown small costs what it shows.
    const QTransform &world = painter.deviceTransform();
    // The lengths of the transformed unit vectors give the scale even when the painter is rotated.
    // At a scale of 2, a 300 by 200 frame asks for 600 by 400 pixels.
    const double deviceScale = std::max(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22()));
    const QSize pixels = (drawn * std::max(deviceScale, 0.01)).toSize().expandedTo(QSize(1, 1));
    const QImage &picture = imageForSize(pixels);
    if (picture.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(frame.center());
    painter.rotate(m_angle);
    // Drawn around the origin, which now lies at the frame's centre, so the rotation turns the
    // picture in place. A 150 by 200 frame with a quarter turn draws 200 by 150, which covers it
    // exactly.
    painter.drawImage(QRectF(QPointF(-drawn.width() / 2.0, -drawn.height() / 2.0), drawn), picture);
    painter.restore();
    if (selected) {
        QColor tint = QApplication::palette().color(QPalette::Highlight);
        tint.setAlphaF(0.5);
        // Painted after the restore, so the tint covers the upright frame and not a rotated one.
        painter.fillRect(frame, tint);
    }
}

QByteArray KTGraphicAttachmentCell::tiffData() const { return encoded(image(), "tiff", 1); }

QByteArray KTGraphicAttachmentCell::pngData() const { return encoded(image(), "png", -1); }

std::optional<QString> KTGraphicAttachmentCell::writeToFileAt(const QString &folder) const
{
    QString name = m_originalFilename.isEmpty() ? QString() : plainFileName(m_originalFilename);
    if (name.isEmpty())
        name = PromisedName;
    name = KTPath::uniqueFilenameForFolder(name, folder);
    const QByteArray bytes = m_originalData.isEmpty() ? tiffData() : m_originalData;
    // The name is checked again after it was made unique: it must still be a plain name, so that
    // the file lands directly in `folder`. Nothing is written when it is not, or when there are no
    // bytes.
    if (bytes.isEmpty() || plainFileName(name) != name)
        return std::nullopt;
    if (!platform::writeFileAtomically(QDir(folder).filePath(name), bytes))
        return std::nullopt;
    return name;
}

// The copy has no text view until it is given one, and it starts without the reduced picture or
// any decoding under way. Bytes and attachments are shared, not duplicated.
CellPtr KTGraphicAttachmentCell::clone() const
{
    auto copy = CellPtr::create(m_image);
    copy->m_encoded = m_encoded;
    copy->m_encodedSize = m_encodedSize;
    copy->m_zoomScale = m_zoomScale;
    copy->m_angle = m_angle;
    copy->m_originalData = m_originalData;
    copy->m_originalFilename = m_originalFilename;
    copy->m_stored = m_stored;
    copy->m_tiffAttachment = m_tiffAttachment;
    return copy;
}

// "0.5, 90" gives zoom 0.5 and angle 90. The angle needs a comma followed by a space, so "0.5,90"
// sets only the zoom. Text that is not a number reads as 0, which makes the zoom 1.
KTGraphicAttachmentCell::ZoomAndAngle KTGraphicAttachmentCell::decodeTitle(const QString &title)
{
    ZoomAndAngle result;
    const QStringList parts = title.split(u',');
    if (!parts.isEmpty()) {
        const float zoom = parts.first().trimmed().toFloat();
        result.zoom = std::isfinite(zoom) && zoom > 0 ? std::clamp(zoom, MinimumZoom, MaximumZoom) : 1.0f;
    }
    const QStringList angleParts = title.split(QStringLiteral(", "));
    if (angleParts.size() >= 2) {
        const float angle = angleParts.at(1).toFloat();
        // Cut to whole degrees, 450.7 becoming 90, so the exact comparisons for quarter turns can
        // match.
        result.angle = std::isfinite(angle) ? std::trunc(std::fmod(angle, 360.0f)) : 0.0f;
    }
    return result;
}

CellPtr KTGraphicAttachmentCell::cellOf(const QTextFormat &format)
{
    if (format.objectType() != PictureObjectType)
        return {};
    const QVariant v = format.property(CellProperty);
    return v.canConvert<CellPtr>() ? v.value<CellPtr>() : CellPtr();
}

void PictureCellHandler::install(QTextDocument *document)
{
    // The handler is a child of the document: this is how a second call finds it and does nothing,
    // and how it is deleted along with the document.
    if (!document || document->findChild<PictureCellHandler *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto *handler = new PictureCellHandler(document);
    document->documentLayout()->registerHandler(KTGraphicAttachmentCell::PictureObjectType, handler);
}

QSizeF PictureCellHandler::intrinsicSize(QTextDocument *, int, const QTextFormat &format)
{
    const CellPtr cell = KTGraphicAttachmentCell::cellOf(format);
    if (!cell)
        return {};
    return QSizeF(cell->cellSize()) * PixelsPerPoint;
}

void PictureCellHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *, int posInDocument,
                                    const QTextFormat &format)
{
    const CellPtr cell = KTGraphicAttachmentCell::cellOf(format);
    if (!cell)
        return;
    bool selected = false;
    if (GraphicResizableTextView *view = cell->textView()) {
        const QTextCursor c = view->textCursor();
        // The end of a selection is exclusive: a picture at 7 is tinted for the selection 5 to 8,
        // but not for 5 to 7.
        selected = c.hasSelection() && posInDocument >= c.selectionStart() && posInDocument < c.selectionEnd();
    }
    cell->draw(*painter, rect, selected);
}
