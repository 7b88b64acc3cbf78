// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/layerpixels_p.h"

#include "platform/layers/layerrenderer.h"

#include <QPainter>

namespace platform {

namespace layerpixels {

// Device pixels x0..x1 of one row from picture row `in`, of which pixels uMin..uMax - 1 may be
// read: device pixel x shows the picture pixel nearest to u = start + x·step (16.16 fixed
// point), at `alpha` / 256.
void drawSpan(quint32 *out, const quint32 *in, int x0, int x1, qint64 start, qint64 step, int uMin, int uMax,
              quint32 alpha)
{
    qint64 u = start + x0 * step;
    for (int x = x0; x <= x1; ++x, u += step) {
        quint32 p = in[std::clamp(int(u >> 16), uMin, uMax - 1)];
        if (alpha < 256)
            p = scaled(p, alpha);
        putPixel<true>(out + x, p);
    }
}

// The nearest picture pixels, at full strength, over a row: the common case of an opaque panel's
// silhouette, kept apart so that it does little more than copy.
void drawSpanNearest(quint32 *out, const quint32 *in, int x0, int x1, qint64 start, qint64 step, int uMin, int uMax)
{
    qint64 u = start + x0 * step;
    for (int x = x0; x <= x1; ++x, u += step) {
        const quint32 p = in[std::clamp(int(u >> 16), uMin, uMax - 1)];
        if ((p >> 24) == 255) [[likely]]
            out[x] = p;
        else if (p)
            out[x] = over(p, out[x]);
    }
}

// One colour over device pixels x0..x1 of a row.
void fillSpan(quint32 *out, int x0, int x1, quint32 p)
{
    if ((p >> 24) == 255)
        std::fill(out + x0, out + x1 + 1, p);
    else if (p != 0)
        for (int x = x0; x <= x1; ++x)
            out[x] = over(p, out[x]);
}

void blendTransposed(const QImage &source, QImage &target, QPoint at)
{
    transposeInto<true>(source, target, at);
}

// The painter's device when drawing can go straight into its pixels: an ARGB32 premultiplied
// image painted source over, fully opaque and unclipped.
QImage *plainImageTarget(QPainter &painter)
{
    auto *image = dynamic_cast<QImage *>(painter.device());
    if (image && image->format() == QImage::Format_ARGB32_Premultiplied && !painter.hasClipping()
        && painter.opacity() == 1 && painter.compositionMode() == QPainter::CompositionMode_SourceOver)
        return image;
    return nullptr;
}

// Draws `source` over `target` at `at`, source over.
void blendOver(const QImage &source, QImage &target, QPoint at)
{
    const QRect area = QRect(at, source.size()).intersected(target.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *in = reinterpret_cast<const quint32 *>(source.constScanLine(y - at.y())) - at.x();
        auto *out = reinterpret_cast<quint32 *>(target.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const quint32 p = in[x];
            const quint32 alpha = p >> 24;
            if (alpha == 255)
                out[x] = p;
            else if (alpha)
                out[x] = over(p, out[x]);
        }
    }
}

} // namespace layerpixels

QImage transposedImage(const QImage &source)
{
    if (source.isNull())
        return {};
    const QImage src = source.format() == QImage::Format_ARGB32_Premultiplied
                           ? source
                           : source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.height(), src.width(), QImage::Format_ARGB32_Premultiplied);
    layerpixels::transposeInto<false>(src, out, {0, 0});
    return out;
}

} // namespace platform
