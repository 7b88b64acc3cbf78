// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A platform image: pixels plus a size in points.
//
// The pixel size may differ from the point size: an image of 10 x 10 points drawn for a 2x screen
// holds 20 x 20 pixels. Images come from files, themes and notes, so decoding refuses anything
// larger than kMaxImagePixels before it allocates.

#include "platform/base/geometry.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace platform {

/// The largest decoded image accepted, in pixels (64 Mpixel: 256 MiB as ARGB32).
inline constexpr qint64 kMaxImagePixels = 64LL * 1024 * 1024;

class Image
{
public:
    /// A null image: size zero, no pixels.
    Image() = default;
    /// Pixels with a point size; an empty size means the pixel size divided by the image's device
    /// pixel ratio.
    explicit Image(const QImage &pixels, Size pointSize = {});

    /// The image in the file at `path` (PNG, JPEG, TIFF, SVG, ... whatever Qt reads); null when
    /// unreadable or too large (logged). An SVG is rendered at its own size.
    [[nodiscard]] static Image fromFile(const QString &path);
    /// The image encoded in `data`; `formatHint` is a suffix such as "png" or "svg" (may be empty).
    [[nodiscard]] static Image fromData(const QByteArray &data, const QByteArray &formatHint = {});
    /// The main bundle's image resource `name` (with or without a suffix; png, svg, tiff, tif, jpg,
    /// jpeg tried in that order; "<name>@2x.png" is used for a 2x screen when present and counts as
    /// half its pixel size). Null when there is none. Results are cached per name.
    [[nodiscard]] static Image named(const QString &name);
    /// Forgets the images named() has cached (after the main bundle path changes).
    static void clearNamedCache();

    [[nodiscard]] bool isNull() const { return m_pixels.isNull(); }
    /// The size in points; zero for a null image.
    [[nodiscard]] Size size() const { return m_size; }
    void setSize(Size pointSize) { m_size = pointSize; }
    /// The size in pixels.
    [[nodiscard]] QSize pixelSize() const { return m_pixels.size(); }
    /// Pixels per point horizontally (1 for a null image).
    [[nodiscard]] double scale() const;
    /// All pixels, top row first.
    [[nodiscard]] const QImage &qimage() const { return m_pixels; }

    /// The pixels that show the part `proposedRect` (in points, y-up from the image's bottom-left) of
    /// the image; the whole image for an empty rectangle or one that covers it. Null for a null image.
    [[nodiscard]] QImage cgImage(const Rect &proposedRect = {}) const;

private:
    QImage m_pixels;
    Size m_size;
};

/// Decodes an image with Qt's readers, refusing more than `maxPixels` before decoding. Null on
/// failure, with the reason in `error`. `scaledSize`, when valid, asks vector formats (SVG) to render
/// at that pixel size.
[[nodiscard]] QImage decodeImage(const QByteArray &data, const QByteArray &formatHint, QString *error = nullptr,
                                 QSize scaledSize = {}, qint64 maxPixels = kMaxImagePixels);

} // namespace platform
