// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Rounded rectangles and speech-bubble outlines for callouts.
//
// Each function adds one closed subpath to the context's current path and draws nothing; the caller
// fills, strokes or clips. The bubble names read the rectangle with minY as its top edge: "FromTop"
// has its tail on the minY edge, "FromRight" on maxX, "FromLeft" and "ToRight" (a bubble lying to the
// right of its tail) on minX. A tip of exactly (0, 0) means no tail. Tail base points are not clamped
// to the straight part of an edge, so a tip near a corner or a wide tail overlaps the corner arc.

#include "platform/base/geometry.h"

namespace platform {
class GraphicsContext;
}

/// A rounded rectangle with quarter-ellipse corners ovalWidth x ovalHeight; the plain rectangle only
/// when an oval size is exactly 0 (a half-point oval still rounds).
void addRoundedRectToPath(platform::GraphicsContext &context, const platform::Rect &rect, double ovalWidth,
                          double ovalHeight);

// Bubbles: circular corners of radius ovalWidth (ovalHeight only takes part in the zero test); a tail
// of half-width `tailHalfWidth` at its base running to `tip`. A tip of (0, 0) gives addRoundedRectToPath
// with the same ovals; a zero oval gives the plain rectangle without a tail.
void addFukidashiRoundedRectToPathToRight(platform::GraphicsContext &context, const platform::Rect &rect,
                                          double ovalWidth, double ovalHeight, platform::Point tip,
                                          double tailHalfWidth);
void addFukidashiRoundedRectFromLeftToPath(platform::GraphicsContext &context, const platform::Rect &rect,
                                           double ovalWidth, double ovalHeight, platform::Point tip,
                                           double tailHalfWidth);
void addFukidashiRoundedRectFromTopToPath(platform::GraphicsContext &context, const platform::Rect &rect,
                                          double ovalWidth, double ovalHeight, platform::Point tip,
                                          double tailHalfWidth);
void addFukidashiRoundedRectFromRightToPath(platform::GraphicsContext &context, const platform::Rect &rect,
                                            double ovalWidth, double ovalHeight, platform::Point tip,
                                            double tailHalfWidth);
