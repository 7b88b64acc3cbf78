// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Drawing recipes: vertical gradients with two to four stops, a multiply shadow gradient, an edge
// eraser, rounded-rectangle outlines and two arrow-shaped button outlines.
//
// Gradients read each colour as the four components of its CGColor form and paint device RGB
// from the rectangle's minY edge to its maxY edge, never beyond; members without a context argument
// draw into GraphicsContext::current() (and draw nothing, with a warning, when there is none).
// Outlines only add to a path: the caller fills, strokes or clips.

#include "framework/uicolor.h"
#include "platform/base/color.h"
#include "platform/base/geometry.h"

#include <QTransform>

namespace platform {
class GraphicsContext;
class Path;
}

class DrawUtils
{
public:
    /// A colour argument: a UIColor, or a platform colour read through its CGColor form.
    class Color
    {
    public:
        Color(const UIColor &color) : m_cgColor(color.CGColor()) {}
        Color(const platform::Color &color);

        [[nodiscard]] const platform::Color &CGColor() const { return m_cgColor; }

    private:
        platform::Color m_cgColor;
    };

    DrawUtils() = delete;

    /// from at 0, mid and secondMid both at 0.5 (a hard step at half height), to at 1; clipped to rect.
    static void drawGlassGradientInRect(const platform::Rect &rect, const Color &fromColor, const Color &midColor,
                                        const Color &secondMidColor, const Color &toColor);
    /// from at 0, mid at 0.5, to from 0.51 on; clipped to rect.
    static void drawGradientInRect(const platform::Rect &rect, const Color &fromColor, const Color &midColor,
                                   const Color &toColor);
    /// As the clipped three-colour gradient, over the whole band between minY and maxY.
    static void drawGradientInRectNoClip(const platform::Rect &rect, const Color &fromColor, const Color &midColor,
                                         const Color &toColor);
    /// from at 0, to at 1, over the whole band between minY and maxY.
    static void drawGradientInRectNoClip(const platform::Rect &rect, const Color &fromColor, const Color &toColor);
    /// from at 0, to at 1 into `context`, unclipped, in the context's blend mode.
    static void drawGradientInRect(const platform::Rect &rect, const Color &fromColor, const Color &toColor,
                                   platform::GraphicsContext &context);
    /// from at 0, to at 1, clipped to rect; then, with a highlight colour (null for none), a 1-point
    /// line of it along the minY edge.
    static void drawGradientInRect(const platform::Rect &rect, const Color &fromColor, const Color &toColor,
                                   const UIColor *highlightColor);

    /// A multiply-blended two-stop gradient from `start` to `end`, unclipped and not extended.
    static void drawShadowGradientInRect(const platform::Point &start, const Color &fromColor,
                                         const platform::Point &end, const Color &toColor);
    /// Fades out what is drawn: kept before `from`, linearly erased up to `to`, gone beyond it.
    static void eraseEdgeFrom(const platform::Point &from, const platform::Point &to);

    /// Adds a closed rounded rectangle with quarter-ellipse corners of radii ovalWidth x ovalHeight,
    /// starting and ending at the middle of the right edge, counter-clockwise in y-up space; the
    /// plain rectangle when either oval size is below 1.
    static void addRoundedRectToPath(platform::GraphicsContext &context, const platform::Rect &rect,
                                     double ovalWidth, double ovalHeight);
    /// The same outline added to `path`, mapped by `transform` last.
    static void addRoundedRectToCGPath(platform::Path &path, const QTransform &transform,
                                       const platform::Rect &rect, double ovalWidth, double ovalHeight);
    /// Draws a tile of the date and time `interval` seconds after 1 January 2001 (UTC) into `context`,
    /// which is top-left based (flipped), scaled to `size`: the tile picture of the resource bundle,
    /// the date in the locale's month, day and weekday form, and below it the short time with its
    /// day-period marker set smaller. Each line shrinks one point at a time (down to 6) to fit.
    static void drawAlarmForTimeInterval(double interval, const platform::Size &size, platform::GraphicsContext &context);

    /// A tab outline pointing right, one point higher than `rect`, ending at its tip (not closed).
    static void addRoundedRectWithArrowToPath(platform::GraphicsContext &context, const platform::Rect &rect);
    /// A back-button outline pointing left from x = 0, placed vertically by `offsetY`; only the
    /// rectangle's size is used.
    static void addBackButtonPathWithArrowToPath(platform::GraphicsContext &context, const platform::Rect &rect,
                                                 double offsetY);
};
