// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/graphics/image.h"

#include "platform/base/fileio.h"
#include "platform/base/log.h"
#include "platform/data/bundle.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace platform {

namespace {

// A file holding more than this is not an image we draw.
constexpr qint64 kMaxImageFileBytes = 256LL * 1024 * 1024;

// Decides whether data goes to the SVG renderer or to QImageReader. A hint of svg or svgz settles
// it without looking at the bytes, which matters for svgz, whose compressed bytes hold no readable
// tag.
bool looksLikeSvg(const QByteArray &data, const QByteArray &hint)
{
    const QByteArray h = hint.toLower();
    if (h == "svg" || h == "svgz")
        return true;
    // Without such a hint, the first 4096 bytes must contain the tag and, after leading
    // whitespace, begin with '<', so plain text that merely mentions the tag does not qualify.
    const QByteArray head = data.left(4096);
    return head.contains("<svg") && (head.trimmed().startsWith('<'));
}

QImage renderSvg(const QByteArray &data, QSize scaledSize, qint64 maxPixels, QString *error)
{
    QSvgRenderer renderer(data);
    if (!renderer.isValid()) {
        if (error)
            *error = QStringLiteral("not a valid SVG image");
        return {};
    }
    // A valid scaledSize replaces the document's own size. A size of 0 x 0 still counts as valid,
    // so the empty check below has to catch it as well.
    QSize size = scaledSize.isValid() ? scaledSize : renderer.defaultSize();
    if (size.isEmpty()) {
        if (error)
            *error = QStringLiteral("SVG image without a size");
        return {};
    }
    // Widening before multiplying keeps the product from overflowing int: 50000 x 50000 is 2.5
    // billion, above the 32-bit limit. The check comes before the image is allocated.
    if (static_cast<qint64>(size.width()) * size.height() > maxPixels) {
        if (error)
            *error = QStringLiteral("image of %1 x %2 pixels is too large").arg(size.width()).arg(size.height());
        return {};
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        if (error)
            *error = QStringLiteral("out of memory for the image");
        return {};
    }
    // A new QImage has uninitialised pixels, so it must be cleared before the drawing is blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Pixels per point for rendering, never below 1. Without a QGuiApplication, as in a console
// program, there is no screen to ask and the answer is 1.
double screenScale()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return std::max(1.0, qGuiApp->devicePixelRatio());
    return 1.0;
}

// The mutex guards both other fields. The bundle pointer is only compared by address, never
// followed.
struct NamedCache {
    QMutex mutex;
    QHash<QString, Image> images;
    /// The main bundle the images came from; another main bundle starts an empty cache.
    const Bundle *bundle = nullptr;
};

NamedCache &namedCache()
{
    static NamedCache cache;
    return cache;
}

} // namespace

// Returns a null image on every failure and fills in error only when the caller passed one. SVG
// data takes its own route; everything else goes through QImageReader, with maxPixels checked both
// before and after decoding.
QImage decodeImage(const QByteArray &data, const QByteArray &formatHint, QString *error, QSize scaledSize,
                   qint64 maxPixels)
{
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("no image data");
        return {};
    }
    if (looksLikeSvg(data, formatHint))
        return renderSvg(data, scaledSize, maxPixels, error);

    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, formatHint.toLower());
    reader.setAutoTransform(true);
    // Formats that do not tell their size up front stay under Qt's own allocation limit (256 MiB).
    const QSize size = reader.size();
    // Rejects by the size in the header, before any memory is spent on decoding the pixels.
    if (size.isValid() && static_cast<qint64>(size.width()) * size.height() > maxPixels) {
        if (error)
            *error = QStringLiteral("image of %1 x %2 pixels is too large").arg(size.width()).arg(size.height());
        return {};
    }
    if (scaledSize.isValid()) {
        if (static_cast<qint64>(scaledSize.width()) * scaledSize.height() > maxPixels) {
            if (error)
                *error = QStringLiteral("requested image size is too large");
            return {};
        }
        reader.setScaledSize(scaledSize);
    }
    QImage image = reader.read();
    if (image.isNull()) {
        if (error)
            *error = reader.errorString();
        return {};
    }
    // Catches formats whose reader could not report a size beforehand and so passed the first
    // check.
    if (static_cast<qint64>(image.width()) * image.height() > maxPixels) {
        if (error)
            *error = QStringLiteral("image too large");
        return {};
    }
    return image;
}

// Keeps a given point size as it is. Without one, the size follows from the pixels: 200 x 100
// pixels at a device pixel ratio of 2 become 100 x 50 points. A null image always gets a zero
// size.
Image::Image(const QImage &pixels, Size pointSize) : m_pixels(pixels), m_size(pointSize)
{
    if (m_pixels.isNull()) {
        m_size = {};
    } else if (m_size.isEmpty()) {
        const double dpr = m_pixels.devicePixelRatio() > 0 ? m_pixels.devicePixelRatio() : 1.0;
        m_size = {m_pixels.width() / dpr, m_pixels.height() / dpr};
    }
}

double Image::scale() const
{
    // Guards the division below; the negated comparison also catches a NaN width.
    if (isNull() || !(m_size.width > 0))
        return 1.0;
    return m_pixels.width() / m_size.width;
}

Image Image::fromData(const QByteArray &data, const QByteArray &formatHint)
{
    QString error;
    if (looksLikeSvg(data, formatHint)) {
        // Points are the SVG's own size; pixels follow the screen's scale so it stays sharp.
        QSvgRenderer probe(data);
        const QSize points = probe.isValid() ? probe.defaultSize() : QSize();
        const double scale = screenScale();
        // Rounds up so a fractional scale never loses part of a pixel: 17 points at 1.25 give
        // 21.25, rendered as 22 pixels. An invalid probe leaves a negative size, which renderSvg
        // never uses because it rejects the data first.
        const QSize pixels(static_cast<int>(std::ceil(points.width() * scale)),
                           static_cast<int>(std::ceil(points.height() * scale)));
        const QImage image = decodeImage(data, "svg", &error, pixels);
        if (image.isNull()) {
            qCWarning(lcPlatform).noquote() << "cannot read the image:" << error;
            return {};
        }
        // The point size is passed explicitly because the rendered image carries no device pixel
        // ratio; otherwise the extra pixels would make the image larger in points.
        return Image(image, Size{static_cast<double>(points.width()), static_cast<double>(points.height())});
    }
    const QImage image = decodeImage(data, formatHint, &error);
    if (image.isNull()) {
        qCWarning(lcPlatform).noquote() << "cannot read the image:" << error;
        return {};
    }
    return Image(image);
}

Image Image::fromFile(const QString &path)
{
    FileReadError readError;
    const std::optional<QByteArray> data = readRegularFile(path, kMaxImageFileBytes, &readError);
    if (!data) {
        if (readError.kind == FileReadError::TooLarge)
            qCWarning(lcPlatform).noquote() << "image file too large:" << path;
        else
            qCWarning(lcPlatform).noquote() << "cannot read the image:" << readError.message;
        return {};
    }
    QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix serves as the format hint. fromData logs why decoding failed, and the message
    // below adds which file it was.
    Image image = fromData(*data, suffix.toLatin1());
    if (image.isNull())
        qCWarning(lcPlatform).noquote() << "image file not read:" << path;
    return image;
}

// Looks the name up in the cache, then loads from the main bundle with the mutex released, so slow
// file work does not block other callers. Two threads may therefore load the same name at once;
// the later insert replaces the earlier.
Image Image::named(const QString &name)
{
    if (name.isEmpty())
        return {};
    NamedCache &cache = namedCache();
    const Bundle &bundle = Bundle::main();
    {
        QMutexLocker lock(&cache.mutex);
        if (cache.bundle != &bundle) {
            cache.images.clear();
            cache.bundle = &bundle;
        }
        const auto it = cache.images.constFind(name);
        if (it != cache.images.cend())
            return *it;
    }
    static const QStringList types = {QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("tiff"),
                                      QStringLiteral("tif"), QStringLiteral("jpg"), QStringLiteral("jpeg")};
    Image image;
    const QString suffix = QFileInfo(name).suffix().toLower();
    // Only a known image suffix counts as an extension. A name such as "icon.v2" takes the other
    // branch and has each type tried in turn.
    if (types.contains(suffix)) {
        const QString path = bundle.pathForResource(name, {});
        if (!path.isEmpty())
            image = fromFile(path);
    } else {
        // On a dense screen the @2x file wins over the plain ones. Halving its size makes 64 x 64
        // pixels 32 x 32 points, so it occupies the same space as the plain version.
        if (screenScale() > 1) {
            const QString path = bundle.pathForResource(name + QStringLiteral("@2x"), QStringLiteral("png"));
            if (!path.isEmpty()) {
                image = fromFile(path);
                if (!image.isNull())
                    image.setSize({image.pixelSize().width() / 2.0, image.pixelSize().height() / 2.0});
            }
        }
        // The list order is the preference: png first, then svg. A file that fails to decode does
        // not end the search.
        for (const QString &type : types) {
            if (!image.isNull())
                break;
            const QString path = bundle.pathForResource(name, type);
            if (!path.isEmpty())
                image = fromFile(path);
        }
        // Last resort: an image that exists only as @2x is still found on a screen of scale 1.
        if (image.isNull()) {
            const QString path = bundle.pathForResource(name + QStringLiteral("@2x"), QStringLiteral("png"));
            if (!path.isEmpty()) {
                image = fromFile(path);
                if (!image.isNull())
                    image.setSize({image.pixelSize().width() / 2.0, image.pixelSize().height() / 2.0});
            }
        }
    }
    QMutexLocker lock(&cache.mutex);
    // The main bundle may have changed while the mutex was released, and an image from the old one
    // must not enter the new cache. A null image is stored too, so a missing name is not searched
    // for again until the cache is emptied.
    if (cache.bundle == &bundle)
        cache.images.insert(name, image);
    return image;
}

void Image::clearNamedCache()
{
    NamedCache &cache = namedCache();
    QMutexLocker lock(&cache.mutex);
    cache.images.clear();
}

// Returns the pixels under a rectangle given in points. An empty rectangle, or one covering the
// whole image, yields all pixels; one entirely outside yields a null image.
QImage Image::cgImage(const Rect &proposedRect) const
{
    if (isNull())
        return {};
    const Rect whole(0, 0, m_size.width, m_size.height);
    if (proposedRect.isEmpty() || proposedRect.contains(whole))
        return m_pixels;
    const Rect part = proposedRect.intersected(whole);
    if (part.isEmpty())
        return {};
    // For 100 x 50 points held in 200 x 100 pixels both factors are 2. The part at (10, 30) sized
    // 20 x 10 has its top at 40, so it starts at column 20, row (50 - 40) * 2 = 20, and spans 40 x
    // 20 pixels.
    const double sx = m_pixels.width() / m_size.width;
    const double sy = m_pixels.height() / m_size.height;
    // y-up points from the bottom-left to the pixel rows, top row first.
    const QRect pixels(static_cast<int>(std::floor(part.minX() * sx)),
                       static_cast<int>(std::floor((m_size.height - part.maxY()) * sy)),
                       static_cast<int>(std::ceil(part.width() * sx)), static_cast<int>(std::ceil(part.height() * sy)));
    // Rounding outward can reach past the last row or column, and QImage::copy would pad such an
    // area with blank pixels, hence the intersection.
    return m_pixels.copy(pixels.intersected(m_pixels.rect()));
}

} // namespace platform
