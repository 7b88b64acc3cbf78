// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The geometry of moving and resizing a note by hand, apart from its windows: where a dragged tab
// may go, how far an unfolded note hangs from its edge, when a pull opens a folded tab, which edge
// captures a dragged note, what a release does, and the frame a resize handle leaves. Everything
// is in global y-up points; screens come in as their edge frame and whole frame.

#include "edges/ktanchor.h"
#include "edgewindows/movableview.h"
#include "platform/base/geometry.h"

#include <optional>

class DataModel;

namespace NoteDragging {

/// A folded tab pulled this far across its edge opens.
inline constexpr double kPullOpenDistance = 50;
/// A dragged note whose pointer comes this close to another edge moves to it.
inline constexpr double kEdgeCapture = 25;
/// An unfolded note pulled this far from its edge is torn off; nearer, it is held.
inline constexpr double kDetachDistance = 70;
/// Release speeds above this, in points per second, fold or open.
inline constexpr double kFlickSpeed = 200;
/// A release nearer than this to its press, on both axes, is a click.
inline constexpr double kClickDistance = 4;
/// A note pushed past its screen's end with less than this showing folds on release.
inline constexpr double kFoldExtent = 20;

/// What the formulas need of a note: its edge, content size, tab thickness and the theme's
/// overhang on that edge.
struct Shape
{
    KTAnchor anchor = KTAnchorNone;
    platform::Size content;
    double tab = 0;
    double descender = 0;
};
/// The shape of `model` as it is now (no overhang without a theme).
[[nodiscard]] Shape shapeOf(const DataModel &model);

struct Clamp
{
    platform::Point origin;
    /// How far the proposal went beyond the screen's end; nothing when it was not measured.
    std::optional<double> excess;
};
/// The tab origin a proposed `p` may take on a screen whose edge frame is `f`. Unfolded (or
/// unfolding), the content keeps inside `f` across the edge; a folded tab sits on its edge. Along
/// the edge nothing is limited, nor at all off the four edges.
[[nodiscard]] Clamp clampOrigin(const Shape &shape, platform::Point p, const platform::Rect &f, bool unfolded);

/// The stored location of a tab centred at `position` on `anchor` of edge frame `f`: the fraction
/// along the edge, kept within 0.001 and 0.999 so that it never names the crossing edge. Nothing
/// off the four edges.
[[nodiscard]] std::optional<platform::Point> locationFor(KTAnchor anchor, platform::Point position,
                                                       const platform::Rect &f);

/// How far the content's far side of a tab at `origin` hangs from its edge of edge frame `g`.
[[nodiscard]] double distanceFromEdge(const Shape &shape, platform::Point origin, const platform::Rect &g);

/// For a folded tab pressed at `down` and dragged to `pointer` on a screen of edge frame `g`: the
/// new grab point (from `grab`) that hangs the opening note from the pointer as the tab hung
/// from the edge, or nothing while the pull is 50 points or less.
[[nodiscard]] std::optional<platform::Point> pullOpenGrab(const Shape &shape, platform::Point down,
                                                          platform::Point pointer, const platform::Rect &g,
                                                          platform::Point grab);

/// The edge other than `current` that captures a note dragged to `pointer` on a screen of edge
/// frame `g` and whole frame `r`; within reach of two, the last in the order bottom, top, left,
/// right. None while the pointer is still within reach of `current` itself.
[[nodiscard]] std::optional<KTAnchor> capturingEdge(KTAnchor current, platform::Point pointer,
                                                    const platform::Rect &g, const platform::Rect &r);
/// The grab point at the middle of a tab `tab` thick on `anchor`, with content of `content`.
[[nodiscard]] platform::Point middleOfTab(KTAnchor anchor, platform::Size content, double tab);

/// What a release asks for.
struct ReleaseFlags
{
    bool open = false;
    bool fold = false;
};
/// The flick of a release at `speed` (points per second); only an attached note folds by one.
[[nodiscard]] ReleaseFlags flickFlags(KTAnchor anchor, platform::Point speed, bool detached);
[[nodiscard]] bool isClick(platform::Point down, platform::Point up);

enum class ReleaseAction {
    /// Nothing more: a folded tab stays folded, a torn-off note where it was dropped.
    None,
    Collapse,
    Expand,
    /// A held note let go of: back to its unfolded place.
    Shrink,
};
struct ReleaseState
{
    bool expanded = false;
    bool detached = false;
    bool sticky = false;
    /// Content extent across the edge less the overshoot past the screen's end.
    double visibleExtent = 0;
};
/// What the release of a move does, given the note's state and the flags the gesture raised.
[[nodiscard]] ReleaseAction releaseAction(const ReleaseState &state, ReleaseFlags flags);

/// The content extent across the edge (height on the top and bottom edges, width on the sides).
[[nodiscard]] double extentAcross(const Shape &shape);

/// A resize step: the content corners B (left, top) and A (right, bottom) of a note whose tab was
/// at `origin` at the press, with the edges of `type` moved by `delta` (whole points), no side
/// shorter than `minimum`. Nothing off the four edges.
struct Corners
{
    platform::Point b;
    platform::Point a;
};
[[nodiscard]] std::optional<Corners> resizedCorners(const Shape &shape, platform::Point origin, KTMoveType type,
                                                    platform::Point delta, double minimum);
/// The tab centre that goes with the resized corners, `content` being the size the model took and
/// `pressPosition` the tab centre at the press.
[[nodiscard]] platform::Point tabPositionAfterResize(const Shape &shape, const Corners &corners, KTMoveType type,
                                                     platform::Size content, platform::Point pressPosition);

} // namespace NoteDragging
