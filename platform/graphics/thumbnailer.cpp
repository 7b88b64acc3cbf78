// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/graphics/thumbnailer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>

namespace platform::Thumbnailer {

namespace {

std::optional<QImage> picture(const QString &path, QSize maxPixels)
{
    QImageReader reader(path);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(maxPixels, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.width() > maxPixels.width() || image.height() > maxPixels.height())
        image = image.scaled(maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

std::optional<QImage> cached(const QString &path, const QFileInfo &info, QSize maxPixels)
{
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    const QString name = QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + QStringLiteral(".png");
    const int edge = qMax(maxPixels.width(), maxPixels.height());
    // The smallest cached size that is sharp enough comes first, the largest last.
    static const struct { const char *folder; int edge; } kSizes[] = {
        {"normal", 128}, {"large", 256}, {"x-large", 512}, {"xx-large", 1024}};
    for (const auto &size : kSizes) {
        if (size.edge < edge && size.edge != 1024)
            continue;
        QImageReader reader(cache + QStringLiteral("/thumbnails/") + QLatin1StringView(size.folder) + u'/' + name, "png");
        if (!reader.canRead())
            continue;
        // A thumbnail of an older version of the file is no thumbnail of it.
        const qint64 mtime = reader.text(QStringLiteral("Thumb::MTime")).toLongLong();
        if (mtime != info.lastModified().toSecsSinceEpoch())
            continue;
        QImage image = reader.read();
        if (image.isNull())
            continue;
        if (image.width() > maxPixels.width() || image.height() > maxPixels.height())
            image = image.scaled(maxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    }
    return std::nullopt;
}

} // namespace

std::optional<QImage> thumbnail(const QString &path, QSize maxPixels)
{
    const QFileInfo info(path);
    // Regular files that hold something: FIFOs and devices are never read, nor the files that say
    // they are empty (those under /proc), some of which never stop.
    if (!info.isFile() || info.size() == 0 || maxPixels.isEmpty())
        return std::nullopt;
    if (info.size() <= kMaxPictureBytes) {
        if (std::optional<QImage> image = picture(path, maxPixels))
            return image;
    }
    return cached(info.absoluteFilePath(), info, maxPixels);
}

} // namespace platform::Thumbnailer
