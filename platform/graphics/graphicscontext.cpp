// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/graphics/graphicscontext.h"

#include "platform/graphics/image.h"
#include "platform/base/log.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>

namespace platform {

namespace {

// Draws paths, gradients, images and text through a QPainter, in y-up coordinates unless the
// context is flipped. A point passes from user space through m_state.ctm into base space, and
// through m_base into the painter's logical space. The current path is held in base space, so a
// later change of the CTM does not move points already added. Setters only record into m_state;
// painting copies that state to the painter, mostly in paintWithShadow(), which also lays the
// shadow under the shape. The current context and its saved predecessors are plain globals without
// a lock, shared by all CurrentContextScope objects.
GraphicsContext *g_current = nullptr;
// One slot for each open scope, holding the context it replaced; null when there was none, or when
// that context has since been destroyed.
std::vector<GraphicsContext *> g_saved;

QPointF q(Point p)
{
    return {p.x, p.y};
}

QRectF q(const Rect &r)
{
    const Rect s = r.standardized();
    return {s.minX(), s.minY(), s.width(), s.height()};
}

// Logical height of a device, in the units its painter uses.
double logicalHeight(const QPaintDevice *device)
{
    if (!device)
        return 0;
    const int type = device->devType();
    // Images and pixmaps give their height in pixels while their painter works in logical units:
    // 200 pixels at a ratio of 2 are 100 units.
    if (type == QInternal::Image || type == QInternal::Pixmap)
        return device->height() / device->devicePixelRatioF();
    return device->height();
}

// One box-blur pass of `radius` along rows (horizontal) or columns, on premultiplied pixels.
void boxBlurPass(QImage &image, int radius, bool horizontal)
{
    const int w = image.width();
    const int h = image.height();
    const int lines = horizontal ? h : w;
    const int length = horizontal ? w : h;
    // A copy of the source line: pixels are overwritten in place while the sliding window still
    // needs their old values.
    std::vector<std::array<int, 4>> line(static_cast<size_t>(length));
    // The number of samples averaged: a radius of 2 takes the pixel and two on each side, 5 in
    // all.
    const int window = 2 * radius + 1;
    for (int l = 0; l < lines; ++l) {
        auto pixel = [&](int i) -> QRgb & {
            const int x = horizontal ? i : l;
            const int y = horizontal ? l : i;
            return reinterpret_cast<QRgb *>(image.scanLine(y))[x];
        };
        for (int i = 0; i < length; ++i) {
            const QRgb p = pixel(i);
            line[static_cast<size_t>(i)] = {qAlpha(p), qRed(p), qGreen(p), qBlue(p)};
        }
        std::array<int, 4> sum{0, 0, 0, 0};
        // Starts before the line so that the window fills up first: when i reaches 0, the sum
        // already holds samples 0 to `radius`. After that each step adds one sample and drops one,
        // so the cost does not grow with the radius.
        for (int i = -radius - 1; i < length; ++i) {
            const int in = i + radius;
            const int out = i - radius - 1;
            if (in >= 0 && in < length)
                for (int c = 0; c < 4; ++c)
                    sum[c] += line[static_cast<size_t>(in)][c];
            // No upper check is needed, as `out` is always below i and so below `length`.
            if (out >= 0)
                for (int c = 0; c < 4; ++c)
                    sum[c] -= line[static_cast<size_t>(out)][c];
            // Dividing by the full window at the ends too treats what lies outside as transparent.
            // With radius 1, the values 0 0 90 0 0 become 0 30 30 30 0. All four channels share
            // one divisor, so no colour rises above its alpha, as premultiplied pixels require.
            if (i >= 0)
                pixel(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
        }
    }
}

} // namespace

BlendMode blendModeFromInt(int mode)
{
    // Numbers outside the range from 0 to PlusLighter become Normal instead of being cast to a
    // mode that does not exist.
    if (mode < 0 || mode > static_cast<int>(BlendMode::PlusLighter))
        return BlendMode::Normal;
    return static_cast<BlendMode>(mode);
}

QPainter::CompositionMode toCompositionMode(BlendMode mode)
{
    using CM = QPainter::CompositionMode;
    // Without a default case, a compiler that warns about unhandled enumerators points out a newly
    // added mode; the return after the switch covers values outside the enumeration.
    switch (mode) {
    case BlendMode::Normal: return CM::CompositionMode_SourceOver;
    case BlendMode::Multiply: return CM::CompositionMode_Multiply;
    case BlendMode::Screen: return CM::CompositionMode_Screen;
    case BlendMode::Overlay: return CM::CompositionMode_Overlay;
    case BlendMode::Darken: return CM::CompositionMode_Darken;
    case BlendMode::Lighten: return CM::CompositionMode_Lighten;
    case BlendMode::ColorDodge: return CM::CompositionMode_ColorDodge;
    case BlendMode::ColorBurn: return CM::CompositionMode_ColorBurn;
    case BlendMode::SoftLight: return CM::CompositionMode_SoftLight;
    case BlendMode::HardLight: return CM::CompositionMode_HardLight;
    case BlendMode::Difference: return CM::CompositionMode_Difference;
    case BlendMode::Exclusion: return CM::CompositionMode_Exclusion;
    case BlendMode::Hue:
    case BlendMode::Saturation:
    case BlendMode::Color:
    // QPainter has no composition modes for these four, so they paint as Normal does.
    case BlendMode::Luminosity: return CM::CompositionMode_SourceOver;
    case BlendMode::Clear: return CM::CompositionMode_Clear;
    case BlendMode::Copy: return CM::CompositionMode_Source;
    case BlendMode::SourceIn: return CM::CompositionMode_SourceIn;
    case BlendMode::SourceOut: return CM::CompositionMode_SourceOut;
    case BlendMode::SourceAtop: return CM::CompositionMode_SourceAtop;
    case BlendMode::DestinationOver: return CM::CompositionMode_DestinationOver;
    case BlendMode::DestinationIn: return CM::CompositionMode_DestinationIn;
    case BlendMode::DestinationOut: return CM::CompositionMode_DestinationOut;
    case BlendMode::DestinationAtop: return CM::CompositionMode_DestinationAtop;
    case BlendMode::Xor: return CM::CompositionMode_Xor;
    // QPainter has no counterpart for this one either; Darken stands in for it.
    case BlendMode::PlusDarker: return CM::CompositionMode_Darken;
    case BlendMode::PlusLighter: return CM::CompositionMode_Plus;
    }
    return CM::CompositionMode_SourceOver;
}

Gradient::Gradient(const QList<platform::Color> &colors, const QList<double> &locations)
{
    const qsizetype n = colors.size();
    m_stops.reserve(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        // Without locations the colours are spread evenly: three of them land at 0, 0.5 and 1, and
        // a single one at 0. When a list is given but is shorter than the colours, the remaining
        // colours stay at 0.
        double at = 0;
        if (i < locations.size())
            at = finiteOr(locations.at(i));
        else if (locations.isEmpty())
            at = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
        m_stops.push_back({std::clamp(at, 0.0, 1.0), colors.at(i)});
    }
}

// --- Construction and the current context. ---

GraphicsContext::GraphicsContext(QPainter *painter, double height, bool isFlipped)
    : m_painter(painter), m_height(height), m_flipped(isFlipped)
{
    // The painter stays the caller's: init() saves its state and the destructor restores it, so it
    // must outlive this context.
    init();
}

// The class must declare m_ownedPainter before m_painter: members are initialised in order of
// declaration, and m_painter takes its pointer from the other.
GraphicsContext::GraphicsContext(QPaintDevice *device, bool isFlipped)
    : m_ownedPainter(std::make_unique<QPainter>()), m_painter(m_ownedPainter.get()),
      m_height(logicalHeight(device)), m_flipped(isFlipped)
{
    // After a failure the painter stays inactive. The context can still record state and build
    // paths, while its painting and clipping methods return early.
    if (!device || !m_ownedPainter->begin(device))
        qCWarning(lcPlatform) << "cannot draw into the device";
    init();
}

void GraphicsContext::init()
{
    if (!m_painter || !m_painter->isActive())
        return;
    m_painter->save();
    // Flip once here; everything else works in y-up user space.
    const QTransform flip = m_flipped ? QTransform() : QTransform(1, 0, 0, -1, 0, m_height);
    // Qt applies the left factor first, so a point is flipped and then goes through the transform
    // the painter had at construction. With a height of 100 and an untransformed painter, y = 10
    // lands at 90.
    m_base = flip * m_painter->worldTransform();
    m_painter->setRenderHint(QPainter::Antialiasing, true);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter->setRenderHint(QPainter::TextAntialiasing, true);
}

GraphicsContext::~GraphicsContext()
{
    if (g_current == this)
        g_current = nullptr;
    // A scope that is still open may have saved this context; with the slot nulled, its end
    // restores no context instead of a dangling pointer.
    std::replace(g_saved.begin(), g_saved.end(), this, static_cast<GraphicsContext *>(nullptr));
    if (m_painter && m_painter->isActive()) {
        // Undoes the saves the caller left open, and then the one made by init(). This has to
        // happen before an owned painter is ended.
        for (size_t i = 0; i < m_stack.size(); ++i)
            m_painter->restore();
        m_painter->restore();
    }
    if (m_ownedPainter && m_ownedPainter->isActive())
        m_ownedPainter->end();
}

GraphicsContext *GraphicsContext::current()
{
    return g_current;
}

// The size before the push is the index of this scope's own slot.
CurrentContextScope::CurrentContextScope(GraphicsContext *context) : m_index(g_saved.size())
{
    g_saved.push_back(g_current);
    g_current = context;
}

CurrentContextScope::~CurrentContextScope()
{
    // An outer scope that ended first has already cut this slot away, so nothing is left to
    // restore.
    if (!m_active || m_index >= g_saved.size())
        return;
    g_current = g_saved[m_index];
    // Drops this slot and those of inner scopes still open above it.
    g_saved.resize(m_index);
}

// Leaves the current context as it is and gives up restoring the earlier one.
void CurrentContextScope::dismiss()
{
    if (!m_active)
        return;
    m_active = false;
    // Only the top slot can be removed. One further down is nulled in place, because the scopes
    // above it hold indices that must stay valid.
    if (m_index + 1 == g_saved.size())
        g_saved.pop_back();
    else if (m_index < g_saved.size())
        g_saved[m_index] = nullptr;
}

// --- Graphics state. ---

void GraphicsContext::saveGState()
{
    // Both halves are saved together, because the clip lives only in the painter. The current path
    // is not part of m_state, so saving and restoring leave it alone.
    m_stack.push_back(m_state);
    if (m_painter && m_painter->isActive())
        m_painter->save();
}

void GraphicsContext::restoreGState()
{
    // A surplus restore is dropped here; passed on, it would undo the save made by init().
    if (m_stack.empty()) {
        qCWarning(lcPlatform) << "graphics state restored more often than saved";
        return;
    }
    m_state = m_stack.back();
    m_stack.pop_back();
    if (m_painter && m_painter->isActive())
        m_painter->restore();
}

void GraphicsContext::setFillColor(const platform::Color &color)
{
    m_state.fill = color;
}

void GraphicsContext::setStrokeColor(const platform::Color &color)
{
    m_state.stroke = color;
}

void GraphicsContext::setLineWidth(double width)
{
    // Negative widths become 0, which QPen treats as a cosmetic line, one pixel wide at any scale.
    m_state.lineWidth = std::max(0.0, finiteOr(width, 1.0));
}

void GraphicsContext::setLineCap(LineCap cap)
{
    m_state.cap = cap;
}

void GraphicsContext::setLineJoin(LineJoin join)
{
    m_state.join = join;
}

void GraphicsContext::setAlpha(double alpha)
{
    m_state.alpha = std::clamp(finiteOr(alpha, 1.0), 0.0, 1.0);
}

void GraphicsContext::setBlendMode(BlendMode mode)
{
    m_state.blend = mode;
}

void GraphicsContext::setShouldAntialias(bool antialias)
{
    m_state.antialias = antialias;
}

void GraphicsContext::setInterpolationQuality(InterpolationQuality quality)
{
    m_state.smoothImages = quality != InterpolationQuality::None;
}

void GraphicsContext::setShadow(Size offset, double blur, const platform::Color &color)
{
    m_state.shadowOffset = {finiteOr(offset.width), finiteOr(offset.height)};
    // The upper bound also limits the padding and the blur work in paintWithShadow().
    m_state.shadowBlur = std::clamp(finiteOr(blur), 0.0, 100.0);
    m_state.shadowColor = color;
}

void GraphicsContext::clearShadow()
{
    // The colour's presence is what switches the shadow on; offset and blur may keep their old
    // values, as setShadow() sets all three.
    m_state.shadowColor.reset();
}

void GraphicsContext::translateCTM(double tx, double ty)
{
    // The new transform goes on the left, so it acts on points before the existing ones do. After
    // translating by (10, 0) and then scaling by 2, the point (1, 1) becomes (2, 2) and then (12,
    // 2). The scale, rotate and concat methods follow the same order.
    m_state.ctm = QTransform::fromTranslate(tx, ty) * m_state.ctm;
}

void GraphicsContext::scaleCTM(double sx, double sy)
{
    m_state.ctm = QTransform::fromScale(sx, sy) * m_state.ctm;
}

void GraphicsContext::rotateCTM(double angle)
{
    // QTransform::rotateRadians turns clockwise on a y-down screen, which is counter-clockwise y-up.
    QTransform r;
    r.rotateRadians(angle);
    m_state.ctm = r * m_state.ctm;
}

void GraphicsContext::concatCTM(const QTransform &transform)
{
    m_state.ctm = transform * m_state.ctm;
}

QTransform GraphicsContext::userToDevice() const
{
    // Ends in the painter's logical units, not in pixels; where pixels matter, paintWithShadow()
    // asks the painter for deviceTransform().
    return m_state.ctm * m_base;
}

void GraphicsContext::applyCommon()
{
    // Sets the whole transform instead of adding to it, so whatever an earlier drawing left on the
    // painter has no effect. The painter must be active.
    m_painter->setWorldTransform(userToDevice());
    m_painter->setCompositionMode(toCompositionMode(m_state.blend));
    m_painter->setOpacity(m_state.alpha);
    m_painter->setRenderHint(QPainter::Antialiasing, m_state.antialias);
    m_painter->setRenderHint(QPainter::SmoothPixmapTransform, m_state.smoothImages);
}

void GraphicsContext::paintWithShadow(const QRectF &userBounds, const std::function<void(QPainter &)> &draw)
{
    // `userBounds` must cover everything `draw` paints, or the shadow is cut off. With a shadow,
    // `draw` runs twice on different painters, so it must use the painter it is given and multiply
    // its own transform onto the one it finds there. The state set here must come first, as the
    // shadow reads the transform and hints from the painter.
    applyCommon();
    const bool shadow = m_state.shadowColor && m_state.shadowColor->alpha() > 0;
    if (shadow) {
        // Paint the shape into an image of its own in device pixels, tint it, blur it, and lay it
        // down at the offset before the shape itself.
        const double dpr = m_painter->device() ? m_painter->device()->devicePixelRatioF() : 1.0;
        // Half the blur, in pixels: a blur of 8 gives a radius of 4 at a ratio of 1, and 8 at a
        // ratio of 2.
        const int blur = static_cast<int>(std::ceil(m_state.shadowBlur * dpr / 2));
        // Three passes spread the shape by up to three radii; a radius of 4 pads each side by 14
        // pixels.
        const int pad = 3 * blur + 2;
        const QRect bounds = m_painter->deviceTransform().mapRect(userBounds).toAlignedRect().adjusted(-pad, -pad, pad, pad);
        // A shadow over the pixel limit is left out and the shape is still drawn. The product is
        // taken in 64 bits because two int sides could overflow.
        if (!bounds.isEmpty() && static_cast<qint64>(bounds.width()) * bounds.height() <= kMaxImagePixels) {
            QImage shade(bounds.size(), QImage::Format_ARGB32_Premultiplied);
            shade.fill(Qt::transparent);
            {
                // The block ends this painter before boxBlurPass() writes to the pixels. Opacity
                // and blend mode are not copied to it: they act once, when the finished shadow is
                // laid down.
                QPainter p(&shade);
                p.setRenderHints(m_painter->renderHints());
                // Moves the top left pixel of `bounds` to the origin of the image.
                p.setWorldTransform(m_painter->deviceTransform() * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
                draw(p);
                // The fill below is in image pixels, so the shape's transform has to go first.
                // SourceIn then keeps the shape's coverage and replaces its colours: a
                // half-covered pixel under a half-transparent shadow colour ends at a quarter.
                p.resetTransform();
                p.setCompositionMode(QPainter::CompositionMode_SourceIn);
                p.fillRect(shade.rect(), m_state.shadowColor->toQColor());
            }
            // Repeated box blurs come close to a Gaussian one, and a radius of 0 leaves the edge
            // sharp.
            for (int i = 0; i < 3 && blur > 0; ++i) {
                boxBlurPass(shade, blur, true);
                boxBlurPass(shade, blur, false);
            }
            // The offset lives in base space: map it as a vector into the painter's logical space.
            const QPointF origin = m_base.map(QPointF(0, 0));
            // Subtracting the mapped origin cancels the translation in m_base. With y up and a
            // height of 100, an offset of (0, -3) maps to y = 103, less 100 gives 3 downwards. The
            // CTM takes no part, so scaling or rotating the drawing leaves the offset alone.
            const QPointF offset = m_base.map(QPointF(m_state.shadowOffset.width, m_state.shadowOffset.height)) - origin;
            m_painter->save();
            m_painter->resetTransform();
            // `bounds` is in pixels and the painter in logical units, hence the division; `offset`
            // is logical already.
            m_painter->drawImage(QRectF(QPointF(bounds.topLeft()) / dpr + offset, QSizeF(bounds.size()) / dpr), shade);
            // Brings back the user transform that the drawing of the shape itself relies on.
            m_painter->restore();
        }
    }
    draw(*m_painter);
}

QPen GraphicsContext::pen() const
{
    QPen pen(m_state.stroke.toQColor());
    pen.setWidthF(m_state.lineWidth);
    pen.setCapStyle(m_state.cap == LineCap::Round    ? Qt::RoundCap
                    : m_state.cap == LineCap::Square ? Qt::SquareCap
                                                     : Qt::FlatCap);
    pen.setJoinStyle(m_state.join == LineJoin::Round   ? Qt::RoundJoin
                     : m_state.join == LineJoin::Bevel ? Qt::BevelJoin
                                                       : Qt::MiterJoin);
    // Qt measures the limit from the join point, so 5 is the customary limit of 10 widths of miter length.
    pen.setMiterLimit(5.0);
    return pen;
}

// --- Clip. ---

void GraphicsContext::clipToRect(const Rect &rect)
{
    if (!m_painter || !m_painter->isActive())
        return;
    // The painter may still hold the transform of the last drawing, so clipping sets its own.
    // Clips only intersect: the area can shrink, and only restoreGState() widens it again.
    m_painter->setWorldTransform(userToDevice());
    m_painter->setClipRect(q(rect), Qt::IntersectClip);
}

void GraphicsContext::clipToRects(const QList<Rect> &rects)
{
    // One path holds all the rectangles, since clipping to them one by one would leave only their
    // intersection.
    Path path;
    for (const Rect &r : rects)
        path.addRect(r);
    clipToPath(path);
}

void GraphicsContext::clipToPath(const Path &path, FillRule rule)
{
    if (!m_painter || !m_painter->isActive())
        return;
    QPainterPath p = path.qpainterPath();
    p.setFillRule(toQt(rule));
    m_painter->setWorldTransform(userToDevice());
    m_painter->setClipPath(p, Qt::IntersectClip);
}

void GraphicsContext::clip(FillRule rule)
{
    // The current path is kept in base space.
    if (m_painter && m_painter->isActive()) {
        QPainterPath p = m_path.qpainterPath();
        p.setFillRule(toQt(rule));
        // The path is in base space already; using userToDevice() would apply the CTM twice.
        m_painter->setWorldTransform(m_base);
        m_painter->setClipPath(p, Qt::IntersectClip);
    }
    // The path is used up even when there is no active painter to clip.
    beginPath();
}

Rect GraphicsContext::clipBoundingBox() const
{
    if (!m_painter || !m_painter->isActive())
        return {};
    const QTransform toUser = userToDevice().inverted();
    QRectF logical;
    if (m_painter->hasClipping()) {
        // clipBoundingRect() answers in the painter's current world coordinates.
        const QRectF inWorld = m_painter->clipBoundingRect();
        // The painter's world transform may differ from the present CTM, so the clip goes to
        // logical units through the one and back to user space through the other. Under a rotation
        // the result is the enclosing rectangle, larger than the clip itself.
        logical = m_painter->worldTransform().mapRect(inWorld);
    } else {
        logical = QRectF(m_painter->window());
    }
    const QRectF r = toUser.mapRect(logical);
    return {r.x(), r.y(), r.width(), r.height()};
}

// --- The current path. ---

void GraphicsContext::beginPath()
{
    m_path = Path();
}

void GraphicsContext::moveTo(double x, double y)
{
    // Passing the CTM stores the point in base space, as the other path-building methods do.
    m_path.moveTo(Point{x, y}, m_state.ctm);
}

void GraphicsContext::addLineTo(double x, double y)
{
    m_path.addLineTo(Point{x, y}, m_state.ctm);
}

void GraphicsContext::addCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y)
{
    const QPointF a = m_state.ctm.map(QPointF(c1x, c1y));
    const QPointF b = m_state.ctm.map(QPointF(c2x, c2y));
    const QPointF e = m_state.ctm.map(QPointF(x, y));
    m_path.addCurveTo({a.x(), a.y()}, {b.x(), b.y()}, {e.x(), e.y()});
}

void GraphicsContext::addQuadCurveTo(double cx, double cy, double x, double y)
{
    const QPointF c = m_state.ctm.map(QPointF(cx, cy));
    const QPointF e = m_state.ctm.map(QPointF(x, y));
    m_path.addQuadCurveTo({c.x(), c.y()}, {e.x(), e.y()});
}

void GraphicsContext::addArcToPoint(double x1, double y1, double x2, double y2, double radius)
{
    m_path.addArcToPoint(Point{x1, y1}, Point{x2, y2}, radius, m_state.ctm);
}

void GraphicsContext::addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise)
{
    // The arc is built in user space and mapped as a whole, so an uneven scale turns it into part
    // of an ellipse. Starting from the current point joins the arc to the path drawn so far.
    Path arc;
    if (auto p = currentPoint())
        arc.moveTo(*p);
    arc.addArc(Point{x, y}, radius, startAngle, endAngle, clockwise);
    const QPainterPath mapped = m_state.ctm.map(arc.qpainterPath());
    QPainterPath joined = m_path.qpainterPath();
    if (joined.elementCount() == 0)
        joined = mapped;
    else
        joined.connectPath(mapped);
    joined.setFillRule(Qt::WindingFill);
    m_path = Path(joined);
}

void GraphicsContext::addRect(const Rect &rect)
{
    m_path.addRect(rect, m_state.ctm);
}

void GraphicsContext::addEllipseInRect(const Rect &rect)
{
    Path e;
    e.addEllipse(rect);
    m_path.addPath(e, m_state.ctm);
}

void GraphicsContext::addPath(const Path &path)
{
    m_path.addPath(path, m_state.ctm);
}

void GraphicsContext::closePath()
{
    m_path.closeSubpath();
}

bool GraphicsContext::isPathEmpty() const
{
    return m_path.isEmpty();
}

Path GraphicsContext::currentPath() const
{
    // A CTM that cannot be inverted, such as a scale by 0, has no way back to user space, so the
    // result is empty.
    if (!m_state.ctm.isInvertible())
        return {};
    return m_path.mapped(m_state.ctm.inverted());
}

std::optional<Point> GraphicsContext::currentPoint() const
{
    const auto p = m_path.currentPoint();
    if (!p || !m_state.ctm.isInvertible())
        return std::nullopt;
    const QPointF u = m_state.ctm.inverted().map(q(*p));
    return Point{u.x(), u.y()};
}

// --- Painting. ---

void GraphicsContext::paintDevicePath(const QPainterPath &basePath, bool stroke)
{
    if (!m_painter || !m_painter->isActive() || basePath.isEmpty())
        return;
    // The line width lives in user space, so stroke the path there; a fill is the same either way.
    if (!m_state.ctm.isInvertible())
        return;
    // Callers pass base-space paths. Stroking in user space lets the CTM shape the line too: with
    // a scale of (3, 1), vertical lines come out three times as thick as horizontal ones.
    const QPainterPath user = m_state.ctm.inverted().map(basePath);
    const QPen strokePen = pen();
    const QBrush fill(m_state.fill.toQColor());
    // Room for the line and its mitred corners, which pen() limits to 5 widths: a width of 2 adds
    // 10 units on each side.
    const double margin = stroke ? m_state.lineWidth * 5 : 0;
    // The control points enclose the curves, so this rectangle may be too large but never too
    // small.
    paintWithShadow(user.controlPointRect().adjusted(-margin, -margin, margin, margin), [&](QPainter &p) {
        p.setPen(stroke ? strokePen : QPen(Qt::NoPen));
        p.setBrush(stroke ? QBrush(Qt::NoBrush) : fill);
        p.drawPath(user);
    });
}

void GraphicsContext::fillPath(FillRule rule)
{
    QPainterPath p = m_path.qpainterPath();
    p.setFillRule(toQt(rule));
    paintDevicePath(p, false);
    // Painting uses up the current path, so filling and then stroking one shape means building it
    // again; the overloads that take a Path leave the current path alone.
    beginPath();
}

void GraphicsContext::strokePath()
{
    paintDevicePath(m_path.qpainterPath(), true);
    beginPath();
}

void GraphicsContext::fillPath(const Path &path, FillRule rule)
{
    // Mapped to base space only because paintDevicePath() expects it and maps it back.
    QPainterPath p = m_state.ctm.map(path.qpainterPath());
    p.setFillRule(toQt(rule));
    paintDevicePath(p, false);
}

void GraphicsContext::strokePath(const Path &path)
{
    paintDevicePath(m_state.ctm.map(path.qpainterPath()), true);
}

void GraphicsContext::fillRect(const Rect &rect)
{
    // Going through a Path gives rectangles, ellipses and line segments the same shadow, alpha and
    // blend handling as other shapes.
    Path p;
    p.addRect(rect);
    fillPath(p, FillRule::Winding);
}

void GraphicsContext::strokeRect(const Rect &rect)
{
    Path p;
    p.addRect(rect);
    strokePath(p);
}

void GraphicsContext::fillEllipseInRect(const Rect &rect)
{
    Path p;
    p.addEllipse(rect);
    fillPath(p, FillRule::Winding);
}

void GraphicsContext::strokeEllipseInRect(const Rect &rect)
{
    Path p;
    p.addEllipse(rect);
    strokePath(p);
}

void GraphicsContext::strokeLineSegment(Point from, Point to)
{
    Path p;
    p.moveTo(from);
    p.addLineTo(to);
    strokePath(p);
}

void GraphicsContext::clearRect(const Rect &rect)
{
    if (!m_painter || !m_painter->isActive())
        return;
    m_painter->save();
    m_painter->setWorldTransform(userToDevice());
    // Bypasses applyCommon(): the state's alpha, blend mode and shadow must not weaken or tint the
    // erasing. The clip still applies.
    m_painter->setCompositionMode(QPainter::CompositionMode_Clear);
    m_painter->setOpacity(1.0);
    m_painter->fillRect(q(rect), Qt::transparent);
    m_painter->restore();
}

void GraphicsContext::drawLinearGradient(const Gradient &gradient, Point start, Point end,
                                         GradientDrawingOptions options)
{
    if (!m_painter || !m_painter->isActive() || gradient.isEmpty() || !m_state.ctm.isInvertible())
        return;
    const QPointF s = q(start);
    const QPointF e = q(end);
    const QPointF axis = e - s;
    const double length = std::hypot(axis.x(), axis.y());
    // Written as a negation so that NaN is refused too; a length of 0 would give no direction to
    // divide by.
    if (!(length > 0) || !std::isfinite(length))
        return;

    QLinearGradient brush(s, e);
    QGradientStops stops;
    // Below the valid range, so a first stop at 0 is not nudged.
    double previous = -1;
    for (const Gradient::Stop &stop : gradient.stops()) {
        // Qt merges stops at one location; nudge the later one so a hard step stays a step.
        double at = stop.location;
        // Two stops at 0.5 become 0.5 and 0.500001; a location lower than the one before it is
        // raised in the same way.
        if (at <= previous)
            at = std::min(1.0, previous + 1e-6);
        // At the end there is no room above: with two stops at 1 the earlier one moves back to
        // 0.999999 and the later one stays at 1.
        if (at <= previous && !stops.isEmpty())
            stops.last().first = std::max(0.0, previous - 1e-6);
        stops.append({at, stop.color.toQColor()});
        previous = at;
    }
    brush.setStops(stops);
    brush.setSpread(QGradient::PadSpread);

    // The area to paint, in user space: the visible device area, cut to the band between the end
    // points on each side that is not extended (Qt's gradients always pad).
    const QTransform toUser = userToDevice().inverted();
    const QPolygonF visible = toUser.map(QPolygonF(QRectF(m_painter->window()).adjusted(-2, -2, 2, 2)));
    const QPointF unit = axis / length;
    const QPointF normal(-unit.y(), unit.x());
    // The distance from the start to the farthest visible corner, plus 1, and at least the axis
    // length. A band reaching that far covers the visible area in any direction.
    double reach = length;
    for (const QPointF &p : visible)
        reach = std::max(reach, std::hypot(p.x() - s.x(), p.y() - s.y()) + 1);
    // With an axis of 10 and a reach of 142, the band runs from 0 to 10 without options and from
    // -142 to 142 with both.
    const double from = (options & GradientDrawsBeforeStartLocation) ? -reach : 0.0;
    const double to = (options & GradientDrawsAfterEndLocation) ? reach : length;
    QPolygonF band;
    band << s + unit * from + normal * reach << s + unit * to + normal * reach << s + unit * to - normal * reach
         << s + unit * from - normal * reach;

    // The gradient is painted directly, not through paintWithShadow(), so it casts no shadow.
    applyCommon();
    m_painter->setPen(Qt::NoPen);
    m_painter->setBrush(brush);
    m_painter->drawPolygon(band);
}

void GraphicsContext::drawImage(const Rect &rect, const Image &image)
{
    if (image.isNull())
        return;
    drawImage(rect, image.qimage());
}

void GraphicsContext::drawImage(const Rect &rect, const QImage &image)
{
    if (!m_painter || !m_painter->isActive() || image.isNull() || rect.isEmpty())
        return;
    const QRectF target = q(rect);
    // Mirror about the rectangle's middle so the image's top row lands at maxY.
    const QTransform mirror = m_flipped ? QTransform() : QTransform(1, 0, 0, -1, 0, target.top() + target.bottom());
    paintWithShadow(target, [&](QPainter &p) {
        // Multiplied onto the painter's own transform, because `p` may be the shadow's painter
        // with its shifted origin. The mirror stays on the real painter afterwards; the next
        // drawing or clip sets the transform anew.
        p.setWorldTransform(mirror * p.worldTransform());
        p.drawImage(target, image, QRectF(image.rect()));
    });
}

void GraphicsContext::drawText(const QString &text, const QFont &font, const platform::Color &color, Point baseline)
{
    if (!m_painter || !m_painter->isActive() || text.isEmpty())
        return;
    // Glyphs are drawn y-down from the baseline; in y-up space that needs one more mirror.
    const QTransform local = m_flipped ? QTransform::fromTranslate(baseline.x, baseline.y)
                                       : QTransform(1, 0, 0, -1, baseline.x, baseline.y);
    // Measured from the baseline origin, which is where `local` places the text, with a little
    // room for soft edges.
    const QRectF glyphs = QFontMetricsF(font).boundingRect(text).adjusted(-2, -2, 2, 2);
    paintWithShadow(local.mapRect(glyphs), [&](QPainter &p) {
        p.setWorldTransform(local * p.worldTransform());
        p.setFont(font);
        p.setPen(color.toQColor());
        p.drawText(QPointF(0, 0), text);
    });
}

void GraphicsContext::drawGlyphRun(const QGlyphRun &glyphs, const platform::Color &color, Point baseline)
{
    if (!m_painter || !m_painter->isActive() || glyphs.isEmpty())
        return;
    const QTransform local = m_flipped ? QTransform::fromTranslate(baseline.x, baseline.y)
                                       : QTransform(1, 0, 0, -1, baseline.x, baseline.y);
    paintWithShadow(local.mapRect(glyphs.boundingRect().adjusted(-2, -2, 2, 2)), [&](QPainter &p) {
        p.setWorldTransform(local * p.worldTransform());
        p.setPen(color.toQColor());
        p.drawGlyphRun(QPointF(0, 0), glyphs);
    });
}

Size GraphicsContext::drawString(const QString &text, Point point, const QFont &font, const platform::Color &color)
{
    const QFontMetricsF metrics(font);
    // `point` is the top left corner of the text when flipped and the bottom left one otherwise.
    // With an ascent of 12 and a descent of 3, y = 50 puts the baseline at 62 or at 53.
    const double baselineY = m_flipped ? point.y + metrics.ascent() : point.y + metrics.descent();
    drawText(text, font, color, Point{point.x, baselineY});
    return sizeOfString(text, font);
}

Size GraphicsContext::sizeOfString(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    // The advance width and height of a single line; the text is not wrapped.
    return {metrics.horizontalAdvance(text), metrics.height()};
}

// --- Bitmaps. ---

QImage createBitmap(Size size, double scale)
{
    // The negated test refuses a NaN scale as well.
    if (!(scale > 0) || !std::isfinite(scale) || size.isEmpty())
        return {};
    // Rounded up so that a partly covered pixel is kept: 10.3 units at a scale of 2 take 21
    // pixels.
    const double w = std::ceil(size.width * scale);
    const double h = std::ceil(size.height * scale);
    // Checked as doubles before the casts below, since a huge value would not fit an int.
    if (!(w * h <= static_cast<double>(kMaxImagePixels))) {
        qCWarning(lcPlatform) << "bitmap of" << w << "x" << h << "pixels refused: too large";
        return {};
    }
    QImage image(static_cast<int>(w), static_cast<int>(h), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    // Lets a painter on the image work in logical units, which logicalHeight() accounts for.
    image.setDevicePixelRatio(scale);
    return image;
}

// The context's painter draws into m_image, so the class must declare the image first: it is then
// built before the context and destroyed after it. A refused size leaves a null image and a
// context that draws nothing.
BitmapContext::BitmapContext(Size size, double scale, bool isFlipped)
    : m_image(createBitmap(size, scale)), m_context(std::make_unique<GraphicsContext>(&m_image, isFlipped))
{
}

BitmapContext::~BitmapContext() = default;

QImage BitmapContext::image() const
{
    // A deep copy, because the context may go on drawing into m_image.
    return m_image.copy();
}

QImage BitmapContext::finish()
{
    // An inert context stays behind, so context() is still safe to call.
    m_context = std::make_unique<GraphicsContext>(static_cast<QPainter *>(nullptr), m_context->height());
    return m_image;
}

} // namespace platform
