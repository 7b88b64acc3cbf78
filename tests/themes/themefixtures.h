// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small theme bundles made on the spot: description lists, zlib-compressed SVG and PNG pictures,
// and marker pictures whose coloured sides show how a tab was turned.

#include <QColor>
#include <QImage>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace themetest {

/// Writes `characters` as the XML description file "<key>.plist" of `bundle` (made if missing).
void writeDescription(const QString &bundle, const QString &key, const QVariantList &characters);
/// Writes `image` as the zlib-compressed PNG "<name>.png" (name may carry "@2x").
void writeZlibPNG(const QString &bundle, const QString &name, const QImage &image);
/// Writes `svg` as the zlib-compressed "<name>.svg".
void writeZlibSVG(const QString &bundle, const QString &name, const QByteArray &svg);
/// A plain SVG document of w x h filled with `fill`.
[[nodiscard]] QByteArray solidSVG(int w, int h, const QString &fill, const QString &extra = {});

/// A w x h picture (devicePixelRatio 1): grey body, a red row along its bottom (screen-edge) side
/// and a blue block at its left end, so every turn and mirror shows.
[[nodiscard]] QImage markerImage(int w, int h);

/// Character dictionary with an ID and the given keys.
[[nodiscard]] QVariantMap character(const QString &id, const QVariantMap &keys = {});

/// True when every pixel is fully transparent.
[[nodiscard]] bool isBlank(const QImage &image);
/// The number of pixels in `rect` (y-down image coordinates) whose colour is dark and opaque.
[[nodiscard]] int darkPixels(const QImage &image, const QRect &rect);

/// Removes every defaults key the themes read, so tests start from a first run.
void resetThemeDefaults();

/// Dominant colour class of a pixel: 'r' red, 'b' blue, 'g' grey body, 't' transparent, '?' other.
[[nodiscard]] char classify(QRgb pixel);

} // namespace themetest
