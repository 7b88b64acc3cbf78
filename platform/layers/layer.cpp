// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/layer.h"

#include "platform/layers/layerrenderer.h"

#include <QElapsedTimer>

#include <algorithm>

namespace platform {

namespace {

// Implements the layer tree: ownership and back links, geometry, cached contents and timed
// transform animations. One clock function, shared by all layers, supplies the time at which an
// animation is stamped when it is added. For a given time, the matrix methods combine the running
// animation or the layer's own transform with its position, anchor point and flip.
std::function<double()> &clockFunction()
{
    static std::function<double()> clock;
    return clock;
}

// The timer starts at the first call, so values count from there and mean something only relative
// to each other.
double monotonicSeconds()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return double(timer.nsecsElapsed()) / 1e9;
}

QMatrix4x4 translation(double x, double y)
{
    QMatrix4x4 m;
    m.translate(float(x), float(y));
    return m;
}

} // namespace

QEasingCurve TransformAnimation::cubicTiming(double c1x, double c1y, double c2x, double c2y)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(c1x, c1y), QPointF(c2x, c2y), QPointF(1, 1));
    return curve;
}

// With no begin time the animation counts as starting at `time` itself, so it is finished only if
// its duration is zero or less.
bool TransformAnimation::isFinishedAt(double time) const
{
    return time >= beginTime.value_or(time) + duration;
}

QMatrix4x4 TransformAnimation::valueAt(double time) const
{
    const double begin = beginTime.value_or(time);
    // Testing the duration first keeps the division below away from zero. With begin 10 and
    // duration 0.25, time 10.1 gives the fraction 0.4.
    if (duration <= 0 || time >= begin + duration)
        return to;
    if (time <= begin)
        return from;
    const float f = float(timing.valueForProgress((time - begin) / duration));
    // Element-wise: exact for the scales and translations animated here, and it carries an
    // overshoot of the curve past `to` as the curve intends.
    return from * (1.0f - f) + to * f;
}

Layer::Layer() = default;

Layer::Layer(bool preservesDepth) : m_preservesDepth(preservesDepth) {}

Layer::~Layer()
{
    for (auto &sub : m_sublayers)
        sub->m_superlayer = nullptr;
}

void Layer::setClock(std::function<double()> clock)
{
    clockFunction() = std::move(clock);
}

double Layer::currentTime()
{
    const auto &clock = clockFunction();
    return clock ? clock() : monotonicSeconds();
}

Rect Layer::frame() const
{
    const double w = m_bounds.width();
    const double h = m_bounds.height();
    return {m_position.x - m_anchorPoint.x * w, m_position.y - m_anchorPoint.y * h, w, h};
}

void Layer::setFrame(const Rect &frame)
{
    // Only the size changes; the bounds' origin stays. With a centred anchor, the frame (40, 45,
    // 20, 10) puts the position at (50, 50).
    m_bounds.size = frame.size;
    m_position = {frame.x() + m_anchorPoint.x * frame.width(), frame.y() + m_anchorPoint.y * frame.height()};
}

void Layer::setAffineTransform(const QTransform &t)
{
    m_transform = QMatrix4x4(t);
}

void Layer::setContents(const QImage &contents)
{
    m_contents = contents;
    // Both cached orientations derive from the contents, so both are dropped and drawnContents()
    // rebuilds them on demand.
    m_drawnContents[0] = m_drawnContents[1] = QImage();
}

const QImage &Layer::drawnContents(bool transposed) const
{
    QImage &drawn = m_drawnContents[transposed ? 1 : 0];
    if (drawn.isNull() && !m_contents.isNull()) {
        const QImage upright = m_contents.format() == QImage::Format_ARGB32_Premultiplied
                                   ? m_contents
                                   : m_contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        drawn = transposed ? transposedImage(upright) : upright;
    }
    return drawn;
}

void Layer::setMask(std::unique_ptr<Layer> mask)
{
    m_mask = std::move(mask);
}

void Layer::drawInContext(GraphicsContext &) const {}

Layer *Layer::addSublayer(std::unique_ptr<Layer> layer)
{
    if (!layer)
        return nullptr;
    Q_ASSERT(!layer->m_superlayer);
    layer->m_superlayer = this;
    m_sublayers.push_back(std::move(layer));
    return m_sublayers.back().get();
}

std::unique_ptr<Layer> Layer::removeFromSuperlayer()
{
    if (!m_superlayer)
        return nullptr;
    auto &siblings = m_superlayer->m_sublayers;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto &p) { return p.get() == this; });
    // Ownership is moved out before the erase, which would otherwise destroy this layer while its
    // method runs. A caller that discards the result destroys the layer.
    std::unique_ptr<Layer> self = std::move(*it);
    siblings.erase(it);
    m_superlayer = nullptr;
    return self;
}

void Layer::addAnimation(const QString &key, TransformAnimation animation)
{
    // Without a fixed begin time, valueAt() would take every moment as the start and stay at
    // `from`.
    if (!animation.beginTime)
        animation.beginTime = currentTime();
    // Removing and appending makes the replacement the newest entry, which presentationTransform()
    // looks at first.
    removeAnimation(key);
    m_animations.push_back({key, std::move(animation)});
}

void Layer::removeAllAnimations()
{
    m_animations.clear();
}

void Layer::removeAnimation(const QString &key)
{
    std::erase_if(m_animations, [&](const Keyed &k) { return k.key == key; });
}

const TransformAnimation *Layer::animationForKey(const QString &key) const
{
    for (const Keyed &k : m_animations)
        if (k.key == key)
            return &k.animation;
    return nullptr;
}

QMatrix4x4 Layer::presentationTransform(double time) const
{
    // Finished animations stay in the list until removed and are skipped here. One that has not
    // begun yet counts as running and shows its `from`.
    for (auto it = m_animations.rbegin(); it != m_animations.rend(); ++it)
        if (!it->animation.isFinishedAt(time))
            return it->animation.valueAt(time);
    return m_transform;
}

bool Layer::isAnimating(double time) const
{
    for (const Keyed &k : m_animations)
        if (!k.animation.isFinishedAt(time))
            return true;
    return std::any_of(m_sublayers.begin(), m_sublayers.end(), [time](const auto &s) { return s->isAnimating(time); });
}

QMatrix4x4 Layer::matrixToSuperlayer(double time) const
{
    const double ax = m_bounds.x() + m_anchorPoint.x * m_bounds.width();
    const double ay = m_bounds.y() + m_anchorPoint.y * m_bounds.height();
    // Read from the right: the anchor point moves to the origin, the transform acts about it, and
    // the result moves to the position.
    return translation(m_position.x, m_position.y) * presentationTransform(time) * translation(-ax, -ay);
}

QMatrix4x4 Layer::sublayerMatrix() const
{
    QMatrix4x4 m;
    if (!m_sublayerTransform.isIdentity()) {
        const double ax = m_bounds.x() + m_anchorPoint.x * m_bounds.width();
        const double ay = m_bounds.y() + m_anchorPoint.y * m_bounds.height();
        m = translation(ax, ay) * m_sublayerTransform * translation(-ax, -ay);
    }
    if (m_geometryFlipped) {
        QMatrix4x4 flip;
        flip.translate(0, float(m_bounds.minY() + m_bounds.maxY()));
        flip.scale(1, -1);
        // The flip maps y to minY + maxY - y, so 2 becomes 8 in bounds from 0 to 10. As the
        // right-hand factor it acts on a sublayer's point before the sublayer transform.
        m = m * flip;
    }
    return m;
}

bool Layer::isFlippedSpace() const
{
    return m_superlayer && m_superlayer->sublayersFlipped();
}

bool Layer::sublayersFlipped() const
{
    // The inequality is an exclusive or, and isFlippedSpace() asks the superlayer in turn, so the
    // answer depends on whether the number of flips up to the root is odd.
    return isFlippedSpace() != m_geometryFlipped;
}

TransformLayer::TransformLayer() : Layer(true) {}

} // namespace platform
