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
#include <QDirIterator>
#include <QSet>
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
// Touched only while g_cacheMutex is held. The key has no size or date of the file, so a picture
// changed during a run keeps its old rendering here until the store is emptied.
QHash<QString, QImage> g_svgCache;
constexpr qsizetype kMaxCachedPictures = 512;

// The colour the hook paints in place of the note yellow, exactly as a render rounds it: colours
// that differ below one step of 255 share a picture, and no two that render apart do.
QString colourSuffix(const std::optional<platform::Color> &c)
{
    // No colour gives no suffix, so the plain rendering and each tinted one get different keys and
    // file names.
    if (!c)
        return {};
    return QLatin1Char('-') + QString::number(substituteSVGColor(KTPackColor(0xFE, 0xF3, 0x8B), c), 16);
}

// Unset means the default folder; set to an empty string means that nothing is kept on disk. The
// two must stay distinct, which is why this is an optional and not a plain string.
std::optional<QString> &cacheFolderOverride()
{
    static std::optional<QString> folder;
    return folder;
}

QString cacheFolderSetting()
{
    if (cacheFolderOverride())
        return *cacheFolderOverride();
    // An empty XDG_CACHE_HOME counts as unset, as the XDG base directory rules ask.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (cache.isEmpty())
        cache = QDir::homePath() + QStringLiteral("/.cache");
    return cache + QStringLiteral("/skiffpane/theme-pictures");
}

// The cache folder of one picture file: named by the file as it is now (canonical path, size,
// date), so a changed bundle gets new entries and pruning finds the ones no bundle uses.
QString pictureEntryName(const QString &svg)
{
    // The path must be canonical: the same file reached by another spelling would hash to another
    // entry, which pruneRenderCache() would then not count as used.
    const QFileInfo info(svg);
    const QByteArray id =
        (svg + u'|' + QString::number(info.size()) + u'|' + QString::number(info.lastModified().toMSecsSinceEpoch()))
            .toUtf8();
    // SHA-1 in hex is 40 characters of 0-9 and a-f, the form isEntryName() looks for. Change one
    // and the other must follow, or pruning stops finding entries.
    return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex());
}

// The entry is a folder that holds the markers "checked" and "refused" beside one PNG for each
// scale and colour. An empty result tells callers to skip the disk altogether.
QString pictureEntry(const QString &svg)
{
    const QString folder = cacheFolderSetting();
    return folder.isEmpty() ? QString() : folder + u'/' + pictureEntryName(svg);
}

// Entry names this cache makes (also those of the earlier flat layout): pruning touches no other.
bool isEntryName(const QString &name)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{40}(\\.png|\\.refused)?$"));
    return pattern.match(name).hasMatch();
}

// Failures are silent because a marker only saves work: without it the next call checks the
// picture again.
void writeMarker(const QString &path, const QByteArray &contents)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return;
    // QSaveFile writes to a temporary file and renames it on commit, so a reader never meets a
    // half-written marker.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(contents);
        (void)file.commit();
    }
}

// The marker names neither scale nor colour, so one refusal holds for the file as a whole. Without
// a cache folder there is only the log line, and the next check logs it again.
void refuseSVG(const QString &svg, const QString &why)
{
    qCWarning(lcThemes).noquote() << QStringLiteral("Theme picture %1 refused: %2").arg(svg, why);
    if (const QString entry = pictureEntry(svg); !entry.isEmpty())
        writeMarker(entry + QStringLiteral("/refused"), why.toUtf8());
}

// Why the SVG file `svg` may not be drawn (nothing: it may). The answer is kept in its cache entry,
// so a refusal is told to the log once and a file within the caps is not inflated again for it;
// `text` (when asked for) receives the inflated text whenever the file had to be read.
std::optional<QString> checkSVG(const QString &svg, std::optional<QByteArray> *text)
{
    const QString entry = pictureEntry(svg);
    if (!entry.isEmpty()) {
        // Looked at before "checked", since a picture may have both: it passes the caps first and
        // is refused later for rendering too slowly.
        if (auto refused = ThemeData::readFileCapped(entry + QStringLiteral("/refused"), 4096))
            return QString::fromUtf8(*refused);
        // A caller that wants the text cannot take this shortcut, because the marker is empty and
        // the SVG has to be read anyway.
        if (!text && QFileInfo::exists(entry + QStringLiteral("/checked")))
            return std::nullopt;
    }
    const auto stored = ThemeData::readFileCapped(svg, ThemeData::kMaxPictureFileBytes);
    auto inflated = stored ? ThemeData::inflate(*stored, kMaxSVGBytes) : std::nullopt;
    QString refusal;
    // The order matters: each branch relies on the one before it having ruled out a missing value.
    // A failed inflate is tried once more without kMaxSVGBytes, only to tell text that is too long
    // from data that is not zlib. Counting '<' needs no parser and counts closing tags as well, so
    // "<svg><path/></svg>" counts as 3.
    if (!stored)
        refusal = QStringLiteral("no file of at most %1 bytes").arg(ThemeData::kMaxPictureFileBytes);
    else if (!inflated)
        refusal = ThemeData::inflate(*stored) ? QStringLiteral("more than %1 bytes of SVG").arg(kMaxSVGBytes)
                                              : QStringLiteral("no zlib-compressed SVG");
    else if (const qsizetype elements = inflated->count('<'); elements > kMaxSVGElements)
        refusal = QStringLiteral("%1 SVG elements, more than %2").arg(elements).arg(kMaxSVGElements);
    if (!refusal.isEmpty()) {
        refuseSVG(svg, refusal);
        return refusal;
    }
    // Written only after all caps have passed; svgRefusal() then answers from it without opening
    // the picture.
    if (!entry.isEmpty())
        writeMarker(entry + QStringLiteral("/checked"), {});
    if (text)
        *text = std::move(inflated);
    return std::nullopt;
}

// Takes the lock itself, and QMutex is not recursive, so callers must have released g_cacheMutex
// before.
void remember(const QString &key, const QImage &image)
{
    QMutexLocker lock(&g_cacheMutex);
    // At 512 pictures the whole store is dropped instead of tracking which were used last. The
    // cost is small, as the renderings can be read back from the cache folder.
    if (g_svgCache.size() >= kMaxCachedPictures)
        g_svgCache.clear();
    g_svgCache.insert(key, image);
}

// Both sides must lie in 1 to 4096, so an empty size fails as well as an oversized one.
bool sizeAllowed(QSize s)
{
    return s.width() > 0 && s.height() > 0 && s.width() <= kMaxPixelSide && s.height() <= kMaxPixelSide;
}

} // namespace

// A check of the text alone; what the name resolves to on disk is tested by fileInFolder().
bool isSafeImageName(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)) || QDir::isAbsolutePath(name) || name.startsWith(QLatin1Char('~')))
        return false;
    // Backslashes split too, and only whole components are compared: "a/../b" and "a\..\b" are
    // turned down while "a..b" passes.
    const QStringList parts = name.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return !parts.contains(QStringLiteral(".."));
}

std::optional<QString> fileInFolder(const QString &folder, const QString &fileName)
{
    if (!isSafeImageName(fileName))
        return std::nullopt;
    // Both sides are made canonical before they are compared, so a folder that is itself reached
    // through a symbolic link still contains its files. The result is empty when the folder does
    // not exist.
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
    // Callers get the canonical path, which the keys of both caches are built on.
    return canonical;
}

// An empty string turns the disk cache off. Pictures already in memory are kept and still
// returned.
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
    // The size comes from the picture's header, so an oversized one is turned away before memory
    // for its pixels is taken. Formats that give no size up front are caught by the second test
    // after reading.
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

// Only the caps on bytes, elements and time fill `refusal`. Invalid SVG or a bad pixel size gives
// a null image without a reason, so imageForName() does not mark the file for good.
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
    // Started before the colour hook and the parser, so the time cap covers them along with the
    // drawing.
    clock.start();
    QSvgRenderer renderer(applySVGColorHook(svgText, svgColor));
    if (!renderer.isValid())
        return {};
    const QSizeF doc = renderer.defaultSize();
    // Fractions are cut off: 33.3 points at scale 1.5 are 49.95 and give 49 pixels.
    const QSize pixels(int(doc.width() * scale), int(doc.height() * scale));
    // This depends on the scale: 3000 points pass at 1 but make 6000 pixels at 2. It is therefore
    // no refusal, which would also block the scales that fit.
    if (!sizeAllowed(pixels)) {
        qCWarning(lcThemes) << "Refusing an SVG picture of" << pixels << "pixels";
        return {};
    }
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage holds undefined pixels, and the SVG need not cover them all.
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
    // The aspect ratio is taken from the size in points, so a 2x picture and its 1x twin are laid
    // out alike.
    const QSizeF src = image.deviceIndependentSize();
    if (src.width() <= 0 || src.height() <= 0)
        return out;
    // The smaller ratio makes both sides fit. An image of 100 x 50 in 60 x 60 pixels gets min(1.2,
    // 0.6) = 0.6, so it is drawn 60 x 30 with its top at y = 30.
    const double s = std::min(pixels.height() / src.height(), pixels.width() / src.width());
    const QSizeF drawn(src.width() * s, src.height() * s);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Source mode replaces the pixels, alpha included, instead of blending them with the
    // transparent ground.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Centred across and standing on the bottom edge (the last rows in Qt's y-down image).
    const QRectF target((pixels.width() - drawn.width()) / 2, pixels.height() - drawn.height(), drawn.width(),
                        drawn.height());
    // A copy, so that resetting the ratio to work in plain pixels leaves the caller's image as it
    // was.
    QImage source = image;
    source.setDevicePixelRatio(1.0);
    painter.drawImage(target, source);
    painter.end();
    return out;
}

// An SVG is looked up in memory, then in the cache folder, and rendered last; each later stage
// fills the earlier ones. The other forms are decoded anew on each call.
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
    // Scales below 1 share the rendering made for 1.
    scale = std::max(1.0, scale);

    if (const auto svg = fileInFolder(folder, name + QStringLiteral(".svg"))) {
        // Once the SVG exists it decides, even when it renders nothing.
        const QString key = *svg + QLatin1Char('@') + QString::number(scale) + colourSuffix(svgColor);
        {
            // The lock ends with this block; remember() below takes it again, and rendering must
            // not hold up other threads.
            QMutexLocker lock(&g_cacheMutex);
            const auto hit = g_svgCache.constFind(key);
            if (hit != g_svgCache.constEnd())
                return *hit;
        }
        // Rendered once: later runs read the rendering (or the refusal) from the cache.
        const QString entry = pictureEntry(*svg);
        // At scale 2 without a colour this is "x2.png" in the picture's entry. It is tried before
        // checkSVG(), so a rendering already stored is used without inflating the SVG.
        const QString cached = entry.isEmpty()
                                   ? QString()
                                   : entry + QStringLiteral("/x%1%2.png").arg(QString::number(scale), colourSuffix(svgColor));
        // A first run has no rendering yet: decoding nothing would only make libpng complain.
        if (const auto rendered = cached.isEmpty() || !QFileInfo::exists(cached)
                                      ? std::nullopt
                                      : ThemeData::readFileCapped(cached, ThemeData::kMaxPictureFileBytes);
            rendered && !rendered->isEmpty()) {
            QImage image = decodeImage(*rendered, "png");
            // A stored rendering that does not decode is passed over, and the picture is rendered
            // and stored again below.
            if (!image.isNull()) {
                remember(key, image);
                return image;
            }
        }
        std::optional<QByteArray> text;
        // Asking for the text makes checkSVG() read the file even when it is marked as checked. A
        // refusal was logged when it was first found, so nothing is said here.
        if (checkSVG(*svg, &text) || !text)
            return {};
        QString refusal;
        QImage image = renderSVG(*text, scale, svgColor, &refusal);
        // Bytes and elements have passed already, so what is left to refuse is a slow render. Its
        // picture is thrown away and later calls stop at the marker.
        if (!refusal.isEmpty()) {
            refuseSVG(*svg, refusal);
            return {};
        }
        if (!image.isNull() && !cached.isEmpty() && QDir().mkpath(entry)) {
            QSaveFile file(cached);
            // Without a commit QSaveFile discards what was written, so a failed save leaves no
            // broken PNG behind.
            if (file.open(QIODevice::WriteOnly) && image.save(&file, "png"))
                (void)file.commit();
        }
        if (!image.isNull())
            remember(key, image);
        return image;
    }

    // The bundle's PNG files are wrapped in zlib and must be inflated first; those in the cache
    // folder are plain.
    auto zlibPNG = [&](const QString &path, double pixelsPerPoint) -> QImage {
        const auto stored = ThemeData::readFileCapped(path, ThemeData::kMaxPictureFileBytes);
        const auto png = stored ? ThemeData::inflate(*stored) : std::nullopt;
        if (!png) {
            qCWarning(lcThemes) << "Theme picture is no zlib-compressed PNG:" << path;
            return {};
        }
        QImage image = decodeImage(*png, "png");
        // The ratio keeps the size in points: 40 pixels at 2.0 are 20 points wide.
        image.setDevicePixelRatio(pixelsPerPoint);
        return image;
    };
    auto tiff = [&](const QString &path, double pixelsPerPoint) -> QImage {
        const auto bytes = ThemeData::readFileCapped(path, ThemeData::kMaxPictureFileBytes);
        QImage image = bytes ? decodeImage(*bytes, "tiff") : QImage();
        image.setDevicePixelRatio(pixelsPerPoint);
        return image;
    };

    // The first file found ends the search, even if it does not decode. Any scale above 1, such as
    // 1.5, takes the @2x file, and the bitmap is returned in its own resolution.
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

// Passing no text pointer lets the "checked" marker answer without reading the picture.
std::optional<QString> svgRefusal(const QString &svg)
{
    return checkSVG(svg, nullptr);
}

std::optional<QString> bundleRefusal(const QString &folder)
{
    // The cheap totals come first and end the walk as soon as one is passed; exactly 2000 files
    // are still accepted. SVG files are only collected here, so none is inflated for a bundle that
    // is too large anyway.
    qsizetype files = 0;
    qint64 bytes = 0;
    QStringList pictures;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        if (++files > kMaxBundleFiles)
            return QStringLiteral("more than %1 files").arg(kMaxBundleFiles);
        bytes += info.size();
        if (bytes > kMaxBundleBytes)
            return QStringLiteral("more than %1 bytes").arg(kMaxBundleBytes);
        if (info.suffix() == QLatin1String("svg"))
            pictures.append(info.canonicalFilePath());
    }
    // The collected paths are canonical, so the root must be too for the relative path in the
    // message to come out right.
    const QString root = QFileInfo(folder).canonicalFilePath();
    for (const QString &svg : std::as_const(pictures)) {
        if (const auto why = svgRefusal(svg))
            return QStringLiteral("its picture %1 has %2").arg(QDir(root).relativeFilePath(svg), *why);
    }
    return std::nullopt;
}

// Pass the folders of all bundles in use: entries of a bundle left out are removed and have to be
// rendered again.
void pruneRenderCache(const QStringList &bundleFolders)
{
    const QString cache = cacheFolderSetting();
    if (cache.isEmpty() || !QFileInfo(cache).isDir())
        return;
    QSet<QString> used;
    for (const QString &folder : bundleFolders) {
        QDirIterator it(folder, {QStringLiteral("*.svg")}, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
        // The names are computed from size and date as they are now, so the entry of an edited
        // picture no longer matches and goes.
        while (it.hasNext())
            used.insert(pictureEntryName(it.nextFileInfo().canonicalFilePath()));
    }
    const QFileInfoList entries = QDir(cache).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        // Anything whose name this cache would not make is left alone, in case the folder holds
        // other files.
        if (!isEntryName(entry.fileName()) || used.contains(entry.fileName()))
            continue;
        // A symbolic link is removed as a link; its target is never emptied.
        const bool removed = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                                   : QFile::remove(entry.filePath());
        if (!removed)
            qCWarning(lcThemes) << "Cannot remove the stale theme picture" << entry.filePath();
    }
}

// Empties memory only; the cache folder keeps its renderings, and the next request reads them from
// there.
void clearSVGCache()
{
    QMutexLocker lock(&g_cacheMutex);
    g_svgCache.clear();
}

} // namespace ThemePictures
