// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/layerrenderer.h"

#include "platform/graphics/graphicscontext.h"
#include "platform/layers/layer.h"
#include "platform/layers/layerpixels_p.h"
#include "platform/layers/layershadow_p.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPolygonF>

#ifdef __SSE2__
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <climits>
#include <memory>
#include <optional>
#include <vector>
#include <cmath>

namespace platform {

using namespace layerpixels;

namespace {

// Coefficients below this count as zero when classifying a projection.
constexpr double kSeparableEpsilon = 1e-6;
// Planes whose homogeneous coordinate falls to this are at or behind the eye and are not drawn.
constexpr double kMinW = 1e-4;

LayerRenderTimings *g_timings = nullptr;

// Adds the time of its scope to one field of the installed timings; costs nothing without them.
// Scopes inside a shadow's silhouette count as the shadow's.
class StepTimer
{
public:
    explicit StepTimer(double LayerRenderTimings::*field) : m_field(g_timings && !s_busy ? field : nullptr)
    {
        if (m_field) {
            s_busy = true;
            m_timer.start();
        }
    }
    ~StepTimer()
    {
        if (m_field) {
            g_timings->*m_field += double(m_timer.nsecsElapsed()) / 1e6;
            s_busy = false;
        }
    }
    StepTimer(const StepTimer &) = delete;
    StepTimer &operator=(const StepTimer &) = delete;

private:
    static inline bool s_busy = false;
    double LayerRenderTimings::*m_field;
    QElapsedTimer m_timer;
};

enum class Projection { Affine, RowSeparable, ColumnSeparable, General };

Projection classify(const QTransform &t)
{
    if (t.isAffine())
        return Projection::Affine;
    const double scale = std::abs(t.m11()) + std::abs(t.m22()) + 1.0;
    // y' (and w) independent of x: each device row shows one picture row.
    if (std::abs(t.m12()) < kSeparableEpsilon * scale && std::abs(t.m13()) < kSeparableEpsilon)
        return Projection::RowSeparable;
    if (std::abs(t.m21()) < kSeparableEpsilon * scale && std::abs(t.m23()) < kSeparableEpsilon)
        return Projection::ColumnSeparable;
    return Projection::General;
}

bool inFrontOfEye(const QTransform &t, const QRectF &r)
{
    for (const QPointF &p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
        if (t.m13() * p.x() + t.m23() * p.y() + t.m33() <= kMinW)
            return false;
    return true;
}

QMatrix4x4 flattening()
{
    QMatrix4x4 m;
    m(2, 2) = 0;
    return m;
}

// Where the layer's contents go inside its bounds, in its own coordinates.
QRectF contentsTarget(const Layer &layer, QSizeF pixels)
{
    const Rect b = layer.bounds();
    const QSizeF natural = pixels / layer.contentsScale();
    const bool flipped = layer.isFlippedSpace();
    QRectF r(b.x(), b.y(), natural.width(), natural.height());
    // "Top" is the visual top: maxY in y-up space, minY in flipped space.
    const double top = flipped ? b.minY() : b.maxY() - natural.height();
    const double bottom = flipped ? b.maxY() - natural.height() : b.minY();
    const double midX = b.midX() - natural.width() / 2;
    const double midY = b.midY() - natural.height() / 2;
    switch (layer.contentsGravity()) {
    case ContentsGravity::Resize:
        return {b.x(), b.y(), b.width(), b.height()};
    case ContentsGravity::Center:
        r.moveTo(midX, midY);
        break;
    case ContentsGravity::Top:
        r.moveTo(midX, top);
        break;
    case ContentsGravity::Bottom:
        r.moveTo(midX, bottom);
        break;
    case ContentsGravity::Left:
        r.moveTo(b.minX(), midY);
        break;
    case ContentsGravity::Right:
        r.moveTo(b.maxX() - natural.width(), midY);
        break;
    }
    return r;
}

// Source pixels to the layer's coordinates, the picture upright.
QTransform pictureToLayer(const QRectF &source, const QRectF &target, bool flippedSpace)
{
    const double sx = target.width() / source.width();
    const double sy = target.height() / source.height();
    if (flippedSpace)
        return QTransform(sx, 0, 0, sy, target.x() - source.x() * sx, target.y() - source.y() * sy);
    return QTransform(sx, 0, 0, -sy, target.x() - source.x() * sx, target.bottom() + source.y() * sy);
}

struct ShadowGeometry {
    QPointF offset; // in pixels
    double blur = 0; // in pixels
};

ShadowGeometry shadowGeometry(const Layer &layer, const QMatrix4x4 &superToPixels)
{
    // The offset is in the superlayer's space; map it as a direction.
    const QTransform super = superToPixels.toTransform();
    const Point anchor = layer.position();
    const QPointF o = super.map(QPointF(anchor.x + layer.shadowOffset().width, anchor.y + layer.shadowOffset().height))
                      - super.map(QPointF(anchor.x, anchor.y));
    return {o, layer.shadowRadius() * std::sqrt(std::abs(super.determinant()))};
}

// Transparent scratch images over memory kept from frame to frame: a fresh multi-megabyte image
// per frame costs more in page faults than drawing into it. Each nesting depth has its own.
class ScratchImages
{
public:
    QImage get(int depth, QSize size)
    {
        if (size_t(depth) >= m_buffers.size())
            m_buffers.resize(depth + 1);
        Buffer &buffer = m_buffers[depth];
        const size_t bytes = size_t(size.width()) * size.height() * 4;
        // Grown by half again at least, so that an unfold's growing frames reallocate a few
        // times only, and never copied or zeroed: the image is cleared below. A lot of memory
        // stays behind after a large frame; it is given back when that frame was far larger
        // than this one.
        if (buffer.size < bytes || (buffer.size > 4 * bytes && buffer.size > (size_t(64) << 20))) {
            buffer.size = buffer.size < bytes ? std::max(bytes, buffer.size + buffer.size / 2) : bytes;
            buffer.data.reset(new uchar[buffer.size]);
        }
        QImage image(buffer.data.get(), size.width(), size.height(), size.width() * 4,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }

private:
    struct Buffer {
        std::unique_ptr<uchar[]> data;
        size_t size = 0;
    };
    std::vector<Buffer> m_buffers;
};

ScratchImages &scratchImages()
{
    static ScratchImages images;
    return images;
}

// A picture and the projection of its pixels to device pixels.
struct PlacedPicture {
    const QImage *image = nullptr;
    QRectF source;
    QTransform toPixels;
    // The layer promises opaque contents over its bounds.
    bool opaque = false;
};

// A picture under a projection that maps each device row to one picture row (turned about a
// horizontal axis, or not turned), drawn straight into the pixels of a premultiplied image: per
// row, the nearest picture row stretched across the row's span, unfiltered. Enough for the
// alpha of a silhouette.
class RowWarp
{
public:
    RowWarp(const QImage &image, const QRectF &source, const QTransform &m, const QRect &clip, float opacity);
    void draw(QImage &device, int row) const;
    // The device rows it may touch; none when first > last.
    int first = 1;
    int last = 0;

private:
    double xOf(double u, double v) const
    {
        return (m_m.m11() * u + m_m.m21() * v + m_m.dx()) / (m_m.m23() * v + m_m.m33());
    }
    double yOf(double v) const { return (m_m.m22() * v + m_m.dy()) / (m_m.m23() * v + m_m.m33()); }

    QTransform m_m;
    double m_u0, m_u1, m_v0, m_v1;
    quint32 m_alpha = 0;
    int m_uMin = 0;
    int m_uMax = 0;
    int m_height = 0;
    qsizetype m_stride = 0;
    const quint32 *m_pixels = nullptr;
    int m_left = 0;
    int m_right = -1;
};

// A painter and how its pixel grid relates to its logical coordinates.
struct Target {
    QPainter *painter = nullptr;
    QTransform pixelsToLogical;
    QRect pixelArea;
};

class Renderer
{
public:
    Renderer(double time, bool transposed, double pixelsPerPoint)
        : m_time(time), m_transposed(transposed), m_pixelsPerPoint(pixelsPerPoint)
    {
    }

    void renderTree(const Layer &layer, const QMatrix4x4 &superToPixels, const Target &target, float opacity);
    // Whether any drawing plane below `layer` turns about a vertical axis only.
    static bool wantsTransposed(const Layer &layer, const QMatrix4x4 &superToPixels, double time);
    // The pixels the drawing planes of `layer` and its sublayers cover.
    // With `withShadows`, the shadows they cast too.
    QRectF pixelBounds(const Layer &layer, const QMatrix4x4 &superToPixels, bool withShadows = false) const;

private:
    void renderContent(const Layer &layer, const QMatrix4x4 &toPixels, const Target &target, float opacity);
    void renderGroup(const Layer &layer, const QMatrix4x4 &toPixels, const QMatrix4x4 &superToPixels,
                     const Target &target, float opacity);
    void drawShadow(const Layer &layer, const QMatrix4x4 &toPixels, const QMatrix4x4 &superToPixels,
                    const Target &target, const QRect &area, float opacity);
    void drawOwn(const Layer &layer, const QMatrix4x4 &toPixels, const Target &target, float opacity);
    void drawPicture(const PlacedPicture &picture, const Target &target, float opacity);
    std::optional<PlacedPicture> placedContents(const Layer &layer, const QTransform &toPixels) const;
    // Whether the picture can be drawn row by row (RowWarp).
    bool takesRows(const PlacedPicture &picture) const;
    QRectF ownPixelRect(const Layer &layer, const QMatrix4x4 &toPixels) const;

    double m_time;
    bool m_transposed;
    // Device pixels per point of the whole drawing.
    double m_pixelsPerPoint;
    // How many groups are being drawn into each other (each takes its own scratch images).
    int m_depth = 0;
    // How many shadow silhouettes are being drawn.
    int m_silhouettes = 0;
};

QMatrix4x4 childMatrix(const Layer &layer, const QMatrix4x4 &toPixels)
{
    return layer.preservesDepth() ? toPixels * layer.sublayerMatrix() : toPixels * flattening() * layer.sublayerMatrix();
}

bool drawsSomething(const Layer &layer)
{
    return !layer.preservesDepth() && (!layer.contents().isNull() || layer.backgroundColor() || layer.drawsContent());
}

const QMatrix4x4 &swapXY()
{
    static const QMatrix4x4 m(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return m;
}

QRectF Renderer::ownPixelRect(const Layer &layer, const QMatrix4x4 &toPixels) const
{
    const QTransform t = toPixels.toTransform();
    const Rect b = layer.bounds();
    const QRectF r(b.x(), b.y(), b.width(), b.height());
    if (!inFrontOfEye(t, r.normalized()))
        return {};
    return t.map(QPolygonF(r)).boundingRect();
}

QRectF Renderer::pixelBounds(const Layer &layer, const QMatrix4x4 &superToPixels, bool withShadows) const
{
    if (layer.isHidden())
        return {};
    const QMatrix4x4 m = superToPixels * layer.matrixToSuperlayer(m_time);
    QRectF r = drawsSomething(layer) ? ownPixelRect(layer, m) : QRectF();
    const QMatrix4x4 c = childMatrix(layer, m);
    for (const auto &sub : layer.sublayers())
        r = r.united(pixelBounds(*sub, c, withShadows));
    if (withShadows && layer.shadowOpacity() > 0 && !r.isEmpty()) {
        const ShadowGeometry g = shadowGeometry(layer, superToPixels);
        const double spread = 2 * g.blur + 2;
        r = r.united(r.translated(g.offset).adjusted(-spread, -spread, spread, spread));
    }
    return r;
}

bool Renderer::wantsTransposed(const Layer &layer, const QMatrix4x4 &superToPixels, double time)
{
    if (layer.isHidden())
        return false;
    const QMatrix4x4 m = superToPixels * layer.matrixToSuperlayer(time);
    if (drawsSomething(layer) && !layer.contents().isNull()
        && classify(m.toTransform()) == Projection::ColumnSeparable)
        return true;
    const QMatrix4x4 c = childMatrix(layer, m);
    return std::any_of(layer.sublayers().begin(), layer.sublayers().end(),
                       [&](const auto &sub) { return wantsTransposed(*sub, c, time); });
}

void Renderer::renderTree(const Layer &layer, const QMatrix4x4 &superToPixels, const Target &target, float opacity)
{
    if (layer.isHidden())
        return;
    const float alpha = opacity * layer.opacity();
    if (alpha <= 0)
        return;
    const QMatrix4x4 m = superToPixels * layer.matrixToSuperlayer(m_time);
    const bool group = layer.mask() || layer.shadowOpacity() > 0
                       || (layer.opacity() < 1 && !layer.sublayers().empty() && drawsSomething(layer));
    if (group)
        renderGroup(layer, m, superToPixels, target, alpha);
    else
        renderContent(layer, m, target, alpha);
}

void Renderer::renderContent(const Layer &layer, const QMatrix4x4 &toPixels, const Target &target, float opacity)
{
    if (drawsSomething(layer))
        drawOwn(layer, toPixels, target, opacity);
    const QMatrix4x4 c = childMatrix(layer, toPixels);
    for (const auto &sub : layer.sublayers())
        renderTree(*sub, c, target, opacity);
}

void Renderer::drawShadow(const Layer &layer, const QMatrix4x4 &toPixels, const QMatrix4x4 &superToPixels,
                          const Target &target, const QRect &area, float opacity)
{
    // A reduced drawing of the layer gives the silhouette; the shadow is soft, so about two
    // reduced pixels per blur radius keep it as soft as asked. Where the layer's content is
    // opaque nothing of the shadow could show, so it is drawn only around that.
    const ShadowGeometry g = shadowGeometry(layer, superToPixels);
    const int factor = std::max(1, int(std::lround(g.blur / 2)));
    const int margin = int(std::ceil(2 * g.blur)) + factor;
    const QSize reduced((area.width() + 2 * margin) / factor + 2, (area.height() + 2 * margin) / factor + 2);
    QImage silhouette = scratchImages().get(2 * ++m_depth, reduced);
    {
        QPainter p(&silhouette);
        QMatrix4x4 shrink;
        shrink.scale(float(1.0 / factor), float(1.0 / factor));
        shrink.translate(float(margin - area.x()), float(margin - area.y()));
        ++m_silhouettes;
        renderContent(layer, shrink * toPixels, {&p, QTransform(), QRect(QPoint(0, 0), reduced)}, 1.0f);
        --m_silhouettes;
    }
    const QColor c = layer.shadowColor().toQColor();
    ShadowBuffers &buffers = shadowBuffers(m_depth);
    const int *shade = blurredSilhouette(silhouette, std::max(1, int(std::lround(g.blur / factor / 2))), buffers);
    const std::array<quint32, 256> ramp = premultipliedRamp(c);
    const QPoint origin(area.x() - margin, area.y() - margin);
    const QPoint shadeAt = origin + QPoint(int(std::lround(g.offset.x())), int(std::lround(g.offset.y())));
    const float alpha = float(opacity * layer.shadowOpacity() * c.alphaF());
    QPainter &out = *target.painter;
    if (QImage *device = target.pixelsToLogical.type() <= QTransform::TxScale ? plainImageTarget(out) : nullptr) {
        // The painter's device pixels are the image's pixels.
        blendShadowAround(*device, shade, reduced, shadeAt, silhouette, origin, factor, alpha, ramp, buffers);
    } else {
        quint32 *bits = ShadowBuffers::sized(buffers.shade, size_t(reduced.width()) * reduced.height());
        for (size_t i = 0, n = size_t(reduced.width()) * reduced.height(); i < n; ++i)
            bits[i] = ramp[std::clamp(shade[i], 0, 255)];
        const QImage shadeImage(reinterpret_cast<const uchar *>(bits), reduced.width(), reduced.height(),
                                reduced.width() * 4, QImage::Format_ARGB32_Premultiplied);
        out.save();
        out.setWorldTransform(target.pixelsToLogical);
        out.setRenderHint(QPainter::SmoothPixmapTransform, true);
        out.setOpacity(alpha);
        out.drawImage(QRectF(QRect(shadeAt, reduced * factor)), shadeImage);
        out.restore();
    }
    --m_depth;
}

void Renderer::renderGroup(const Layer &layer, const QMatrix4x4 &toPixels, const QMatrix4x4 &superToPixels,
                           const Target &target, float opacity)
{
    const QRect area = pixelBounds(layer, superToPixels).toAlignedRect().intersected(target.pixelArea);
    if (area.isEmpty())
        return;
    if (layer.shadowOpacity() > 0)
    {
        const StepTimer timer(&LayerRenderTimings::shadows);
        drawShadow(layer, toPixels, superToPixels, target, area, opacity);
    }
    // With nothing but a shadow, the layer needs no picture of its own.
    if (!layer.mask() && (layer.opacity() >= 1 || layer.sublayers().empty() || !drawsSomething(layer))) {
        renderContent(layer, toPixels, target, opacity);
        return;
    }
    // The layer's pixels, drawn apart so that the mask and the group opacity act on them as one.
    const int depth = ++m_depth;
    QImage group = scratchImages().get(2 * depth, area.size());
    QMatrix4x4 shift;
    shift.translate(float(-area.x()), float(-area.y()));
    {
        QPainter p(&group);
        const Target inner{&p, QTransform(), QRect(QPoint(0, 0), area.size())};
        renderContent(layer, shift * toPixels, inner, 1.0f);
        if (const Layer *mask = layer.mask()) {
            QImage maskImage = scratchImages().get(2 * depth + 1, area.size());
            {
                QPainter mp(&maskImage);
                const Target maskTarget{&mp, QTransform(), inner.pixelArea};
                // The mask lives in the layer's own coordinates.
                renderTree(*mask, shift * toPixels, maskTarget, 1.0f);
            }
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.resetTransform();
            p.drawImage(0, 0, maskImage);
        }
    }
    QPainter &out = *target.painter;
    out.save();
    out.setWorldTransform(target.pixelsToLogical);
    out.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (QImage *device = opacity == 1 ? plainImageTarget(out) : nullptr) {
        blendOver(group, *device, area.topLeft());
    } else {
        out.setOpacity(opacity);
        out.drawImage(area.topLeft(), group);
    }
    out.restore();
    --m_depth;
}

void Renderer::drawOwn(const Layer &layer, const QMatrix4x4 &toPixels, const Target &target, float opacity)
{
    const QTransform t = toPixels.toTransform();
    const Rect b = layer.bounds();
    const QRectF bounds = QRectF(b.x(), b.y(), b.width(), b.height()).normalized();
    if (bounds.isEmpty() || !inFrontOfEye(t, bounds))
        return;
    QPainter &p = *target.painter;
    if (const auto background = layer.backgroundColor()) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setOpacity(opacity);
        p.setWorldTransform(t * target.pixelsToLogical);
        p.fillRect(bounds, background->toQColor());
        p.restore();
    }
    if (const auto picture = placedContents(layer, t)) {
        const StepTimer timer(layer.isOpaque() ? &LayerRenderTimings::pictures : &LayerRenderTimings::overlays);
        drawPicture(*picture, target, opacity);
    }
    if (layer.drawsContent()) {
        p.save();
        p.setOpacity(opacity);
        const double h = b.minY() + b.maxY();
        const bool flipped = layer.isFlippedSpace();
        // The context flips y-up drawing itself; hand it the y-down view of the layer.
        const QTransform local = flipped ? QTransform() : QTransform(1, 0, 0, -1, 0, h);
        p.setWorldTransform(local * t * target.pixelsToLogical);
        GraphicsContext context(&p, h, flipped);
        layer.drawInContext(context);
        p.restore();
    }
}

RowWarp::RowWarp(const QImage &image, const QRectF &source, const QTransform &m, const QRect &clip, float opacity)
    : m_m(m), m_u0(source.left()), m_u1(source.right()), m_v0(source.top()), m_v1(source.bottom())
{
    m_alpha = quint32(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 256));
    m_uMin = std::max(0, int(std::floor(m_u0)));
    m_uMax = std::min(image.width(), int(std::ceil(m_u1)));
    m_height = image.height();
    m_stride = image.bytesPerLine() / 4;
    m_pixels = reinterpret_cast<const quint32 *>(image.constBits());
    m_left = clip.left();
    m_right = clip.right();
    if (clip.isEmpty() || m_alpha == 0 || m_uMax <= m_uMin || m_height <= 0)
        return;
    const double ya = yOf(m_v0);
    const double yb = yOf(m_v1);
    first = std::max(int(std::ceil(std::min(ya, yb) - 0.5)), clip.top());
    last = std::min(int(std::floor(std::max(ya, yb) - 0.5)), clip.bottom());
}

void RowWarp::draw(QImage &device, int row) const
{
    if (row < first || row > last)
        return;
    const QTransform &m = m_m;
    const double y = row + 0.5;
    // The picture row whose image covers this device row's centre.
    const double v = (m.dy() - y * m.m33()) / (y * m.m23() - m.m22());
    if (!(v >= m_v0 && v < m_v1))
        return;
    const double left = xOf(m_u0, v);
    const double right = xOf(m_u1, v);
    if (!(std::abs(right - left) > 1e-9))
        return;
    const int x0 = std::max(int(std::ceil(std::min(left, right) - 0.5)), m_left);
    const int x1 = std::min(int(std::ceil(std::max(left, right) - 0.5)) - 1, m_right);
    if (x1 < x0)
        return;
    const int sourceRow =
        std::clamp(int(std::clamp(std::floor(v), m_v0, std::max(m_v0, std::ceil(m_v1) - 1))), 0, m_height - 1);
    const quint32 *in = m_pixels + sourceRow * m_stride;
    auto *out = reinterpret_cast<quint32 *>(device.scanLine(row));
    if (m_uMax - m_uMin == 1) {
        // A picture one pixel across shows one colour per row.
        fillSpan(out, x0, x1, m_alpha < 256 ? scaled(in[m_uMin], m_alpha) : in[m_uMin]);
        return;
    }
    const double du = (m_u1 - m_u0) / (right - left);
    const auto start = qint64(std::llround((m_u0 + (0.5 - left) * du) * 65536.0));
    const auto step = qint64(std::llround(du * 65536.0));
    if (m_alpha == 256)
        drawSpanNearest(out, in, x0, x1, start, step, m_uMin, m_uMax);
    else
        drawSpan(out, in, x0, x1, start, step, m_uMin, m_uMax, m_alpha);
}

bool Renderer::takesRows(const PlacedPicture &picture) const
{
    // QPainter's own row blits are fast where pictures are drawn to be seen. A silhouette only
    // needs the alpha of opaque pictures, which is the same taken row by row without filtering;
    // unturned ones too, where QPainter's filtered reduction of a large picture is slow.
    if (m_silhouettes == 0 || !picture.opaque || picture.image->format() != QImage::Format_ARGB32_Premultiplied)
        return false;
    const QTransform &m = picture.toPixels;
    const Projection kind = classify(m);
    return kind == Projection::RowSeparable || (kind == Projection::Affine && m.m12() == 0 && m.m21() == 0);
}

std::optional<PlacedPicture> Renderer::placedContents(const Layer &layer, const QTransform &t) const
{
    const QImage &contents = layer.contents();
    if (contents.isNull())
        return {};
    const QRectF unit = layer.contentsRect();
    const QRectF source(unit.x() * contents.width(), unit.y() * contents.height(), unit.width() * contents.width(),
                        unit.height() * contents.height());
    const QRectF clipped = source.intersected(QRectF(contents.rect()));
    const QRectF targetRect = contentsTarget(layer, clipped.size());
    if (clipped.isEmpty() || targetRect.isEmpty())
        return {};
    const QTransform toLayer = pictureToLayer(clipped, targetRect, layer.isFlippedSpace());
    if (m_transposed) {
        // The device is drawn with x and y swapped: swap the picture's axes to match.
        const QTransform swap(0, 1, 1, 0, 0, 0);
        return PlacedPicture{&layer.drawnContents(true), swap.mapRect(clipped), swap * toLayer * t, layer.isOpaque()};
    }
    return PlacedPicture{&layer.drawnContents(false), clipped, toLayer * t, layer.isOpaque()};
}

void Renderer::drawPicture(const PlacedPicture &picture, const Target &target, float opacity)
{
    const QImage &image = *picture.image;
    const QRectF source = picture.source;
    const QTransform &m = picture.toPixels;
    const Projection kind = classify(m);
    const double u0 = source.left();
    const double u1 = source.right();
    const double v0 = source.top();
    const double v1 = source.bottom();
    auto x = [&](double u, double v) { return (m.m11() * u + m.m21() * v + m.dx()) / (m.m23() * v + m.m33()); };
    auto yOf = [&](double v) { return (m.m22() * v + m.dy()) / (m.m23() * v + m.m33()); };
    QPainter &p = *target.painter;
    if (QImage *device = takesRows(picture) ? plainImageTarget(p) : nullptr) {
        const RowWarp warp(image, source, m, target.pixelArea.intersected(device->rect()), opacity);
        for (int row = warp.first; row <= warp.last; ++row)
            warp.draw(*device, row);
        return;
    }
    p.save();
    p.setOpacity(opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const bool mirrored = kind == Projection::RowSeparable && (x(u1, v0) < x(u0, v0) || x(u1, v1) < x(u0, v1));
    if (kind == Projection::RowSeparable && !mirrored) {
        p.setWorldTransform(target.pixelsToLogical);
        // Rows already take the nearest picture row. On dense screens the nearest column is as
        // good to the eye for a moving fold and draws three times faster than filtering.
        if (m_pixelsPerPoint >= 1.5)
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const double ya = yOf(v0);
        const double yb = yOf(v1);
        const int first = std::max(int(std::ceil(std::min(ya, yb) - 0.5)), target.pixelArea.top());
        const int last = std::min(int(std::floor(std::max(ya, yb) - 0.5)), target.pixelArea.bottom());
        for (int row = first; row <= last; ++row) {
            const double y = row + 0.5;
            // The picture row whose image covers this device row's centre.
            const double v = (m.dy() - y * m.m33()) / (y * m.m23() - m.m22());
            if (!(v >= v0 && v < v1))
                continue;
            const double left = x(u0, v);
            const double right = x(u1, v);
            const double sourceRow = std::clamp(std::floor(v), v0, std::max(v0, std::ceil(v1) - 1));
            p.drawImage(QRectF(left, row, right - left, 1), image, QRectF(u0, sourceRow, u1 - u0, 1));
        }
    } else {
        p.setWorldTransform(m * target.pixelsToLogical);
        if (kind == Projection::Affine && m.type() <= QTransform::TxTranslate && m.dx() == std::round(m.dx())
            && m.dy() == std::round(m.dy()))
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(source, image, source);
    }
    p.restore();
}

// With `clearUnder` the painter's pixels under the tree are known to be transparent, so that a
// transposed drawing can be stored rather than blended.
void renderInto(const Layer &root, QPainter &painter, const QTransform &userToLogical, double time,
                bool clearUnder = false)
{
    painter.save();
    painter.resetTransform();
    const QTransform logicalToPixels = painter.deviceTransform();
    const QTransform pixelsToLogical = logicalToPixels.inverted();
    const QPaintDevice *device = painter.device();
    const double dpr = device ? device->devicePixelRatioF() : 1.0;
    const QRect pixelArea = device ? QRect(0, 0, int(std::ceil(device->width() * dpr)), int(std::ceil(device->height() * dpr)))
                                   : QRect(0, 0, 1 << 15, 1 << 15);
    const QMatrix4x4 base(userToLogical * logicalToPixels);
    const double pixelsPerPoint = std::sqrt(std::abs((userToLogical * logicalToPixels).determinant()));
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (Renderer::wantsTransposed(root, base, time)) {
        // Draw with x and y swapped into a scratch image, then swap back.
        Renderer renderer(time, true, pixelsPerPoint);
        const QMatrix4x4 swapped = swapXY() * base;
        const QRect area = renderer.pixelBounds(root, base, true).toAlignedRect().intersected(pixelArea);
        if (!area.isEmpty()) {
            const QRect swappedArea(area.y(), area.x(), area.height(), area.width());
            QImage scratch = scratchImages().get(0, swappedArea.size());
            {
                QPainter sp(&scratch);
                QMatrix4x4 shift;
                shift.translate(float(-swappedArea.x()), float(-swappedArea.y()));
                renderer.renderTree(root, shift * swapped, {&sp, QTransform(), QRect(QPoint(0, 0), swappedArea.size())},
                                    1.0f);
            }
            const StepTimer timer(&LayerRenderTimings::transposing);
            if (QImage *image = plainImageTarget(painter)) {
                if (clearUnder)
                    transposeInto<false>(scratch, *image, area.topLeft());
                else
                    blendTransposed(scratch, *image, area.topLeft());
            } else {
                painter.setWorldTransform(pixelsToLogical);
                painter.drawImage(area.topLeft(), transposedImage(scratch));
            }
        }
    } else {
        Renderer(time, false, pixelsPerPoint).renderTree(root, base, {&painter, pixelsToLogical, pixelArea}, 1.0f);
    }
    painter.restore();
}

} // namespace

void setLayerRenderTimings(LayerRenderTimings *timings)
{
    g_timings = timings;
}

void renderLayer(const Layer &root, GraphicsContext &context, std::optional<double> time)
{
    if (QPainter *p = context.painter(); p && p->isActive())
        renderInto(root, *p, context.userToDevice(), time.value_or(Layer::currentTime()));
}

void renderLayer(const Layer &root, QPainter &painter, double height, std::optional<double> time)
{
    if (painter.isActive())
        renderInto(root, painter, QTransform(1, 0, 0, -1, 0, height), time.value_or(Layer::currentTime()));
}

namespace {

// The picture of the last buffer that went away, with the pixels it may have drawn.
struct SparePicture {
    QImage image;
    QRect drawn;
};

SparePicture &sparePicture()
{
    static SparePicture spare;
    return spare;
}

} // namespace

LayerFrameBuffer::~LayerFrameBuffer()
{
    if (!m_image.isNull())
        sparePicture() = {std::move(m_image), m_drawn};
}

QRect LayerFrameBuffer::render(const Layer &root, Size size, double scale, double time)
{
    const QSize pixels(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
    QRect changed;
    if (m_image.size() != pixels || m_image.devicePixelRatio() != scale) {
        SparePicture &spare = sparePicture();
        if (spare.image.size() == pixels && spare.image.devicePixelRatio() == scale) {
            m_image = std::move(spare.image);
            m_drawn = spare.drawn;
            spare = {};
        } else {
            m_image = createBitmap(size, scale);
            m_drawn = QRect();
        }
        changed = m_image.rect();
    }
    if (m_whole) {
        changed = m_image.rect();
        m_whole = false;
    }
    if (m_image.isNull())
        return {};
    const QRect drawn = m_drawn.intersected(m_image.rect());
    if (!drawn.isEmpty()) {
        const StepTimer timer(&LayerRenderTimings::clearing);
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            std::fill_n(reinterpret_cast<quint32 *>(m_image.scanLine(y)) + drawn.left(), drawn.width(), 0u);
    }
    const QMatrix4x4 base(QTransform(scale, 0, 0, -scale, 0, size.height * scale));
    // A pixel more on each side for filtered edges.
    m_drawn = Renderer(time, false, scale).pixelBounds(root, base, true).toAlignedRect().adjusted(-1, -1, 1, 1)
                  .intersected(m_image.rect());
    {
        QPainter painter(&m_image);
        renderInto(root, painter, QTransform(1, 0, 0, -1, 0, size.height), time, true);
    }
    return changed.united(drawn).united(m_drawn);
}

void LayerFrameBuffer::prepare(const Layer &root, Size size, double scale, double time)
{
    // A render draws with the same buffers and caches the animation's frames will use, and grows
    // them to this state's size; what it drew is cleared by the next render like any frame.
    render(root, size, scale, time);
    m_whole = true;
}

void LayerFrameBuffer::draw(QPainter &painter, const QRect &rect) const
{
    const double scale = m_image.devicePixelRatio();
    const QRect pixels = QRectF(rect.x() * scale, rect.y() * scale, rect.width() * scale, rect.height() * scale)
                             .toAlignedRect()
                             .intersected(m_image.rect());
    if (pixels.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // In bands: QPainter hands a copy of many rows to its thread pool, and waiting for those
    // threads on a busy machine costs more than the copy itself.
    constexpr int kBand = 64;
    for (int y = pixels.top(); y <= pixels.bottom(); y += kBand) {
        const QRect band(pixels.left(), y, pixels.width(), std::min(kBand, pixels.bottom() + 1 - y));
        painter.drawImage(QRectF(band.x() / scale, band.y() / scale, band.width() / scale, band.height() / scale),
                          m_image, QRectF(band));
    }
    painter.restore();
}

QImage renderLayerToImage(const Layer &root, Size size, double scale, std::optional<double> time)
{
    QImage image = createBitmap(size, scale);
    QPainter painter(&image);
    renderLayer(root, painter, size.height, time);
    return image;
}

} // namespace platform
