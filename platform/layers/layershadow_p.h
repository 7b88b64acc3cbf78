// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The soft shadows of the layer renderer: a silhouette's alpha blurred at a reduced size and
// blended back around the content. Internal to platform/layers.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>

#include <array>
#include <utility>
#include <vector>

namespace platform::layerpixels {

// Working memory of the shadows, kept from frame to frame (one set per nesting depth): fresh
// buffers per frame cost page faults and zeroing.
struct ShadowBuffers {
    std::vector<int> alpha;
    std::vector<int> line;
    std::vector<int> column;
    std::vector<int> sums;
    std::vector<quint32> shade;
    std::vector<std::pair<int, int>> runs;

    template <typename T>
    static T *sized(std::vector<T> &buffer, size_t size)
    {
        if (buffer.size() < size)
            buffer.resize(size);
        return buffer.data();
    }
};

/// The buffers of nesting depth `depth`.
ShadowBuffers &shadowBuffers(int depth);

// The alpha of a silhouette already drawn at the reduced size, blurred by `radius` reduced pixels,
// in `buffers.alpha` (one int per pixel, rows packed) until their next use.
const int *blurredSilhouette(const QImage &silhouette, int radius, ShadowBuffers &buffers);

// `color` premultiplied by each alpha 0..255.
std::array<quint32, 256> premultipliedRamp(const QColor &color);

// Draws the shadow whose reduced alpha plane is `shade` (`size` reduced pixels, each `factor`
// pixels across, its pixel (0, 0) at `shadeAt` of `target`), in the colours of `ramp` at `alpha`,
// where the layer's content will not cover it: `silhouette` (the same reduction, its pixel (0, 0)
// at `silhouetteAt`) says where the content is opaque. The plane is sampled back smoothly: each
// target row mixes its two reduced rows once, then each pixel its two reduced columns.
void blendShadowAround(QImage &target, const int *shade, QSize size, QPoint shadeAt, const QImage &silhouette,
                       QPoint silhouetteAt, int factor, float alpha, const std::array<quint32, 256> &ramp,
                       ShadowBuffers &buffers);

} // namespace platform::layerpixels
