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

/// Where rendering time went, in milliseconds, summed over every render while installed.
struct LayerRenderTimings {
    double pictures = 0; ///< contents of opaque layers (a fold's panels)
    double overlays = 0; ///< other contents (shading pictures, the tab)
    double shadows = 0; ///< drop shadows: silhouette, blur and blend
    double transposing = 0; ///< turning drawings made with x and y swapped back
    double clearing = 0; ///< clearing what the last frame drew (LayerFrameBuffer)
};

/// Installs timings to add to (nullptr: none, the default). For benchmarks; main thread only.
void setLayerRenderTimings(LayerRenderTimings *timings);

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

/// A picture of a layer tree kept from frame to frame, the way an on-screen view draws: each render
/// clears only what the last one may have drawn, then draws the tree, so that a small fold in a
/// large window touches few pixels, and nothing is allocated per frame.
class LayerFrameBuffer
{
public:
    LayerFrameBuffer() = default;
    /// Leaves its picture for the next buffer of the same size: a fresh one costs page faults on
    /// the first frame of every animation.
    ~LayerFrameBuffer();
    LayerFrameBuffer(const LayerFrameBuffer &) = delete;
    LayerFrameBuffer &operator=(const LayerFrameBuffer &) = delete;

    /// Draws `root`, placed in the y-up space of `size` points at `scale` pixels per point, at
    /// layer clock `time`. Returns the pixels that may differ from the last render's.
    QRect render(const Layer &root, Size size, double scale, double time);
    /// Readies everything a render of `root` at `time` needs, for a picture of `size` at `scale`:
    /// the picture itself, the renderer's working images and first-use caches, so that an
    /// animation's first frames pay no page faults. Call it before the animation starts, with the
    /// tree in its costliest state; the next render draws in full whatever it shows.
    void prepare(const Layer &root, Size size, double scale, double time);
    /// Copies the part of the picture under `rect` (logical coordinates, top-left origin) in place
    /// of what `painter` holds there.
    void draw(QPainter &painter, const QRect &rect) const;
    /// The picture, premultiplied ARGB32 with the scale as its device pixel ratio.
    [[nodiscard]] const QImage &image() const { return m_image; }

private:
    QImage m_image;
    // Pixels the last render may have touched.
    QRect m_drawn;
    // What the window holds no longer matches the picture: the next render reports all of it.
    bool m_whole = false;
};

/// `image` with x and y swapped, premultiplied ARGB32.
[[nodiscard]] QImage transposedImage(const QImage &image);

} // namespace platform
