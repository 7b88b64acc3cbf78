// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Draws a layer tree with QPainter.
//
// Every layer that draws is a plane, so its projection to the device is a homography: the layer's
// 3-D matrix with z dropped (QMatrix4x4::toTransform). Pictures under an affine projection go to
// QPainter as they are. A plane turned about a horizontal axis maps each device row to one row of
// its picture, scaled; such planes are drawn row by row with QPainter's affine blit, which is
// several times faster than its general perspective path and exact to the row. Trees whose
// planes turn about a vertical axis are drawn transposed and turned back at the end, so that they
// take the same path. Anything else takes QPainter's perspective path.

#include "platform/base/geometry.h"

#include <QImage>

#include <optional>

class QPainter;

namespace platform {

class GraphicsContext;
class Layer;

/// Draws `root` into the context: the root's frame, transform and the layers below it are taken in
/// the context's user space. `time` (layer clock seconds; now when unset) picks animation values.
void renderLayer(const Layer &root, GraphicsContext &context, std::optional<double> time = {});

/// Draws `root` into `painter`, whose logical coordinates are y-down and `height` points high; the
/// root is placed in y-up coordinates of that space.
void renderLayer(const Layer &root, QPainter &painter, double height, std::optional<double> time = {});

/// A transparent image of `size` points at `scale` pixels per point with `root` drawn in its y-up
/// space.
[[nodiscard]] QImage renderLayerToImage(const Layer &root, Size size, double scale = 1.0,
                                        std::optional<double> time = {});

} // namespace platform
