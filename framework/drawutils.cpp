// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/drawutils.h"

#include "framework/cgcoloradditions.h"
#include "framework/roundedrect_p.h"
#include "platform/graphics/graphicscontext.h"
#include "framework/frameworklog.h"
#include "platform/base/path.h"

#include <QList>

#include <cmath>
#include <optional>

using platform::BlendMode;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

namespace {

// Paints two-point gradients and builds outlines for rounded rectangles and arrow-shaped buttons.
// Painting members that take no context fetch the current one first and give up if there is none;
// their colours are then reduced to device RGB. The plain vertical fills meet in verticalGradient,
// while the highlight, shadow and eraser variants drive the context themselves. Blend mode, clip
// and stroke changes sit between saveGState and restoreGState, so the caller's state comes back
// unchanged. The outline builders only extend a path.
enum class Clip { None, ToRect };

// `what` serves only the warning text. The result may be null, so callers test it before drawing.
GraphicsContext *currentContext(const char *what)
{
    GraphicsContext *context = GraphicsContext::current();
    if (!context)
        qCWarning(lcFramework) << "DrawUtils" << what << "without a current graphics context";
    return context;
}

// The first four components as device RGB, whatever space the colour came in.
platform::Color deviceRGB(const DrawUtils::Color &color)
{
    const platform::Color &c = color.CGColor();
    return platform::Color::deviceRGB(c.component(0), c.component(1), c.component(2), c.component(3));
}

// A vertical gradient from the rectangle's minY edge to its maxY edge, painting nothing beyond.
void verticalGradient(GraphicsContext &context, const Rect &rect, const QList<platform::Color> &colors,
                      const QList<double> &locations, Clip clip, std::optional<BlendMode> blend)
{
    context.saveGState();
    // Without a value the context keeps the blend mode its caller has set.
    if (blend)
        context.setBlendMode(*blend);
    if (clip == Clip::ToRect)
        context.clipToRect(rect);
    // Both points share one x, so the colour varies with y alone and each stripe runs sideways
    // until a clip stops it. For a rectangle at y 10 with height 40, location 0.5 falls at y 30.
    context.drawLinearGradient(platform::Gradient(colors, locations), Point{rect.minX(), rect.minY()},
                               Point{rect.minX(), rect.maxY()}, platform::GradientDrawsNone);
    context.restoreGState();
}

void threeStopGradient(const Rect &rect, const DrawUtils::Color &from, const DrawUtils::Color &mid,
                       const DrawUtils::Color &to, Clip clip)
{
    GraphicsContext *context = currentContext("gradient");
    if (!context)
        return;
    // `to` is given twice to hold it flat after a steep change. In a rectangle 100 high, from
    // blends into mid over 0–50, mid into to over 50–51, and the rest is plain to.
    verticalGradient(*context, rect, {deviceRGB(from), deviceRGB(mid), deviceRGB(to), deviceRGB(to)},
                     {0.0, 0.5, 0.51, 1.0}, clip, BlendMode::Normal);
}

} // namespace

// Converts once, at construction; CGColor() then just hands out the stored result.
DrawUtils::Color::Color(const platform::Color &color) : m_cgColor(CGColorAdditions::CGColor(color))
{
}

void DrawUtils::drawGlassGradientInRect(const Rect &rect, const Color &fromColor, const Color &midColor,
                                        const Color &secondMidColor, const Color &toColor)
{
    GraphicsContext *context = currentContext("glass gradient");
    if (!context)
        return;
    // The order of the two colours at 0.5 matters: midColor ends the first half and secondMidColor
    // starts the second. In a rectangle 44 high the jump is at 22.
    verticalGradient(*context, rect,
                     {deviceRGB(fromColor), deviceRGB(midColor), deviceRGB(secondMidColor), deviceRGB(toColor)},
                     {0.0, 0.5, 0.5, 1.0}, Clip::ToRect, BlendMode::Normal);
}

void DrawUtils::drawGradientInRect(const Rect &rect, const Color &fromColor, const Color &midColor,
                                   const Color &toColor)
{
    threeStopGradient(rect, fromColor, midColor, toColor, Clip::ToRect);
}

// Without the clip the band also covers what lies left and right of the rectangle, as far as the
// context's own clip allows.
void DrawUtils::drawGradientInRectNoClip(const Rect &rect, const Color &fromColor, const Color &midColor,
                                         const Color &toColor)
{
    threeStopGradient(rect, fromColor, midColor, toColor, Clip::None);
}

void DrawUtils::drawGradientInRectNoClip(const Rect &rect, const Color &fromColor, const Color &toColor)
{
    GraphicsContext *context = currentContext("gradient");
    if (!context)
        return;
    verticalGradient(*context, rect, {deviceRGB(fromColor), deviceRGB(toColor)}, {0.0, 1.0}, Clip::None,
                     BlendMode::Normal);
}

// The last argument selects the overload: a context reference leads here, a UIColor pointer to the
// clipped version with a highlight. No blend mode is passed on, so a caller's Multiply, for
// example, stays in force.
void DrawUtils::drawGradientInRect(const Rect &rect, const Color &fromColor, const Color &toColor,
                                   GraphicsContext &context)
{
    verticalGradient(context, rect, {deviceRGB(fromColor), deviceRGB(toColor)}, {0.0, 1.0}, Clip::None,
                     std::nullopt);
}

// Drives the context directly instead of calling verticalGradient, whose restore would drop the
// clip before the highlight is stroked.
void DrawUtils::drawGradientInRect(const Rect &rect, const Color &fromColor, const Color &toColor,
                                   const UIColor *highlightColor)
{
    GraphicsContext *context = currentContext("gradient");
    if (!context)
        return;
    context->saveGState();
    context->setBlendMode(BlendMode::Normal);
    context->clipToRect(rect);
    context->drawLinearGradient(platform::Gradient({deviceRGB(fromColor), deviceRGB(toColor)}, {0.0, 1.0}),
                                Point{rect.minX(), rect.minY()}, Point{rect.minX(), rect.maxY()},
                                platform::GradientDrawsNone);
    if (highlightColor) {
        // A 2-point line on the edge, half of it inside the clip.
        context->setLineWidth(2.0);
        context->setStrokeColor(highlightColor->CGColor());
        // The stroke is centred on minY: at minY 20 it covers 19–21, and the clip leaves 20–21. It
        // comes after the gradient, which would otherwise paint over it.
        context->strokeLineSegment(Point{rect.minX(), rect.minY()}, Point{rect.maxX(), rect.minY()});
    }
    context->restoreGState();
}

void DrawUtils::drawShadowGradientInRect(const Point &start, const Color &fromColor, const Point &end,
                                         const Color &toColor)
{
    GraphicsContext *context = currentContext("shadow gradient");
    if (!context)
        return;
    context->saveGState();
    // Under Multiply white leaves the backdrop as it is and darker colours darken it, so a fade to
    // white ends without a visible edge.
    context->setBlendMode(BlendMode::Multiply);
    context->drawLinearGradient(platform::Gradient({deviceRGB(fromColor), deviceRGB(toColor)}, {0.0, 1.0}), start,
                                end, platform::GradientDrawsNone);
    context->restoreGState();
}

void DrawUtils::eraseEdgeFrom(const Point &from, const Point &to)
{
    GraphicsContext *context = currentContext("edge eraser");
    if (!context)
        return;
    context->saveGState();
    // DestinationIn multiplies what is already drawn by the source's alpha, so only the alpha of
    // the two blacks matters. From y 0 to y 10, content at y 4 keeps 60 percent. No clip is set
    // here; the caller's clip bounds the area affected.
    context->setBlendMode(BlendMode::DestinationIn);
    // Both extensions are needed: the first lays alpha 1 over everything before `from`, the second
    // alpha 0 over everything past `to`.
    context->drawLinearGradient(
        platform::Gradient({platform::Color::deviceRGB(0, 0, 0, 1), platform::Color::deviceRGB(0, 0, 0, 0)},
                           {0.0, 1.0}),
        from, to, platform::GradientDrawsBeforeStartLocation | platform::GradientDrawsAfterEndLocation);
    context->restoreGState();
}

void DrawUtils::addRoundedRectToPath(GraphicsContext &context, const Rect &rect, double ovalWidth,
                                     double ovalHeight)
{
    // Besides tiny corners, this keeps zero and negative sizes away from the divisions in the
    // helper.
    if (ovalWidth < 1 || ovalHeight < 1) {
        context.addRect(rect);
        return;
    }
    corva::addEllipticalRoundedRect(context, rect, ovalWidth, ovalHeight);
}

// Both oval sizes must be non-zero, as they are divisors here; callers check this first.
void corva::addEllipticalRoundedRect(GraphicsContext &context, const Rect &rect, double ovalWidth,
                                     double ovalHeight)
{
    // Arcs of radius 1 in a space scaled by the oval size become quarter ellipses; the current path
    // keeps its points through the restore.
    context.saveGState();
    // The move comes before the scale so that minX and minY are not multiplied by the oval size.
    context.translateCTM(rect.minX(), rect.minY());
    context.scaleCTM(ovalWidth, ovalHeight);
    // The sides measured in corner radii: a 100 x 50 rectangle with ovals 10 x 5 gives 10 by 10,
    // and a radius of 1 maps back to 10 across and 5 down.
    const double fw = rect.width() / ovalWidth;
    const double fh = rect.height() / ovalHeight;
    // Starting mid-edge gives the first arc a straight run-up; each arc call also draws the line
    // leading to its curve.
    context.moveTo(fw, fh / 2);
    context.addArcToPoint(fw, fh, fw / 2, fh, 1);
    context.addArcToPoint(0, fh, 0, fh / 2, 1);
    context.addArcToPoint(0, 0, fw / 2, 0, 1);
    context.addArcToPoint(fw, 0, fw, fh / 2, 1);
    context.closePath();
    context.restoreGState();
}

void DrawUtils::addRoundedRectToCGPath(platform::Path &path, const QTransform &transform, const Rect &rect,
                                       double ovalWidth, double ovalHeight)
{
    // The same threshold as in the context version, so both give the same shape for the same
    // sizes.
    if (ovalWidth < 1 || ovalHeight < 1) {
        path.addRect(rect, transform);
        return;
    }
    const double fw = rect.width() / ovalWidth;
    const double fh = rect.height() / ovalHeight;
    // Built apart from `path` so that the scaling reaches only the new outline. With ovals 10 x 5
    // and a 100 x 50 rectangle at (20, 30), the start (10, 5) scales to (100, 25) and moves to
    // (120, 55) before the caller's transform.
    platform::Path unit;
    unit.moveTo({fw, fh / 2});
    unit.addArcToPoint({fw, fh}, {fw / 2, fh}, 1);
    unit.addArcToPoint({0, fh}, {0, fh / 2}, 1);
    unit.addArcToPoint({0, 0}, {fw / 2, 0}, 1);
    unit.addArcToPoint({fw, 0}, {fw, fh / 2}, 1);
    unit.closeSubpath();
    // Qt composes left to right: scale first, then move, then the caller's transform.
    const QTransform place = QTransform::fromScale(ovalWidth, ovalHeight)
                             * QTransform::fromTranslate(rect.minX(), rect.minY()) * transform;
    path.addPath(unit, place);
}

void DrawUtils::addRoundedRectWithArrowToPath(GraphicsContext &context, const Rect &rect)
{
    const double x = rect.minX();
    const double y = rect.minY();
    const double w = rect.width();
    const double h = rect.height();
    // Floored to whole points: a height of 30 gives a = 10 and m = 15, so the slanted sides begin
    // 10 points before the right edge and the tip lies at y + 16.
    const double a = std::floor(h / 2.8);
    const double m = std::floor(h / 2);
    const Point tip{x + w, y + m + 1};
    context.moveTo(tip.x, tip.y);
    // Radius 10 softens the two shoulders next to the tip, radius 5 the two corners at the flat
    // end.
    context.addArcToPoint(x + w - a, y + h + 1, x, y + h + 1, 10);
    context.addArcToPoint(x, y + h + 1, x, y + 1, 5);
    context.addArcToPoint(x, y + 1, x + w - a, y + 1, 5);
    context.addArcToPoint(x + w - a, y + 1, tip.x, tip.y, 10);
    context.addLineTo(tip.x, tip.y);
}

void DrawUtils::addBackButtonPathWithArrowToPath(GraphicsContext &context, const Rect &rect, double offsetY)
{
    const double w = rect.width();
    const double h = rect.height();
    const double a = std::floor(h / 2.8);
    // For a height of 30 and offsetY 2, m is 17 and the body spans y 2 to 32. The x positions
    // start at 0, so horizontal placement has to come from the context's transform.
    const double m = std::floor(h / 2) + offsetY;
    context.moveTo(0, m);
    context.addArcToPoint(a, h + offsetY, w, h + offsetY, 7.5);
    context.addArcToPoint(w, h + offsetY, w, offsetY, 5);
    context.addArcToPoint(w, offsetY, a, offsetY, 5);
    // Rounds the second shoulder and leaves the path on the slanted side, which the last line then
    // completes to the tip.
    context.addArcToPoint(a, offsetY, 0, m, 7.5);
    context.addLineTo(0, m);
}
