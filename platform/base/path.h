// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A path of lines, arcs and curves in y-up coordinates.
//
// Fills with the winding rule unless told otherwise: outlines that build masks overlap themselves
// (a tab and its content), and even-odd would punch holes where they do.

#include "platform/base/geometry.h"

#include <QPainterPath>
#include <QTransform>

#include <optional>

namespace platform {

enum class FillRule {
    Winding,
    EvenOdd,
};

class Path
{
public:
    /// An empty path that fills with the winding rule.
    Path();
    /// The Qt path as it is (its own fill rule kept; a lone move counts as empty).
    explicit Path(const QPainterPath &path);

    /// Starts a new subpath at `p`.
    void moveTo(Point p);
    /// A line from the current point to `p` (a move to `p` when there is no current point).
    void addLineTo(Point p);
    /// A cubic Bezier curve from the current point to `end`.
    void addCurveTo(Point control1, Point control2, Point end);
    /// A quadratic curve from the current point to `end`.
    void addQuadCurveTo(Point control, Point end);
    /// A tangent arc: the arc of `radius` tangent to the line from the current point to `p1` and to
    /// the line from `p1` to `p2`, preceded by a line from the current point to the first tangent point.
    /// The current point ends at the second tangent point (not at `p2`). A line to `p1` when the
    /// radius is 0 or the three points are collinear; nothing without a current point.
    void addArcToPoint(Point p1, Point p2, double radius);
    /// An arc of the circle at `center` from `startAngle` to `endAngle` (radians, counter-clockwise
    /// from the x axis in y-up space), going clockwise when `clockwise` is true. Joined to the current
    /// point by a line, or starting a subpath when there is none.
    void addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise);
    /// A closed rectangle subpath, starting at (minX, minY) and going counter-clockwise (y-up).
    void addRect(const Rect &rect);
    /// A closed ellipse subpath inscribed in `rect`.
    void addEllipse(const Rect &rect);
    /// Closes the current subpath with a line to its start.
    void closeSubpath();
    /// Appends every subpath of `other`, mapped by `transform`.
    void addPath(const Path &other, const QTransform &transform = {});

    /// Operations above with their points mapped by `transform` first (the transform applies last).
    void moveTo(Point p, const QTransform &transform);
    void addLineTo(Point p, const QTransform &transform);
    void addArcToPoint(Point p1, Point p2, double radius, const QTransform &transform);
    void addRect(const Rect &rect, const QTransform &transform);

    [[nodiscard]] bool isEmpty() const;
    /// The end of the last segment; nothing for an empty path.
    [[nodiscard]] std::optional<Point> currentPoint() const;
    /// The smallest rectangle holding every point, control points included.
    [[nodiscard]] Rect boundingBox() const;
    /// Whether `p` lies inside the filled path by `rule`.
    [[nodiscard]] bool contains(Point p, FillRule rule = FillRule::Winding) const;
    /// The path with every point mapped by `transform`.
    [[nodiscard]] Path mapped(const QTransform &transform) const;

    [[nodiscard]] FillRule fillRule() const;
    void setFillRule(FillRule rule);

    /// The Qt path (same coordinates, y-up: flip at the painter boundary).
    [[nodiscard]] const QPainterPath &qpainterPath() const { return m_path; }

    friend bool operator==(const Path &a, const Path &b)
    {
        return a.m_hasPoints == b.m_hasPoints && a.m_path == b.m_path;
    }

private:
    void started() { m_hasPoints = true; }

    QPainterPath m_path;
    /// QPainterPath reports a lone move as empty; here a move already gives a current point.
    bool m_hasPoints = false;
};

[[nodiscard]] constexpr Qt::FillRule toQt(FillRule rule)
{
    return rule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill;
}

} // namespace platform
