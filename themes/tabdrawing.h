// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drawing pieces shared by the tab themes: rounded rectangles with elliptical corners, soft drop
// shadows (the drawing context has none, so they are blurred here from an offscreen alpha layer),
// and bitmaps rendered through a y-up context at the largest screen scale.

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/base/path.h"

#include <QFont>
#include <QImage>
#include <QTransform>

#include <functional>

namespace TabDrawing {

/// A rounded rectangle with quarter-ellipse corners of ovalWidth x ovalHeight (the drawing
/// utilities' rule); points mapped by `transform`; filled with the winding rule.
[[nodiscard]] platform::Path roundedRectPath(const platform::Rect &rect, double ovalWidth, double ovalHeight,
                                             const QTransform &transform = {});

/// The default shadow colour: black at one third.
[[nodiscard]] platform::Color defaultShadowColor();

/// `image` with its alpha spread by a Gaussian of `sigma` pixels, every pixel `color` (premultiplied).
[[nodiscard]] QImage shadowOf(const QImage &image, double sigma, const platform::Color &color);

/// Fills `path` (user space) with `fill` over a shadow: `offset` and `blur` in the context's base
/// space, as a context shadow is given.
void fillPathWithShadow(platform::GraphicsContext &context, const platform::Path &path, const platform::Color &fill,
                        platform::Point offset, double blur, const platform::Color &shadowColor);

/// A transparent bitmap of `width` x `height` points at `scale` pixels per point (pixel sizes
/// truncated), drawn by `draw` into a y-up context scaled by `scale` with the rectangle in points;
/// null for an empty or oversized bitmap. The image's device pixel ratio stays 1: tab bitmaps are
/// measured in pixels.
[[nodiscard]] QImage renderBitmap(double width, double height, double scale,
                                  const std::function<void(platform::GraphicsContext &, const platform::Rect &)> &draw);

/// The system font at `pixelSize` logical pixels (the tab sizes are in points, one pixel each).
[[nodiscard]] QFont systemFont(double pixelSize, bool bold);

/// Draws `image` (device pixel ratio ignored) into `rect` the right way up.
void drawImageUpright(platform::GraphicsContext &context, const platform::Rect &rect, const QImage &image);

} // namespace TabDrawing
