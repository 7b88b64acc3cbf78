// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/themepictures.h"

#include "themes/svgcolor.h"
#include "themes/themedata.h"
#include "themes/themeslog.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <cmath>

namespace ThemePictures {

namespace {

// Rendered SVG pictures by file, scale and colour. Two collections may use the same image names,
// so the key holds the whole canonical path.
QMutex g_cacheMutex;
QHash<QString, QImage> g_svgCache;
constexpr qsizetype kMaxCachedPictures = 512;

// The colour the hook paints in place of the note yellow, exactly as a render rounds it: colours
// that differ below one step of 255 share a picture, and no two that render apart do.
QString colourSuffix(const std::optional<platform::Color> &c)
{
    if (!c)
        return {};
    return QLatin1Char('-') + QString::number(substituteSVGColor(KTPackColor(0xFE, 0xF3, 0x8B), c), 16);
}

std::optional<QString> &cacheFolderOverride()
{
    static std::optional<QString> folder;
    return folder;
}

QString cacheFolderSetting()
{
    if (cacheFolderOverride())
        return *cacheFolderOverride();
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/skiffpane/theme-pictures");
}

// The file of a rendering in the cache: named by the picture's file as it is now (path, size,
// date) and the rendering's scale and colour, so a changed bundle is rendered anew.
QString cacheFileFor(const QString &svg, const QString &renderKey)
{
    const QString folder = cacheFolderSetting();
    if (folder.isEmpty())
        return {};
    const QFileInfo info(svg);
    const QByteArray id = (renderKey + u'|' + QString::number(info.size()) + u'|'
                           + QString::number(info.lastModified().toMSecsSinceEpoch()))
                              .toUtf8();
    return folder + u'/' + QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex());
}

void remember(const QString &key, const QImage &image)
{
    QMutexLocker lock(&g_cacheMutex);
    if (g_svgCache.size() >= kMaxCachedPictures)
        g_svgCache.clear();
    g_svgCache.insert(key, image);
}

bool sizeAllowed(QSize s)
{
    return s.width() > 0 && s.height() > 0 && s.width() <= kMaxPixelSide && s.height() <= kMaxPixelSide;
}

} // namespace

bool isSafeImageName(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)) || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('~')))
        return false;
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return !parts.contains(QStringLiteral(".."));
}

std::optional<QString> fileInFolder(const QString &folder, const QString &fileName)
{
    if (!isSafeImageName(fileName))
        return std::nullopt;
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty())
        return std::nullopt;
    const QFileInfo info(QDir(root).filePath(fileName));
    if (!info.exists())
        return std::nullopt;
    const QString canonical = info.canonicalFilePath();
    // Component-wise containment: "/a/b" must not accept "/a/bc/x".
    if (canonical.isEmpty() || !canonical.startsWith(root + QLatin1Char('/')))
        return std::nullopt;
    if (!QFileInfo(canonical).isFile())
        return std::nullopt;
    return canonical;
}

void setRenderCacheFolder(const QString &folder)
{
    cacheFolderOverride() = folder;
}

QString renderCacheFolder()
{
    return cacheFolderSetting();
}

QImage decodeImage(const QByteArray &bytes, const char *format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QSize size = reader.size();
    if (size.isValid() && !sizeAllowed(size)) {
        qCWarning(lcThemes) << "Refusing a theme picture of" << size << "pixels";
        return {};
    }
    QImage image = reader.read();
    if (image.isNull() || !sizeAllowed(image.size()))
        return {};
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage renderSVG(const QByteArray &svgText, double scale, const std::optional<platform::Color> &svgColor,
                 QString *refusal)
{
    const auto refuse = [refusal](const QString &why) {
        if (refusal)
            *refusal = why;
        return QImage();
    };
    if (svgText.size() > kMaxSVGBytes)
        return refuse(QStringLiteral("%1 bytes of SVG, more than %2").arg(svgText.size()).arg(kMaxSVGBytes));
    if (const qsizetype elements = svgText.count('<'); elements > kMaxSVGElements)
        return refuse(QStringLiteral("%1 SVG elements, more than %2").arg(elements).arg(kMaxSVGElements));
    QElapsedTimer clock;
    clock.start();
    QSvgRenderer renderer(applySVGColorHook(svgText, svgColor));
    if (!renderer.isValid())
        return {};
    const QSizeF doc = renderer.defaultSize();
    const QSize pixels(int(doc.width() * scale), int(doc.height() * scale));
    if (!sizeAllowed(pixels)) {
        qCWarning(lcThemes) << "Refusing an SVG picture of" << pixels << "pixels";
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    painter.end();
    // Drawing cannot be cut short; one that took too long is not drawn again (see imageForName).
    if (clock.elapsed() > kMaxSVGRenderMs)
        return refuse(QStringLiteral("%1 ms to render, more than %2").arg(clock.elapsed()).arg(kMaxSVGRenderMs));
    return image;
}

QImage createImageForSize(const QImage &image, QSize pixels)
{
    if (!sizeAllowed(pixels) || image.isNull())
        return {};
    QImage out(pixels, QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return {};
    out.fill(Qt::transparent);
    const QSizeF src = image.deviceIndependentSize();
    if (src.width() <= 0 || src.height() <= 0)
        return out;
    const double s = std::min(pixels.height() / src.height(), pixels.width() / src.width());
    const QSizeF drawn(src.width() * s, src.height() * s);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Centred across and standing on the bottom edge (the last rows in Qt's y-down image).
    const QRectF target((pixels.width() - drawn.width()) / 2, pixels.height() - drawn.height(), drawn.width(),
                        drawn.height());
    QImage source = image;
    source.setDevicePixelRatio(1.0);
    painter.drawImage(target, source);
    painter.end();
    return out;
}

QImage imageForName(const QString &rawName, const QString &folder, double scale,
                    const std::optional<platform::Color> &svgColor)
{
    if (!isSafeImageName(rawName))
        return {};
    QString name = rawName;
    if (name == QLatin1String("TAB1"))
        name = QStringLiteral("TAB1Sample");
    else if (name == QLatin1String("TAB2"))
        name = QStringLiteral("TAB2Sample");
    scale = std::max(1.0, scale);

    if (const auto svg = fileInFolder(folder, name + QStringLiteral(".svg"))) {
        // Once the SVG exists it decides, even when it renders nothing.
        const QString key = *svg + QLatin1Char('@') + QString::number(scale) + colourSuffix(svgColor);
        {
            QMutexLocker lock(&g_cacheMutex);
            const auto hit = g_svgCache.constFind(key);
            if (hit != g_svgCache.constEnd())
                return *hit;
        }
        // Rendered once: later runs read the rendering (or the refusal) from the cache.
        const QString cached = cacheFileFor(*svg, key);
        if (!cached.isEmpty()) {
            if (QFileInfo::exists(cached + QStringLiteral(".refused")))
                return {};
            // A first run has no rendering yet: decoding nothing would only make libpng complain.
            const auto rendered = ThemeData::readFileCapped(cached + QStringLiteral(".png"), ThemeData::kMaxPictureFileBytes);
            QImage image = rendered && !rendered->isEmpty() ? decodeImage(*rendered, "png") : QImage();
            if (!image.isNull()) {
                remember(key, image);
                return image;
            }
        }
        const auto stored = ThemeData::readFileCapped(*svg, ThemeData::kMaxPictureFileBytes);
        const auto text = stored ? ThemeData::inflate(*stored, kMaxSVGBytes) : std::nullopt;
        QString refusal;
        if (!text)
            refusal = stored && ThemeData::inflate(*stored) ? QStringLiteral("more than %1 bytes of SVG").arg(kMaxSVGBytes)
                                                            : QString();
        if (!text && refusal.isEmpty()) {
            qCWarning(lcThemes) << "Theme picture is no zlib-compressed SVG:" << *svg;
            return {};
        }
        QImage image = text ? renderSVG(*text, scale, svgColor, &refusal) : QImage();
        if (!refusal.isEmpty()) {
            qCWarning(lcThemes).noquote() << QStringLiteral("Theme picture %1 refused: %2").arg(*svg, refusal);
            if (!cached.isEmpty() && QDir().mkpath(QFileInfo(cached).absolutePath())) {
                QSaveFile marker(cached + QStringLiteral(".refused"));
                if (marker.open(QIODevice::WriteOnly)) {
                    marker.write(refusal.toUtf8());
                    (void)marker.commit();
                }
            }
            return {};
        }
        if (!image.isNull() && !cached.isEmpty() && QDir().mkpath(QFileInfo(cached).absolutePath())) {
            QSaveFile file(cached + QStringLiteral(".png"));
            if (file.open(QIODevice::WriteOnly) && image.save(&file, "png"))
                (void)file.commit();
        }
        if (!image.isNull())
            remember(key, image);
        return image;
    }

    auto zlibPNG = [&](const QString &path, double pixelsPerPoint) -> QImage {
        const auto stored = ThemeData::readFileCapped(path, ThemeData::kMaxPictureFileBytes);
        const auto png = stored ? ThemeData::inflate(*stored) : std::nullopt;
        if (!png) {
            qCWarning(lcThemes) << "Theme picture is no zlib-compressed PNG:" << path;
            return {};
        }
        QImage image = decodeImage(*png, "png");
        image.setDevicePixelRatio(pixelsPerPoint);
        return image;
    };
    auto tiff = [&](const QString &path, double pixelsPerPoint) -> QImage {
        const auto bytes = ThemeData::readFileCapped(path, ThemeData::kMaxPictureFileBytes);
        QImage image = bytes ? decodeImage(*bytes, "tiff") : QImage();
        image.setDevicePixelRatio(pixelsPerPoint);
        return image;
    };

    if (scale > 1.0) {
        if (const auto p = fileInFolder(folder, name + QStringLiteral("@2x.png")))
            return zlibPNG(*p, 2.0);
    }
    if (const auto p = fileInFolder(folder, name + QStringLiteral(".png")))
        return zlibPNG(*p, 1.0);
    if (scale > 1.0) {
        if (const auto p = fileInFolder(folder, name + QStringLiteral("@2x.tiff")))
            return tiff(*p, 2.0);
    }
    if (const auto p = fileInFolder(folder, name + QStringLiteral(".tiff")))
        return tiff(*p, 1.0);
    return {};
}

void clearSVGCache()
{
    QMutexLocker lock(&g_cacheMutex);
    g_svgCache.clear();
}

} // namespace ThemePictures
