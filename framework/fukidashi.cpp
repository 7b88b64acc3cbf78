// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/fukidashi.h"

#include "framework/roundedrect_p.h"
#include "platform/graphics/graphicscontext.h"

using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

namespace {

// Builds rounded-rectangle outlines with an optional triangular tail. The tailed entry points
// differ only in the edge they pass to addBubble, which walks once round the rectangle from its
// right edge and inserts the tail on reaching that edge. The outline joins the context's current
// path, and painting it is left to the caller.
enum class TailEdge { MinX, MinY, MaxX };

/// Tail segments: to the first base point, to the tip, to the second base point.
void addTail(GraphicsContext &context, Point first, Point tip, Point second)
{
    context.addLineTo(first.x, first.y);
    context.addLineTo(tip.x, tip.y);
    context.addLineTo(second.x, second.y);
}

void addBubble(GraphicsContext &context, const Rect &rect, double ovalWidth, double ovalHeight, Point tip,
               double t, TailEdge edge)
{
    // A tip at exactly (0, 0) stands for no tail, so a real tail cannot point at the origin.
    if (tip.x == 0 && tip.y == 0) {
        addRoundedRectToPath(context, rect, ovalWidth, ovalHeight);
        return;
    }
    // Square corners also drop the tail: only the plain rectangle is added.
    if (ovalWidth == 0 || ovalHeight == 0) {
        context.addRect(rect);
        return;
    }
    const double r = ovalWidth;
    const double minX = rect.minX(), maxX = rect.maxX(), minY = rect.minY(), maxY = rect.maxY(), midY = rect.midY();
    context.saveGState();
    // The right-edge tail ends where the outline starts, so its closing line is empty.
    if (edge == TailEdge::MaxX)
        context.moveTo(maxX, tip.y + t);
    else
        context.moveTo(maxX, midY);
    context.addArcToPoint(maxX, maxY, maxX - r, maxY, r);
    context.addArcToPoint(minX, maxY, minX, midY, r);
    // This edge is walked from maxY to minY, so the base point with the larger y comes first; the
    // other order would make the outline cross itself. With tip.y 40 and t 6 the base runs from 46
    // to 34.
    if (edge == TailEdge::MinX)
        addTail(context, {minX, tip.y + t}, tip, {minX, tip.y - t});
    context.addArcToPoint(minX, minY, maxX - r, minY, r);
    // Walked towards maxX, so the smaller x comes first. The base is not clamped: it stays on the
    // straight part only if the tip is at least r + t from both sides.
    if (edge == TailEdge::MinY)
        addTail(context, {tip.x - t, minY}, tip, {tip.x + t, minY});
    context.addArcToPoint(maxX, minY, maxX, midY, r);
    if (edge == TailEdge::MaxX)
        addTail(context, {maxX, tip.y - t}, tip, {maxX, tip.y + t});
    context.closePath();
    context.restoreGState();
}

} // namespace

void addRoundedRectToPath(GraphicsContext &context, const Rect &rect, double ovalWidth, double ovalHeight)
{
    // Only exact zero falls back to the plain rectangle, so an oval size of 0.5 still gives
    // rounded corners, unlike in DrawUtils::addRoundedRectToPath.
    if (ovalWidth == 0 || ovalHeight == 0) {
        context.addRect(rect);
        return;
    }
    corva::addEllipticalRoundedRect(context, rect, ovalWidth, ovalHeight);
}

// Gives the same outline as addFukidashiRoundedRectFromLeftToPath: both put the tail on the minX
// edge.
void addFukidashiRoundedRectToPathToRight(GraphicsContext &context, const Rect &rect, double ovalWidth,
                                          double ovalHeight, Point tip, double tailHalfWidth)
{
    addBubble(context, rect, ovalWidth, ovalHeight, tip, tailHalfWidth, TailEdge::MinX);
}

void addFukidashiRoundedRectFromLeftToPath(GraphicsContext &context, const Rect &rect, double ovalWidth,
                                           double ovalHeight, Point tip, double tailHalfWidth)
{
    addBubble(context, rect, ovalWidth, ovalHeight, tip, tailHalfWidth, TailEdge::MinX);
}

void addFukidashiRoundedRectFromTopToPath(GraphicsContext &context, const Rect &rect, double ovalWidth,
                                          double ovalHeight, Point tip, double tailHalfWidth)
{
    addBubble(context, rect, ovalWidth, ovalHeight, tip, tailHalfWidth, TailEdge::MinY);
}

void addFukidashiRoundedRectFromRightToPath(GraphicsContext &context, const Rect &rect, double ovalWidth,
                                            double ovalHeight, Point tip, double tailHalfWidth)
{
    addBubble(context, rect, ovalWidth, ovalHeight, tip, tailHalfWidth, TailEdge::MaxX);
}
