// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pixel work of the layer renderer on premultiplied ARGB32 rows: blending, nearest-pixel
// spans and transposed copies. Internal to platform/layers.

#include <QImage>
#include <QPoint>
#include <QtGlobal>

#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include <algorithm>

class QPainter;

namespace platform::layerpixels {

// Premultiplied `p` over `under`, divided by 255 exactly enough that an opaque pixel under a
// translucent one stays opaque.
inline quint32 over(quint32 p, quint32 under)
{
    const quint32 keep = 255 - (p >> 24);
    quint32 rb = (under & 0xff00ff) * keep;
    rb = ((rb + ((rb >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 ag = ((under >> 8) & 0xff00ff) * keep;
    ag = (ag + ((ag >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return p + rb + ag;
}

// Source pixel `p` over `*out` with `Blend`, else in place of it.
template <bool Blend>
inline void putPixel(quint32 *out, quint32 p)
{
    if (!Blend) {
        *out = p;
        return;
    }
    const quint32 a = p >> 24;
    if (a == 255)
        *out = p;
    else if (a != 0)
        *out = over(p, *out);
}

#ifdef __SSE2__
// Four pixels over `out` with `Blend` (stored as they are when all are opaque, skipped when all
// are clear), else in place of it.
template <bool Blend>
inline void putFour(quint32 *out, __m128i p)
{
    if (!Blend) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), p);
        return;
    }
    const int alpha = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_srli_epi32(p, 24), _mm_set1_epi32(255)));
    if (alpha == 0xffff) {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), p);
        return;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(p, 24), _mm_setzero_si128())) == 0xffff)
        return;
    alignas(16) quint32 pixels[4];
    _mm_store_si128(reinterpret_cast<__m128i *>(pixels), p);
    for (int i = 0; i < 4; ++i)
        putPixel<true>(out + i, pixels[i]);
}
#endif

// Premultiplied `p` scaled by `a` / 256.
inline quint32 scaled(quint32 p, quint32 a)
{
    return ((((p & 0xff00ff) * a) >> 8) & 0xff00ff) | ((((p >> 8) & 0xff00ff) * a) & 0xff00ff00);
}

// Device pixels x0..x1 of one row from picture row `in`, of which pixels uMin..uMax - 1 may be
// read: device pixel x shows the picture pixel nearest to u = start + x·step (16.16 fixed
// point), at `alpha` / 256.
void drawSpan(quint32 *out, const quint32 *in, int x0, int x1, qint64 start, qint64 step, int uMin, int uMax,
              quint32 alpha);

// The nearest picture pixels, at full strength, over a row: the common case of an opaque panel's
// silhouette, kept apart so that it does little more than copy.
void drawSpanNearest(quint32 *out, const quint32 *in, int x0, int x1, qint64 start, qint64 step, int uMin, int uMax);

// One colour over device pixels x0..x1 of a row.
void fillSpan(quint32 *out, int x0, int x1, quint32 p);

// Draws the transpose of `source` at `at` of `target` in one pass: over it with `Blend`, else
// in place of it. It walks cache-sized blocks; inside them, four-by-four tiles are turned in
// registers, so that reads and writes both go four pixels at a time.
template <bool Blend>
void transposeInto(const QImage &source, QImage &target, QPoint at)
{
    constexpr int kBlock = 32;
    const int w = source.width();
    const int h = source.height();
    const qsizetype srcStride = source.bytesPerLine() / 4;
    const qsizetype dstStride = target.bytesPerLine() / 4;
    const auto *s = reinterpret_cast<const quint32 *>(source.constBits());
    auto *d = reinterpret_cast<quint32 *>(target.bits()) + at.y() * dstStride + at.x();
    for (int by = 0; by < h; by += kBlock)
        for (int bx = 0; bx < w; bx += kBlock) {
            const int yEnd = std::min(by + kBlock, h);
            const int xEnd = std::min(bx + kBlock, w);
            int y = by;
#ifdef __SSE2__
            for (; y + 4 <= yEnd; y += 4) {
                int x = bx;
                for (; x + 4 <= xEnd; x += 4) {
                    const quint32 *in = s + y * srcStride + x;
                    __m128 r0 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in)));
                    __m128 r1 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + srcStride)));
                    __m128 r2 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 2 * srcStride)));
                    __m128 r3 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 3 * srcStride)));
                    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
                    quint32 *out = d + x * dstStride + y;
                    putFour<Blend>(out, _mm_castps_si128(r0));
                    putFour<Blend>(out + dstStride, _mm_castps_si128(r1));
                    putFour<Blend>(out + 2 * dstStride, _mm_castps_si128(r2));
                    putFour<Blend>(out + 3 * dstStride, _mm_castps_si128(r3));
                }
                // The block's last columns when its width is not a multiple of four.
                for (; x < xEnd; ++x)
                    for (int i = 0; i < 4; ++i)
                        putPixel<Blend>(d + x * dstStride + y + i, s[(y + i) * srcStride + x]);
            }
#endif
            for (; y < yEnd; ++y)
                for (int x = bx; x < xEnd; ++x)
                    putPixel<Blend>(d + x * dstStride + y, s[y * srcStride + x]);
        }
}


void blendTransposed(const QImage &source, QImage &target, QPoint at);

// The painter's device when drawing can go straight into its pixels: an ARGB32 premultiplied
// image painted source over, fully opaque and unclipped.
QImage *plainImageTarget(QPainter &painter);

// Draws `source` over `target` at `at`, source over.
void blendOver(const QImage &source, QImage &target, QPoint at);

} // namespace platform::layerpixels
