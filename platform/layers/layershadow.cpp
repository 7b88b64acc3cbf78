// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/layershadow_p.h"

#include "platform/layers/layerpixels_p.h"

#include <climits>
#include <memory>

namespace platform::layerpixels {

namespace {

// One box pass of `radius` along a line of `n` values, from `in` into `out` (which must not
// overlap it); the ends repeat the edge values.
inline void boxLine(const int *in, int *out, int n, int radius, int inverse)
{
    auto at = [&](int i) { return in[std::clamp(i, 0, n - 1)]; };
    int sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += at(i);
    // Only the ends of the line reach past it: the middle runs without clamping.
    const int middleFrom = std::min(radius, n);
    const int middleTo = std::max(middleFrom, n - radius - 1);
    int i = 0;
    for (; i < middleFrom; ++i) {
        out[i] = (sum * inverse) >> 16;
        sum += at(i + radius + 1) - at(i - radius);
    }
    for (; i < middleTo; ++i) {
        out[i] = (sum * inverse) >> 16;
        sum += in[i + radius + 1] - in[i - radius];
    }
    for (; i < n; ++i) {
        out[i] = (sum * inverse) >> 16;
        sum += at(i + radius + 1) - at(i - radius);
    }
}

// Blurs an 8-bit alpha plane in place with two box passes each way (close to a Gaussian). Rows
// are blurred twice while they are in the cache; columns keep running sums over whole rows, from
// the plane into a second one and back, so that nothing strides and nothing is copied.
void boxBlurAlpha(int *alpha, int w, int h, int radius, ShadowBuffers &buffers)
{
    if (radius <= 0 || w <= 0 || h <= 0)
        return;
    // Division by the window as a multiply and shift: exact enough for 8-bit alpha.
    const int inverse = (1 << 16) / (2 * radius + 1);
    int *line = ShadowBuffers::sized(buffers.line, size_t(w));
    for (int y = 0; y < h; ++y) {
        int *row = alpha + size_t(y) * w;
        boxLine(row, line, w, radius, inverse);
        boxLine(line, row, w, radius, inverse);
    }
    int *other = ShadowBuffers::sized(buffers.column, size_t(w) * h);
    int *sums = ShadowBuffers::sized(buffers.sums, size_t(w));
    auto columns = [&](const int *in, int *out) {
        auto row = [&](int y) { return in + size_t(std::clamp(y, 0, h - 1)) * w; };
        std::fill(sums, sums + w, 0);
        for (int i = -radius; i <= radius; ++i) {
            const int *src = row(i);
            for (int x = 0; x < w; ++x)
                sums[x] += src[x];
        }
        for (int y = 0; y < h; ++y) {
            int *dst = out + size_t(y) * w;
            const int *add = row(y + radius + 1);
            const int *sub = row(y - radius);
            for (int x = 0; x < w; ++x) {
                dst[x] = (sums[x] * inverse) >> 16;
                sums[x] += add[x] - sub[x];
            }
        }
    };
    columns(alpha, other);
    columns(other, alpha);
}

// Per reduced row of a silhouette, its opaque pixels when they form one run (first > last when
// they do not, or when there are none).
void opaqueRuns(const QImage &silhouette, std::vector<std::pair<int, int>> &runs)
{
    runs.resize(size_t(silhouette.height()));
    for (int y = 0; y < silhouette.height(); ++y) {
        const auto *a = reinterpret_cast<const quint32 *>(silhouette.constScanLine(y));
        int first = 0;
        int last = silhouette.width() - 1;
        while (first <= last && (a[first] >> 24) != 255)
            ++first;
        while (last >= first && (a[last] >> 24) != 255)
            --last;
        for (int x = first; x <= last; ++x)
            if ((a[x] >> 24) != 255) {
                first = 1;
                last = 0;
                break;
            }
        runs[size_t(y)] = {first, last};
    }
}

// The columns of reduced row `y` that are opaque in rows y - 1 to y + 1 as one run, shrunk by two
// reduced pixels on each side (the reduced drawing may reach a pixel further than the full one);
// empty (first > last) when there is none.
std::pair<int, int> coveredRun(const std::vector<std::pair<int, int>> &runs, int y)
{
    if (y < 1 || size_t(y) + 1 >= runs.size())
        return {1, 0};
    int first = INT_MIN;
    int last = INT_MAX;
    for (int row = y - 1; row <= y + 1; ++row) {
        const auto [f, l] = runs[size_t(row)];
        if (f > l)
            return {1, 0};
        first = std::max(first, f);
        last = std::min(last, l);
    }
    return {first + 2, last - 2};
}

} // namespace

ShadowBuffers &shadowBuffers(int depth)
{
    static std::vector<std::unique_ptr<ShadowBuffers>> buffers;
    while (size_t(depth) >= buffers.size())
        buffers.push_back(std::make_unique<ShadowBuffers>());
    return *buffers[depth];
}

// The alpha of a silhouette already drawn at the reduced size, blurred by `radius` reduced pixels,
// in `buffers.alpha` (one int per pixel, rows packed) until their next use.
const int *blurredSilhouette(const QImage &silhouette, int radius, ShadowBuffers &buffers)
{
    const int w = silhouette.width();
    const int h = silhouette.height();
    int *alpha = ShadowBuffers::sized(buffers.alpha, size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const auto *src = reinterpret_cast<const quint32 *>(silhouette.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = int(src[x] >> 24);
    }
    boxBlurAlpha(alpha, w, h, radius, buffers);
    return alpha;
}

// `color` premultiplied by each alpha 0..255.
std::array<quint32, 256> premultipliedRamp(const QColor &color)
{
    std::array<quint32, 256> ramp{};
    const QRgb c = color.rgb();
    for (int v = 0; v < 256; ++v)
        ramp[v] = (quint32(v) << 24) | (quint32(qRed(c) * v / 255) << 16) | (quint32(qGreen(c) * v / 255) << 8)
                  | quint32(qBlue(c) * v / 255);
    return ramp;
}

// Draws the shadow whose reduced alpha plane is `shade` (`size` reduced pixels, each `factor`
// pixels across, its pixel (0, 0) at `shadeAt` of `target`), in the colours of `ramp` at `alpha`,
// where the layer's content will not cover it: `silhouette` (the same reduction, its pixel (0, 0)
// at `silhouetteAt`) says where the content is opaque. The plane is sampled back smoothly: each
// target row mixes its two reduced rows once, then each pixel its two reduced columns.
void blendShadowAround(QImage &target, const int *shade, QSize size, QPoint shadeAt, const QImage &silhouette,
                       QPoint silhouetteAt, int factor, float alpha, const std::array<quint32, 256> &ramp,
                       ShadowBuffers &buffers)
{
    const QRect rect(shadeAt, size * factor);
    const QRect area = rect.intersected(target.rect());
    if (area.isEmpty() || alpha <= 0)
        return;
    const int a = int(std::clamp(alpha, 0.0f, 1.0f) * 256);
    const int w = size.width();
    // The reduced columns and weights of every target column, worked out once.
    struct Column {
        int x0, x1, w;
    };
    auto *columns = reinterpret_cast<Column *>(ShadowBuffers::sized(buffers.line, size_t(area.width()) * 3));
    for (int x = area.left(); x <= area.right(); ++x) {
        const int sx = ((x - rect.left()) * 256 + 128) / factor - 128;
        const int x0 = std::clamp(sx >> 8, 0, w - 1);
        columns[x - area.left()] = {x0, std::min(x0 + 1, w - 1), sx < 0 ? 0 : (sx & 255)};
    }
    int *mixed = ShadowBuffers::sized(buffers.sums, size_t(w));
    opaqueRuns(silhouette, buffers.runs);
    int cachedRow = -1;
    std::pair<int, int> run{1, 0};
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const int cy = (y - silhouetteAt.y()) >= 0 ? (y - silhouetteAt.y()) / factor : -1;
        if (cy != cachedRow) {
            cachedRow = cy;
            run = cy >= 0 ? coveredRun(buffers.runs, cy) : std::pair<int, int>{1, 0};
        }
        const int skipFrom = run.first <= run.second ? silhouetteAt.x() + run.first * factor : INT_MAX;
        const int skipTo = silhouetteAt.x() + (run.second + 1) * factor - 1;
        const int sy = ((y - rect.top()) * 256 + 128) / factor - 128;
        const int y0 = std::clamp(sy >> 8, 0, size.height() - 1);
        const int y1 = std::min(y0 + 1, size.height() - 1);
        const int wy = sy < 0 ? 0 : (sy & 255);
        const int *row0 = shade + size_t(y0) * w;
        const int *row1 = shade + size_t(y1) * w;
        // This row's reduced columns, alpha 0..255 at 8 more bits with the opacity applied: only
        // those the pixels beside the covered run read.
        bool any = false;
        auto mix = [&](int from, int to) {
            for (int i = from; i <= to; ++i) {
                mixed[i] = ((row0[i] * (256 - wy) + row1[i] * wy) >> 8) * a;
                any |= mixed[i] != 0;
            }
        };
        const int leftEnd = std::min(skipFrom, area.right() + 1) - 1;
        const int rightStart = std::max(skipFrom == INT_MAX ? area.left() : skipTo + 1, area.left());
        if (leftEnd >= area.left())
            mix(columns[0].x0, columns[leftEnd - area.left()].x1);
        if (rightStart <= area.right())
            mix(columns[rightStart - area.left()].x0, columns[area.width() - 1].x1);
        if (!any)
            continue;
        auto *out = reinterpret_cast<quint32 *>(target.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (x >= skipFrom && x <= skipTo) {
                x = skipTo;
                continue;
            }
            const Column &c = columns[x - area.left()];
            const int v = (mixed[c.x0] * (256 - c.w) + mixed[c.x1] * c.w) >> 16;
            // The shadow goes first into a cleared picture: mostly nothing lies under it.
            if (v > 0)
                out[x] = out[x] ? over(ramp[std::min(v, 255)], out[x]) : ramp[std::min(v, 255)];
        }
    }
}

} // namespace platform::layerpixels
