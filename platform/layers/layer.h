// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small retained layer tree drawn in software.
//
// A layer has bounds in its own coordinates, a position in its superlayer's coordinates where its
// anchor point (in unit coordinates of the bounds) sits, and a 3-D transform applied about that
// anchor point. Coordinates are y-up unless a layer's geometry is flipped, which makes its
// sublayers (and all below them) measure from its top-left corner with y growing downward.
//
// Each layer flattens what it holds into its own plane; a TransformLayer does not, so 3-D chains of
// transform layers keep their depth until the first ordinary layer above them projects them
// through its sublayer transform (which is where a perspective goes). Nothing animates implicitly:
// every change shows at the next render. The one explicit animation is a timed transform animation.
//
// Layers own their sublayers and their mask. Main thread only.

#include "platform/base/color.h"
#include "platform/base/geometry.h"

#include <QEasingCurve>
#include <QImage>
#include <QMatrix4x4>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class GraphicsContext;

/// How contents are laid into the bounds when their size differs: Resize stretches them over the
/// bounds; the others keep the contents' own size (pixels / contents scale) against one side.
enum class ContentsGravity { Resize, Center, Top, Bottom, Left, Right };

/// A timed change of a layer's transform from one matrix to another, shaped by a timing curve.
/// While it runs the layer is drawn with the animated transform; afterwards with its own.
struct TransformAnimation {
    QMatrix4x4 from;
    QMatrix4x4 to;
    double duration = 0.25;
    /// Maps elapsed time 0..1 to the fraction of the way from `from` to `to` (may overshoot).
    QEasingCurve timing = QEasingCurve(QEasingCurve::Linear);
    /// Seconds on the layer clock; unset means "when added".
    std::optional<double> beginTime;

    /// A cubic timing curve from (0, 0) to (1, 1) with the two control points given.
    [[nodiscard]] static QEasingCurve cubicTiming(double c1x, double c1y, double c2x, double c2y);
    /// The transform at `time`; `to` once the animation is over, `from` before it begins.
    [[nodiscard]] QMatrix4x4 valueAt(double time) const;
    [[nodiscard]] bool isFinishedAt(double time) const;
};

class Layer
{
public:
    Layer();
    virtual ~Layer();
    Layer(const Layer &) = delete;
    Layer &operator=(const Layer &) = delete;

    /// The clock animations and renders use, in seconds; a test may replace it (nullptr restores
    /// the monotonic clock).
    static void setClock(std::function<double()> clock);
    [[nodiscard]] static double currentTime();

    // Geometry.
    [[nodiscard]] Rect bounds() const { return m_bounds; }
    void setBounds(const Rect &bounds) { m_bounds = bounds; }
    [[nodiscard]] Point position() const { return m_position; }
    void setPosition(Point position) { m_position = position; }
    [[nodiscard]] Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point anchor) { m_anchorPoint = anchor; }
    /// The rectangle the bounds cover in the superlayer, ignoring the transform.
    [[nodiscard]] Rect frame() const;
    /// Sets the bounds' size and the position so that the untransformed layer covers `frame`.
    void setFrame(const Rect &frame);
    [[nodiscard]] const QMatrix4x4 &transform() const { return m_transform; }
    void setTransform(const QMatrix4x4 &transform) { m_transform = transform; }
    /// A 2-D transform (y-up), as a 3-D one that leaves z alone.
    void setAffineTransform(const QTransform &transform);
    [[nodiscard]] QTransform affineTransform() const { return m_transform.toTransform(); }
    /// Applied to the sublayers, about the anchor point; the perspective entry is m(3, 2).
    [[nodiscard]] const QMatrix4x4 &sublayerTransform() const { return m_sublayerTransform; }
    void setSublayerTransform(const QMatrix4x4 &transform) { m_sublayerTransform = transform; }
    [[nodiscard]] bool isGeometryFlipped() const { return m_geometryFlipped; }
    void setGeometryFlipped(bool flipped) { m_geometryFlipped = flipped; }
    /// True for layers that keep their sublayers' depth (TransformLayer).
    [[nodiscard]] bool preservesDepth() const { return m_preservesDepth; }

    // Appearance.
    [[nodiscard]] const QImage &contents() const { return m_contents; }
    /// The contents image, drawn upright (its top row at the layer's visual top). Null for none.
    void setContents(const QImage &contents);
    /// The contents as the renderer draws them: premultiplied ARGB32, and transposed for drawings
    /// made with x and y swapped (planes that turn about a vertical axis). Made on first use and
    /// kept until the contents change; prepareContents makes them before the first frame needs them.
    [[nodiscard]] const QImage &drawnContents(bool transposed) const;
    void prepareContents(bool transposed) const { (void)drawnContents(transposed); }
    /// The part of the contents shown, in unit coordinates of the image, y-down from its top-left.
    [[nodiscard]] QRectF contentsRect() const { return m_contentsRect; }
    void setContentsRect(const QRectF &rect) { m_contentsRect = rect; }
    [[nodiscard]] ContentsGravity contentsGravity() const { return m_gravity; }
    void setContentsGravity(ContentsGravity gravity) { m_gravity = gravity; }
    /// Pixels of the contents per point, for the gravities that keep the contents' size.
    [[nodiscard]] double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale) { m_contentsScale = scale > 0 ? scale : 1.0; }
    [[nodiscard]] float opacity() const { return m_opacity; }
    void setOpacity(float opacity) { m_opacity = opacity; }
    [[nodiscard]] std::optional<Color> backgroundColor() const { return m_background; }
    void setBackgroundColor(std::optional<Color> color) { m_background = color; }
    [[nodiscard]] bool isOpaque() const { return m_opaque; }
    /// A promise that the contents cover the bounds with opaque pixels; kept for callers, not used
    /// for culling.
    void setOpaque(bool opaque) { m_opaque = opaque; }
    [[nodiscard]] bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    /// Edges are drawn without antialiasing (panels of one picture must meet without seams);
    /// the flag is kept for callers.
    void setEdgeAntialiasing(bool on) { m_edgeAntialiasing = on; }
    [[nodiscard]] bool edgeAntialiasing() const { return m_edgeAntialiasing; }

    // Shadow, cast by everything the layer and its sublayers draw. The offset is in the
    // superlayer's y-up space; the radius is the blur in points.
    [[nodiscard]] float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity) { m_shadowOpacity = opacity; }
    [[nodiscard]] double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius) { m_shadowRadius = radius; }
    [[nodiscard]] Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset) { m_shadowOffset = offset; }
    [[nodiscard]] Color shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Color &color) { m_shadowColor = color; }

    /// The layer whose alpha, in this layer's coordinates, limits what this layer and its sublayers
    /// show. Owned.
    [[nodiscard]] Layer *mask() const { return m_mask.get(); }
    void setMask(std::unique_ptr<Layer> mask);

    /// Custom drawing in the layer's own coordinates (y-up unless flipped above), called at every
    /// render after the background and contents. The default draws nothing.
    [[nodiscard]] virtual bool drawsContent() const { return false; }
    virtual void drawInContext(GraphicsContext &context) const;

    // The tree.
    [[nodiscard]] Layer *superlayer() const { return m_superlayer; }
    [[nodiscard]] const std::vector<std::unique_ptr<Layer>> &sublayers() const { return m_sublayers; }
    /// Adds `layer` above the other sublayers (taking it out of its old superlayer first) and
    /// returns it.
    Layer *addSublayer(std::unique_ptr<Layer> layer);
    /// Takes the layer out of its superlayer and hands it over; null when it has none.
    std::unique_ptr<Layer> removeFromSuperlayer();

    // The explicit animation.
    /// Runs `animation` under `key`, replacing one with the same key.
    void addAnimation(const QString &key, TransformAnimation animation);
    void removeAllAnimations();
    void removeAnimation(const QString &key);
    [[nodiscard]] const TransformAnimation *animationForKey(const QString &key) const;
    [[nodiscard]] bool hasAnimations() const { return !m_animations.empty(); }
    /// The transform drawn at `time`: the last running animation's value, else the layer's own.
    [[nodiscard]] QMatrix4x4 presentationTransform(double time) const;
    /// True while an animation of this layer or one below it has not ended at `time`.
    [[nodiscard]] bool isAnimating(double time) const;

    /// Local coordinates to the superlayer's (before its sublayer transform and flip), at `time`.
    [[nodiscard]] QMatrix4x4 matrixToSuperlayer(double time) const;
    /// This layer's coordinates to those of its sublayers' superlayer space: sublayer transform
    /// about the anchor point, then the flip.
    [[nodiscard]] QMatrix4x4 sublayerMatrix() const;
    /// True when the sublayers measure y downward (this layer or one above it is flipped; a flip
    /// below a flip turns back).
    [[nodiscard]] bool sublayersFlipped() const;
    /// True when this layer's own coordinates are y-down (a layer above it flips them).
    [[nodiscard]] bool isFlippedSpace() const;

protected:
    explicit Layer(bool preservesDepth);

private:
    struct Keyed {
        QString key;
        TransformAnimation animation;
    };

    Rect m_bounds;
    Point m_position;
    Point m_anchorPoint{0.5, 0.5};
    QMatrix4x4 m_transform;
    QMatrix4x4 m_sublayerTransform;
    bool m_geometryFlipped = false;
    bool m_preservesDepth = false;
    QImage m_contents;
    mutable QImage m_drawnContents[2];
    QRectF m_contentsRect{0, 0, 1, 1};
    ContentsGravity m_gravity = ContentsGravity::Resize;
    double m_contentsScale = 1.0;
    float m_opacity = 1.0f;
    std::optional<Color> m_background;
    bool m_opaque = false;
    bool m_hidden = false;
    bool m_edgeAntialiasing = true;
    float m_shadowOpacity = 0.0f;
    double m_shadowRadius = 3.0;
    Size m_shadowOffset{0, -3};
    Color m_shadowColor = Color::deviceRGB(0, 0, 0, 1);
    std::unique_ptr<Layer> m_mask;
    Layer *m_superlayer = nullptr;
    std::vector<std::unique_ptr<Layer>> m_sublayers;
    std::vector<Keyed> m_animations;
};

/// A layer that draws nothing of its own and keeps its sublayers' depth, so that a chain of them
/// turns in 3-D as one piece.
class TransformLayer : public Layer
{
public:
    TransformLayer();
};

} // namespace platform
