// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/notedragging.h"

#include "core/model/datamodel.h"
#include "themes/theme.h"

#include <algorithm>
#include <cmath>

using platform::Point;
using platform::Rect;
using platform::Size;

namespace NoteDragging {

namespace {
// Works out, from plain numbers, where a dragged or resized note goes and what its release does;
// no function here keeps state between calls. A Shape taken by shapeOf feeds the formulas for
// clamping, hanging distance, pull-open and resizing, so they agree on where content and tab lie
// relative to the tab origin. A resize runs in two steps: resizedCorners moves the content's
// sides, then tabPositionAfterResize puts the tab beside the size the model accepted. For a
// release, flickFlags turns the speed into flags and releaseAction weighs them against the note's
// state.
constexpr double kLowestLocation = 0.001;
constexpr double kHighestLocation = 0.999;

double fractionAlong(double offset, double length)
{
    // Written as a negation so that a NaN length also lands here, along with zero and negative
    // ones; the middle of the edge is the answer then.
    if (!(length > 0))
        return 0.5;
    // With a length of 1000, an offset of 250 gives 0.25, while -20 gives 0.001 rather than a
    // negative fraction.
    return std::clamp(offset / length, kLowestLocation, kHighestLocation);
}
} // namespace

Shape shapeOf(const DataModel &model)
{
    const KTAnchor anchor = model.anchor();
    const Theme *theme = model.theme();
    // The theme is asked for an overhang on the four edges only; any other anchor gets 0.
    return {anchor, model.contentSize(), model.headerHeight(), theme && anchor < 4 ? theme->descenderFor(anchor) : 0.0};
}

Clamp clampOrigin(const Shape &s, Point p, const Rect &f, bool unfolded)
{
    const double w = s.content.width;
    const double h = s.content.height;
    // Folded, the coordinate across the edge is replaced whatever was proposed. The origin is the
    // tab's lower left corner, so on the top and right edges the tab's thickness is taken off to
    // keep its far side on the frame's end.
    if (!unfolded) {
        switch (s.anchor) {
        case KTAnchorBottom: p.y = f.y(); break;
        case KTAnchorTop: p.y = f.y() + f.height() - s.tab; break;
        case KTAnchorLeft: p.x = f.x(); break;
        case KTAnchorRight: p.x = f.x() + f.width() - s.tab; break;
        default: break;
        }
        return {p, std::nullopt};
    }
    switch (s.anchor) {
    case KTAnchorBottom: {
        // The content's bottom lies at y - h + descender and may not fall below the frame. With
        // f.y() 0, h 300 and descender 10 the lowest origin is 290; a proposal of 250 becomes 290
        // with an excess of 40. An origin within the limit yields an excess of 0, which is a
        // measurement, unlike nullopt.
        const double y = std::max(f.y() + h - s.descender, p.y);
        return {{p.x, y}, y - p.y};
    }
    case KTAnchorTop: {
        const double y = std::min(p.y, f.y() + f.height() - h - s.tab + s.descender);
        return {{p.x, y}, p.y - y};
    }
    case KTAnchorLeft: {
        const double x = std::max(f.x() + w - s.descender, p.x);
        return {{x, p.y}, x - p.x};
    }
    case KTAnchorRight: {
        const double x = std::min(p.x, f.x() + f.width() - w - s.tab + s.descender);
        return {{x, p.y}, p.x - x};
    }
    default: return {p, std::nullopt};
    }
}

std::optional<Point> locationFor(KTAnchor anchor, Point position, const Rect &f)
{
    switch (anchor) {
    case KTAnchorBottom:
    // The coordinate across the edge is exactly 0 or 1 and names the edge; only the one along it
    // is a clamped fraction.
    case KTAnchorTop: return Point{fractionAlong(position.x - f.x(), f.width()), anchor == KTAnchorTop ? 1.0 : 0.0};
    case KTAnchorLeft:
    case KTAnchorRight:
        return Point{anchor == KTAnchorRight ? 1.0 : 0.0, fractionAlong(position.y - f.y(), f.height())};
    default: return std::nullopt;
    }
}

// This is 0 when the origin stands at the limit clampOrigin sets for the same frame and grows as
// the note leaves the edge. On the bottom edge with g.y() 0, h 300 and descender 10, an origin at
// 290 gives 0 and one at 400 gives 110.
double distanceFromEdge(const Shape &s, Point o, const Rect &g)
{
    const double w = s.content.width;
    const double h = s.content.height;
    switch (s.anchor) {
    case KTAnchorBottom: return o.y - h - g.y() + s.descender;
    case KTAnchorTop: return (g.y() + g.height()) - (o.y + h + s.tab) + s.descender;
    case KTAnchorLeft: return o.x - w - g.x() + s.descender;
    case KTAnchorRight: return (g.x() + g.width()) - (o.x + w + s.tab) + s.descender;
    default: return 0;
    }
}

std::optional<Point> pullOpenGrab(const Shape &s, Point down, Point pointer, const Rect &g, Point grab)
{
    const bool acrossY = KTIsVerticalAnchor(s.anchor);
    if (s.anchor > KTAnchorRight)
        return std::nullopt;
    // Only movement across the edge counts, in either direction, so sliding a tab along its edge
    // never opens it. Exactly 50 points is still too little.
    if (std::abs(acrossY ? down.y - pointer.y : down.x - pointer.x) <= kPullOpenDistance)
        return std::nullopt;
    // Each case subtracts the folded origin that clampOrigin assigns for this edge from the press
    // point. Only the component across the edge is replaced; the one along it stays as the caller
    // passed it.
    switch (s.anchor) {
    case KTAnchorBottom: grab.y = down.y - g.y(); break;
    case KTAnchorTop: grab.y = down.y - (g.y() + g.height()) + s.tab; break;
    case KTAnchorLeft: grab.x = down.x - g.x(); break;
    case KTAnchorRight: grab.x = down.x - (g.x() + g.width()) + s.tab; break;
    default: break;
    }
    return grab;
}

std::optional<KTAnchor> capturingEdge(KTAnchor current, Point p, const Rect &g, const Rect &r)
{
    // The entries must stay in the order of the anchor values, since anchors index this array.
    // Nearness is measured to the edge frame but the pointer must be strictly inside the whole
    // frame, so the band between the two counts: with g.y() 40 and r.y() 0, any y above 0 and
    // below 65 is within reach of the bottom.
    const bool within[4] = {
        p.y - g.y() < kEdgeCapture && p.y - r.y() > 0,
        (g.y() + g.height()) - p.y < kEdgeCapture && (r.y() + r.height()) - p.y > 0,
        p.x - g.x() < kEdgeCapture && p.x - r.x() > 0,
        (g.x() + g.width()) - p.x < kEdgeCapture && (r.x() + r.width()) - p.x > 0,
    };
    // In a corner, within reach of its own edge too, the note keeps that edge: taking the other
    // one would hand it back on the next step, and so on while the pointer stays there.
    if (current <= KTAnchorRight && within[current])
        return std::nullopt;
    std::optional<KTAnchor> edge;
    for (KTAnchor anchor = KTAnchorBottom; anchor <= KTAnchorRight; ++anchor) {
        if (anchor != current && within[anchor])
            edge = anchor;
    }
    return edge;
}

Point middleOfTab(KTAnchor anchor, Size content, double tab)
{
    // The point is relative to the tab's origin: halfway along the content's extent and halfway
    // through the tab's thickness.
    return KTIsVerticalAnchor(anchor) ? Point{content.width / 2, tab / 2} : Point{tab / 2, content.height / 2};
}

ReleaseFlags flickFlags(KTAnchor anchor, Point v, bool detached)
{
    // The speed across the edge, positive away from it.
    double away = 0;
    switch (anchor) {
    case KTAnchorBottom: away = v.y; break;
    case KTAnchorTop: away = -v.y; break;
    case KTAnchorLeft: away = v.x; break;
    case KTAnchorRight: away = -v.x; break;
    default: return {};
    }
    // The flags are in the order open, fold, and at most one is set. On the top edge a speed of y
    // -250 is 250 away from the edge and opens; exactly 200 either way does nothing.
    return {away > kFlickSpeed, !detached && away < -kFlickSpeed};
}

bool isClick(Point down, Point up)
{
    return std::abs(up.x - down.x) < kClickDistance && std::abs(up.y - down.y) < kClickDistance;
}

ReleaseAction releaseAction(const ReleaseState &state, ReleaseFlags flags)
{
    // The order of these tests matters: a held note goes back before any flick is looked at, so
    // neither flag can fold it.
    if (state.sticky && !state.detached)
        return ReleaseAction::Shrink;
    if (!state.expanded && !flags.open)
        return ReleaseAction::None;
    // An open flag outranks a small visible extent but not a fold flag. With content 300 across
    // and an overshoot of 290 only 10 points show, so the note collapses unless it was flicked
    // open; this holds for a torn-off note too.
    if (flags.fold || (!flags.open && state.visibleExtent < kFoldExtent))
        return ReleaseAction::Collapse;
    if (!state.expanded || (!state.detached && !state.sticky))
        return ReleaseAction::Expand;
    // Torn off: it stays where it was dropped.
    return ReleaseAction::None;
}

double extentAcross(const Shape &s)
{
    return KTIsVerticalAnchor(s.anchor) ? s.content.height : s.content.width;
}

std::optional<Corners> resizedCorners(const Shape &s, Point o, KTMoveType type, Point d, double m)
{
    const double w = s.content.width;
    const double h = s.content.height;
    const double t = s.tab;
    const double e = s.descender;
    // b is the left top corner and a the right bottom one, so in y-up points b.y - a.y is the
    // height and a.x - b.x the width. The descender shifts the content towards the tab, which it
    // overlaps by that much.
    Corners c;
    switch (s.anchor) {
    case KTAnchorBottom: c = {{o.x, o.y + e}, {o.x + w, o.y - h + e}}; break;
    case KTAnchorTop: c = {{o.x, o.y + t + h - e}, {o.x + w, o.y + t - e}}; break;
    case KTAnchorLeft: c = {{o.x - w + e, o.y + h}, {o.x + e, o.y}}; break;
    case KTAnchorRight: c = {{o.x + t - e, o.y + h}, {o.x + t - e + w, o.y}}; break;
    default: return std::nullopt;
    }
    // Each moved side stops m short of the opposite one. With b.y 300, a.y 0, m 100 and d.y 280,
    // the bottom would reach 280 but is held at 200, leaving a height of 100.
    if (type & KTMoveTypeBottom)
        c.a.y = std::min(c.a.y + d.y, c.b.y - m);
    if (type & KTMoveTypeTop)
        c.b.y = std::max(c.a.y + m, c.b.y + d.y);
    if (type & KTMoveTypeLeft)
        c.b.x = std::min(c.b.x + d.x, c.a.x - m);
    if (type & KTMoveTypeRight)
        c.a.x = std::max(c.b.x + m, c.a.x + d.x);
    return c;
}

// The extent comes from n, not from the distance between the corners, because the model may settle
// on another size than the one dragged. One corner serves as the reference and half of n leads
// from it to the centre along the edge.
Point tabPositionAfterResize(const Shape &s, const Corners &c, KTMoveType type, Size n, Point pressPosition)
{
    const bool bottomMoved = type & KTMoveTypeBottom;
    const double t = s.tab;
    switch (s.anchor) {
    case KTAnchorBottom:
        // A moved bottom leaves the content's top, where this tab sits, in place, so the press
        // height is kept. Across, a left side at 100 and a width of 301 give 250.5, rounded to
        // 251.
        return bottomMoved ? Point{std::round(c.b.x + n.width / 2), pressPosition.y}
                           : Point{std::round(c.a.x - n.width / 2), std::round(c.a.y + n.height + t / 2)};
    case KTAnchorTop:
        return bottomMoved ? Point{std::round(c.b.x + n.width / 2), c.b.y - n.height - t / 2}
                           : Point{std::round(c.a.x - n.width / 2), std::round(c.a.y - t / 2)};
    case KTAnchorLeft: return {c.a.x + t / 2, bottomMoved ? c.a.y + n.height / 2 : c.b.y - n.height / 2};
    case KTAnchorRight: return {c.a.x - n.width - t / 2, bottomMoved ? c.a.y + n.height / 2 : c.b.y - n.height / 2};
    default: return pressPosition;
    }
}

} // namespace NoteDragging
