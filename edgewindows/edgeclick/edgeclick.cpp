// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/edgeclick/edgeclick.h"

#include "edges/edgewindowslog.h"
#include "platform/graphics/image.h"
#include "platform/text/rtfreader.h"
#include "settings/settings.h"

#include "themes/theme.h"

#include <QFileInfo>
#include <QPainter>
#include <QMimeData>
#include <QUrl>

#include <cmath>

namespace EdgeClick {

namespace {

// Places thin strips along a screen's edges, keeps the choice of edges per screen, and turns a
// drag into the contents of new notes or folder items. For a drop, kindForDrag() decides between
// the two and contentsForDrop() then reads the same data through the same helpers, so both must
// agree on what counts as text, link or folder. The edge choice travels as a bit mask between the
// settings, the strips and the toggles. The remaining functions make the preview picture of a tab
// and find its origin.
const QStringList kRtfTypes{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"), QStringLiteral("text/richtext")};

/// Folders that are one document to the user, and are never folder items.
bool isPackage(const QFileInfo &info)
{
    static const QStringList extensions{QStringLiteral("rtfd"), QStringLiteral("app"), QStringLiteral("bundle"),
                                        QStringLiteral("ktskp"), QStringLiteral("skiffpanetheme")};
    // The directory test comes first, so a plain file that merely has one of these suffixes is no
    // package.
    return info.isDir() && extensions.contains(info.suffix(), Qt::CaseInsensitive);
}

QByteArray rtfData(const QMimeData &data)
{
    // The order of kRtfTypes is the order of preference: the first type present is taken, even if
    // its data is empty.
    for (const QString &type : kRtfTypes)
        if (data.hasFormat(type))
            return data.data(type);
    return {};
}

QStringList draggedPaths(const QMimeData &data)
{
    QStringList paths;
    for (const QUrl &url : data.urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

/// The dragged web addresses (not files), each with the title the drag gives it, when any.
QStringList webLinks(const QMimeData &data)
{
    QStringList links;
    // QUrl stores the scheme in lower case, so the plain comparison also matches an address
    // written with HTTP.
    for (const QUrl &url : data.urls())
        if (!url.isLocalFile() && (url.scheme() == u"http" || url.scheme() == u"https"))
            links << url.toString();
    return links;
}

/// The dragged text, unless it only spells out the dragged files (as file managers add it).
QString ownText(const QMimeData &data)
{
    if (!data.hasText())
        return {};
    const QString text = data.text();
    QStringList files;
    for (const QUrl &url : data.urls())
        if (url.isLocalFile())
            files << url.toString() << url.toLocalFile();
    if (files.isEmpty())
        return text;
    // Trimming each line also drops the carriage return of CRLF text. If only line breaks remain
    // beside the files there are no lines at all, all_of is true, and the text counts as none.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    const bool onlyFiles = std::all_of(lines.begin(), lines.end(), [&](const QString &line) {
        return files.contains(line.trimmed());
    });
    return onlyFiles ? QString() : text;
}

} // namespace

QList<Strip> stripsForScreen(const platform::Rect &frame, qint64 mask)
{
    // Strips are 2 thick and stop 5 short of each corner, so neighbours don't overlap. A 1000 by
    // 800 screen at the origin gets a bottom strip from x 5 to 995 and a right strip from x 998, y
    // 5 to 795.
    const double x = frame.origin.x, y = frame.origin.y, w = frame.size.width, h = frame.size.height;
    QList<Strip> strips;
    if (mask & kBottomEdge)
        strips.append({KTAnchorBottom, {{x + 5, y}, {w - 10, 2}}});
    if (mask & kTopEdge)
        strips.append({KTAnchorTop, {{x + 5, y + h - 1}, {w - 10, 2}}});
    if (mask & kLeftEdge)
        strips.append({KTAnchorLeft, {{x, y + 5}, {2, h - 10}}});
    if (mask & kRightEdge)
        strips.append({KTAnchorRight, {{x + w - 2, y + 5}, {2, h - 10}}});
    return strips;
}

qint64 edgeMaskForScreen(qsizetype index)
{
    return Settings::shared().edgeClickWindow(index);
}

void setEdgeMaskForScreen(qsizetype index, qint64 mask)
{
    // Bits outside the four edges are dropped before storing; reading hands the stored value back
    // as it is.
    Settings::shared().setEdgeClickWindow(index, mask & kAllEdges);
}

bool makesFolderItem(const QString &path)
{
    const QFileInfo dragged(path);
    // Resolves symbolic links, and is empty for a path that doesn't exist, such as a link with a
    // missing target.
    const QString resolved = dragged.canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    const QFileInfo info(resolved);
    if (isPackage(info))
        return false;
    // The folder and package tests look at the resolved target, so a link to a package is refused.
    // The suffix is that of the dragged name itself, compared with case.
    return info.isDir() || dragged.suffix() == u"savedSearch";
}

DragKind kindForDrag(const QMimeData &data)
{
    // Note content wins over folders: a folder dragged together with text of its own makes a note.
    if (!webLinks(data).isEmpty() || !rtfData(data).isEmpty() || !ownText(data).isEmpty())
        return DragKind::Note;
    // One suitable path is enough; contentsForDrop() later leaves out the others.
    for (const QString &path : draggedPaths(data))
        if (makesFolderItem(path))
            return DragKind::FolderItem;
    return DragKind::None;
}

QString folderItemThemeKey()
{
    return Settings::shared().miniFolderTitle() ? QStringLiteral("miniktskp")
                                                                                       : QStringLiteral("ktskp");
}

QList<KTEdgeContents> contentsForDrop(const QMimeData &data)
{
    switch (kindForDrag(data)) {
    case DragKind::None:
        return {};
    case DragKind::Note:
        // Formatted text is preferred, then plain text, then links. Data that can't be read as RTF
        // falls through to the plain text.
        if (const QByteArray rtf = rtfData(data); !rtf.isEmpty())
            if (const std::optional<platform::RichTextDocument> read = platform::readRtf(rtf))
                return {read->text};
        if (const QString text = ownText(data); !text.isEmpty())
            return {text};
        return {webLinks(data).join(u'\n')};
    case DragKind::FolderItem:
        break;
    }
    // Each folder becomes an item of its own, a list holding its single resolved path, in the
    // order of the drag.
    QList<KTEdgeContents> items;
    for (const QString &path : draggedPaths(data))
        if (makesFolderItem(path))
            items.append(QStringList{QFileInfo(path).canonicalFilePath()});
    return items;
}

QImage imageRotated(const QImage &image, float degrees)
{
    if (std::fmod(degrees, 90.0f) != 0.0f)
        qCWarning(lcEdgeWindows) << "This code has only been tested for multiples of 90 degrees. (TODO: test and remove this line)";
    // fmod keeps the sign, so 450 becomes 90 while -90 stays -90; the size tests below therefore
    // use the absolute value.
    const float r = std::fmod(degrees, 360.0f);
    if (r == 0.0f || image.isNull())
        return image;
    const int w = image.width();
    const int h = image.height();
    QSize size(w, h);
    // Quarter turns swap the sides, so 40 by 100 becomes 100 by 40. Angles off the right-angle
    // grid get a square 20 larger than the longer side, here 120 by 120.
    if (std::abs(r) == 90.0f || std::abs(r) == 270.0f)
        size = QSize(h, w);
    else if (std::abs(r) != 180.0f)
        size = QSize(std::max(w, h) + 20, std::max(w, h) + 20);
    QImage rotated(size, QImage::Format_ARGB32_Premultiplied);
    rotated.setDevicePixelRatio(image.devicePixelRatio());
    rotated.fill(Qt::transparent);
    QPainter painter(&rotated);
    // The painter works in device pixels; the image's own coordinates are y-down, so a turn that is
    // counter-clockwise on screen is a negative angle here.
    painter.scale(1 / image.devicePixelRatio(), 1 / image.devicePixelRatio());
    // With the origin moved to the centre of the result, drawing the source at minus half its own
    // size turns it about its middle.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(-r);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QImage source = image;
    // The copy is drawn pixel for pixel; with its own ratio it would be scaled down once more. The
    // caller's image keeps its ratio.
    source.setDevicePixelRatio(1);
    painter.drawImage(QPointF(-w / 2.0, -h / 2.0), source);
    painter.end();
    return rotated;
}

QImage previewImage(Theme *theme, KTAnchor anchor)
{
    QImage image = theme ? theme->createScaledImageForAnchor(anchor, 0) : QImage();
    if (!image.isNull())
        return image;
    const platform::Image placeholder = platform::Image::named(QStringLiteral("ThemePlaceholder"));
    if (placeholder.isNull())
        return {};
    image = placeholder.qimage();
    // Makes the picture show at the placeholder's size in points: 128 pixels for a width of 64
    // give a ratio of 2. The check avoids dividing by zero.
    if (placeholder.size().width > 0)
        image.setDevicePixelRatio(image.width() / placeholder.size().width);
    // Only the placeholder is turned, being used upright for the bottom edge; a theme's picture is
    // returned above as the theme made it.
    switch (anchor) {
    case KTAnchorRight: return imageRotated(image, 90);
    case KTAnchorLeft: return imageRotated(image, -90);
    case KTAnchorTop: return imageRotated(image, 180);
    default: return image;
    }
}

platform::Point previewOrigin(KTAnchor anchor, const platform::Point &p, const platform::Size &size, double descender)
{
    // The picture is centred on the point along the edge, and across it the descender reaches past
    // the point. For a size of 60 by 40 and a descender of 8, the point (100, 0) at the bottom
    // gives (70, -8), and (100, 800) at the top gives (70, 768), so the picture ends at 808.
    switch (anchor) {
    case KTAnchorTop: return {p.x - size.width / 2, p.y - size.height + descender};
    case KTAnchorLeft: return {p.x - descender, p.y - size.height / 2};
    case KTAnchorRight: return {p.x - size.width + descender, p.y - size.height / 2};
    default: return {p.x - size.width / 2, p.y - descender};
    }
}

EdgeToggles togglesForMask(qint64 mask)
{
    // The values are positional, so their order must stay that of the fields in EdgeToggles.
    return {bool(mask & kTopEdge), bool(mask & kBottomEdge), bool(mask & kLeftEdge), bool(mask & kRightEdge)};
}

qint64 maskForToggles(const EdgeToggles &toggles)
{
    return (toggles.left ? kLeftEdge : 0) | (toggles.right ? kRightEdge : 0) | (toggles.bottom ? kBottomEdge : 0) |
           (toggles.top ? kTopEdge : 0);
}

} // namespace EdgeClick
