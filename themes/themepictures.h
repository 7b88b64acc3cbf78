// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Pictures of theme bundles: finding an image name's file inside its bundle, decoding the stored
// forms (zlib SVG, zlib PNG, plain TIFF) with caps, rendering SVG with the colour hook, and the
// aspect-fit drawing into a bitmap that samples and renders share.
//
// A picture is a QImage whose devicePixelRatio is pixels per point, so deviceIndependentSize() is
// its size in points.

#include "platform/base/color.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace ThemePictures {

/// Longest side, in pixels, of any decoded or rendered picture.
inline constexpr int kMaxPixelSide = 4096;
/// What one SVG picture may cost: its inflated text, its elements (the '<' of its tags), and the
/// time to read and render it. A picture past a cap is refused, said in the log, and not tried
/// again while its file stays the same.
inline constexpr qsizetype kMaxSVGBytes = qsizetype(4) << 20;
inline constexpr qsizetype kMaxSVGElements = 50000;
inline constexpr int kMaxSVGRenderMs = 1000;

/// What a whole bundle may hold: files, and bytes as stored.
inline constexpr qsizetype kMaxBundleFiles = 2000;
inline constexpr qint64 kMaxBundleBytes = qint64(64) << 20;

/// Where rendered SVG pictures are kept between runs (nothing: not kept); tests point it elsewhere.
void setRenderCacheFolder(const QString &folder);
[[nodiscard]] QString renderCacheFolder();

/// The regular file `fileName` directly or below `folder`, refusing absolute names, parent
/// references and anything (a symbolic link, say) that resolves outside the folder.
[[nodiscard]] std::optional<QString> fileInFolder(const QString &folder, const QString &fileName);
/// True for an image name that may be looked up at all: relative, without ".." components.
[[nodiscard]] bool isSafeImageName(const QString &name);

/// The picture `name` of the bundle folder `folder`: name.svg, then name@2x.png (scale above 1),
/// name.png, name@2x.tiff (scale above 1), then name.tiff. "TAB1" and "TAB2" read "TAB1Sample" and
/// "TAB2Sample". SVG is rendered at `scale` with `svgColor` painted in place of the note yellow.
[[nodiscard]] QImage imageForName(const QString &name, const QString &folder, double scale,
                                  const std::optional<platform::Color> &svgColor);

/// Inflated SVG text rendered at its own size times `scale` (size in points = pixel size); null
/// past the caps above, with the reason in `refusal`.
[[nodiscard]] QImage renderSVG(const QByteArray &svgText, double scale, const std::optional<platform::Color> &svgColor,
                               QString *refusal = nullptr);
/// Decoded PNG or TIFF bytes, refusing pictures larger than kMaxPixelSide.
[[nodiscard]] QImage decodeImage(const QByteArray &bytes, const char *format);

/// `image` drawn into a new transparent bitmap of `pixels`: aspect fit, centred across, standing on
/// the bottom edge. Null for an empty size or one past kMaxPixelSide.
[[nodiscard]] QImage createImageForSize(const QImage &image, QSize pixels);

/// Why the SVG file `svg` (a canonical path) may not be drawn: past the caps of bytes or elements,
/// or once too slow to draw. Nothing when it may. The answer is kept in the cache folder while the
/// file stays the same, so each refusal is told to the log once.
[[nodiscard]] std::optional<QString> svgRefusal(const QString &svg);
/// Why the bundle folder `folder` may not be used: more files or bytes than a bundle may hold, or
/// a picture svgRefusal() refuses. Nothing when it may.
[[nodiscard]] std::optional<QString> bundleRefusal(const QString &folder);
/// Removes what the cache folder keeps of picture files that are no longer in `bundleFolders` as
/// they are now (bundles removed, pictures changed).
void pruneRenderCache(const QStringList &bundleFolders);

/// Empties the store of rendered SVG pictures.
void clearSVGCache();

} // namespace ThemePictures
