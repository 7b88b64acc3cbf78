// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drawing context with y-up user space over a QPainter.
//
// The painter's device is flipped once, at construction: user space has its origin at the
// bottom-left and y growing upward, unless the context is made flipped (y down, as a flipped view).
// Everything else follows the familiar model of a graphics-state stack (colours, line width, blend
// mode, clip, transform), a current path that is not part of that state and keeps its points in
// device space as they are added (so a transform set and restored around the adding still shapes
// them), and gradients that paint only between their end points unless told to extend.
//
// One process-wide "current context" stands for the context being drawn into; drawing code that
// takes no context uses GraphicsContext::current().

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/base/path.h"

#include <QFont>
#include <QGlyphRun>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QString>
#include <QTransform>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;

namespace platform {

class CurrentContextScope;

class Image;

/// How source pixels combine with what is drawn; the numbers are the usual blend-mode numbering, so
/// an integer mode from a caller converts with blendModeFromInt().
enum class BlendMode {
    Normal = 0, ///< source over
    Multiply = 1,
    Screen = 2,
    Overlay = 3,
    Darken = 4,
    Lighten = 5,
    ColorDodge = 6,
    ColorBurn = 7,
    SoftLight = 8,
    HardLight = 9,
    Difference = 10,
    Exclusion = 11,
    Hue = 12,        ///< no QPainter equivalent: drawn as Normal
    Saturation = 13, ///< no QPainter equivalent: drawn as Normal
    Color = 14,      ///< no QPainter equivalent: drawn as Normal
    Luminosity = 15, ///< no QPainter equivalent: drawn as Normal
    Clear = 16,
    Copy = 17,
    SourceIn = 18,
    SourceOut = 19,
    SourceAtop = 20,
    DestinationOver = 21,
    DestinationIn = 22,
    DestinationOut = 23,
    DestinationAtop = 24,
    Xor = 25,
    PlusDarker = 26, ///< approximated by Darken
    PlusLighter = 27,
    SourceOver = Normal,
};

/// The mode for an integer; Normal for a number outside the list.
[[nodiscard]] BlendMode blendModeFromInt(int mode);
/// The composition mode that draws `mode`.
[[nodiscard]] QPainter::CompositionMode toCompositionMode(BlendMode mode);

enum class LineCap { Butt, Round, Square };
enum class InterpolationQuality { None, Low, High };
enum class LineJoin { Miter, Round, Bevel };

/// Colours at locations 0..1 along a gradient's axis.
class Gradient
{
public:
    struct Stop {
        double location = 0;
        platform::Color color;
    };

    Gradient() = default;
    /// Stops in the given order; `locations` empty spreads the colours evenly from 0 to 1. Locations
    /// are clamped to 0..1; two stops at one location make a hard step.
    Gradient(const QList<platform::Color> &colors, const QList<double> &locations = {});

    [[nodiscard]] const std::vector<Stop> &stops() const { return m_stops; }
    [[nodiscard]] bool isEmpty() const { return m_stops.empty(); }

private:
    std::vector<Stop> m_stops;
};

enum GradientDrawingOption {
    GradientDrawsNone = 0,
    GradientDrawsBeforeStartLocation = 1, ///< the start colour continues before the start point
    GradientDrawsAfterEndLocation = 2,    ///< the end colour continues after the end point
};
using GradientDrawingOptions = int;

class GraphicsContext
{
public:
    /// A context over a painter that draws into a space `height` points high (the painter's own,
    /// y-down, logical coordinates). The painter is not owned and must outlive the context; its
    /// state is saved here and restored when the context goes away.
    GraphicsContext(QPainter *painter, double height, bool isFlipped = false);
    /// A context with a painter of its own on `device` (a QImage with a device pixel ratio is drawn
    /// in points: its pixel height divided by the ratio).
    explicit GraphicsContext(QPaintDevice *device, bool isFlipped = false);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext &) = delete;
    GraphicsContext &operator=(const GraphicsContext &) = delete;

    // The current context. Not owned; a context that is destroyed stops being current (and is not
    // restored by a scope) by itself. Only a CurrentContextScope changes it. Main thread only.
    [[nodiscard]] static GraphicsContext *current();

    [[nodiscard]] bool isFlipped() const { return m_flipped; }
    /// The height of the space in points.
    [[nodiscard]] double height() const { return m_height; }
    [[nodiscard]] QPainter *painter() const { return m_painter; }

    // Graphics state.
    void saveGState();
    /// Restores the last saved state; an unmatched restore is ignored (and logged).
    void restoreGState();
    [[nodiscard]] int gStateDepth() const { return static_cast<int>(m_stack.size()); }

    void setFillColor(const platform::Color &color);
    void setStrokeColor(const platform::Color &color);
    [[nodiscard]] platform::Color fillColor() const { return m_state.fill; }
    [[nodiscard]] platform::Color strokeColor() const { return m_state.stroke; }
    void setLineWidth(double width);
    [[nodiscard]] double lineWidth() const { return m_state.lineWidth; }
    void setLineCap(LineCap cap);
    void setLineJoin(LineJoin join);
    /// Overall opacity 0..1 applied to everything drawn.
    void setAlpha(double alpha);
    [[nodiscard]] double alpha() const { return m_state.alpha; }
    void setBlendMode(BlendMode mode);
    [[nodiscard]] BlendMode blendMode() const { return m_state.blend; }
    void setShouldAntialias(bool antialias);
    /// How scaled images are resampled: None is nearest-neighbour, the others smooth.
    void setInterpolationQuality(InterpolationQuality quality);
    /// A shadow under everything filled, stroked, drawn as an image or text from now on: `offset` in
    /// base space (y-up points unless flipped, not moved by the transform), `blur` in points, `color`
    /// with its own alpha. Gradients and clearRect() cast none.
    void setShadow(Size offset, double blur, const platform::Color &color = platform::Color::deviceRGB(0, 0, 0, 1.0 / 3));
    /// No shadow (the initial state).
    void clearShadow();

    // Transform from user space to the context's base space (y-up points, or y-down when flipped).
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    /// Rotates by `angle` radians (counter-clockwise in y-up space).
    void rotateCTM(double angle);
    /// Applies `transform` before the current transform (its points are mapped first).
    void concatCTM(const QTransform &transform);
    /// User space to base space.
    [[nodiscard]] QTransform ctm() const { return m_state.ctm; }
    /// User space to the painter's logical (y-down) coordinates.
    [[nodiscard]] QTransform userToDevice() const;

    // Clip: intersects the clip with a shape in user space.
    void clipToRect(const Rect &rect);
    void clipToRects(const QList<Rect> &rects);
    void clipToPath(const Path &path, FillRule rule = FillRule::Winding);
    /// Clips to the current path and empties it.
    void clip(FillRule rule = FillRule::Winding);
    void eoClip() { clip(FillRule::EvenOdd); }
    /// The clip's bounds in user space (the whole space when there is no clip).
    [[nodiscard]] Rect clipBoundingBox() const;

    // The current path (points are mapped through the transform in force as they are added).
    void beginPath();
    void moveTo(double x, double y);
    void addLineTo(double x, double y);
    void addCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void addQuadCurveTo(double cx, double cy, double x, double y);
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    void addRect(const Rect &rect);
    void addEllipseInRect(const Rect &rect);
    void addPath(const Path &path);
    void closePath();
    [[nodiscard]] bool isPathEmpty() const;
    /// The current path in user space.
    [[nodiscard]] Path currentPath() const;
    /// The current point in user space; nothing when the path is empty.
    [[nodiscard]] std::optional<Point> currentPoint() const;

    /// Fills the current path with the fill colour and empties it.
    void fillPath(FillRule rule = FillRule::Winding);
    void eoFillPath() { fillPath(FillRule::EvenOdd); }
    /// Strokes the current path with the stroke colour and line width and empties it.
    void strokePath();
    /// Fills or strokes a path value (the current path is left alone).
    void fillPath(const Path &path, FillRule rule);
    void strokePath(const Path &path);
    void fillRect(const Rect &rect);
    void strokeRect(const Rect &rect);
    void fillEllipseInRect(const Rect &rect);
    void strokeEllipseInRect(const Rect &rect);
    void strokeLineSegment(Point from, Point to);
    /// Makes the rectangle fully transparent whatever the blend mode.
    void clearRect(const Rect &rect);

    /// Paints `gradient` along the line from `start` to `end` across the whole clip: colours are
    /// constant on lines perpendicular to the axis; beyond the end points nothing is painted unless
    /// the matching option extends the end colour.
    void drawLinearGradient(const Gradient &gradient, Point start, Point end, GradientDrawingOptions options);

    /// Draws the image scaled into `rect`, the right way up (its top row at the visual top).
    void drawImage(const Rect &rect, const Image &image);
    void drawImage(const Rect &rect, const QImage &image);

    /// Draws `text` in one line with its baseline starting at `baseline` (user space), upright.
    void drawText(const QString &text, const QFont &font, const platform::Color &color, Point baseline);
    /// Draws typeset glyphs in `color` with their baseline origin at `baseline` (user space), upright.
    void drawGlyphRun(const QGlyphRun &glyphs, const platform::Color &color, Point baseline);
    /// Draws `text` in one line whose box has its origin corner at `point` (the bottom-left in a y-up
    /// context, the top-left in a flipped one), and returns the box's size.
    Size drawString(const QString &text, Point point, const QFont &font, const platform::Color &color);
    /// The size of `text` in one line with `font`.
    [[nodiscard]] static Size sizeOfString(const QString &text, const QFont &font);

private:
    struct State {
        QTransform ctm;
        platform::Color fill = platform::Color::deviceRGB(0, 0, 0, 1);
        platform::Color stroke = platform::Color::deviceRGB(0, 0, 0, 1);
        double lineWidth = 1.0;
        LineCap cap = LineCap::Butt;
        LineJoin join = LineJoin::Miter;
        double alpha = 1.0;
        BlendMode blend = BlendMode::Normal;
        bool antialias = true;
        bool smoothImages = true;
        Size shadowOffset;
        double shadowBlur = 0;
        std::optional<platform::Color> shadowColor;
    };

    void init();
    void applyCommon();
    [[nodiscard]] QPen pen() const;
    [[nodiscard]] Point deviceToUser(const QPointF &p) const;
    void paintDevicePath(const QPainterPath &devicePath, bool stroke);
    /// Runs `draw` (which paints with the painter's world transform set to user space), first into a
    /// shadow when one is set. `userBounds` holds everything `draw` paints.
    void paintWithShadow(const QRectF &userBounds, const std::function<void(QPainter &)> &draw);

    std::unique_ptr<QPainter> m_ownedPainter;
    QPainter *m_painter = nullptr;
    double m_height = 0;
    bool m_flipped = false;
    /// Base space to the painter's logical coordinates (the flip).
    QTransform m_base;
    State m_state;
    std::vector<State> m_stack;
    /// The current path, in base space.
    Path m_path;
};

/// An ARGB32 premultiplied image of `size` points at `scale` pixels per point, transparent, with
/// that device pixel ratio.
[[nodiscard]] QImage createBitmap(Size size, double scale = 1.0);

/// A context that draws into an image of its own.
class BitmapContext
{
public:
    BitmapContext(Size size, double scale = 1.0, bool isFlipped = false);
    ~BitmapContext();
    BitmapContext(const BitmapContext &) = delete;
    BitmapContext &operator=(const BitmapContext &) = delete;

    [[nodiscard]] GraphicsContext &context() { return *m_context; }
    /// A copy of what is drawn so far.
    [[nodiscard]] QImage image() const;
    /// Ends drawing and hands over the image; the context draws nothing afterwards.
    [[nodiscard]] QImage finish();

private:
    QImage m_image;
    std::unique_ptr<GraphicsContext> m_context;
};

/// Makes `context` (or none) the current context while it lives, then makes current again the
/// context that was current before, unless that one was destroyed meanwhile (then none). Drawing
/// code that takes no context draws into the current one; new drawing code takes a
/// GraphicsContext& instead. Scopes end in the reverse order of their start.
class CurrentContextScope
{
public:
    explicit CurrentContextScope(GraphicsContext *context);
    ~CurrentContextScope();
    CurrentContextScope(const CurrentContextScope &) = delete;
    CurrentContextScope &operator=(const CurrentContextScope &) = delete;

    /// Ends the scope now, leaving the current context as it is and forgetting the one before.
    void dismiss();

private:
    std::size_t m_index;
    bool m_active = true;
};

} // namespace platform
