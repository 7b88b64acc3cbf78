// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/path.h"

#include <cmath>
#include <numbers>

namespace platform {

namespace {

// Builds a QPainterPath from moves, lines, curves and arcs in y-up coordinates. Circular arcs
// become cubic Beziers in appendArc(), which addArc() calls directly and addArcToPoint() reaches
// through appendTangentArc(). m_hasPoints records whether there is a current point: without one,
// curves and tangent arcs do nothing, while addLineTo() and addArc() start a subpath. The
// overloads that take a transform store points already mapped, so m_path holds final coordinates
// throughout.
constexpr double kTwoPi = 2 * std::numbers::pi;

QPointF q(Point p)
{
    return {p.x, p.y};
}

// Appends an arc of the circle (centre c, radius r) from angle a0 to a1 (radians, y-up, counter-
// clockwise positive; a1 < a0 goes clockwise) as cubic Beziers of at most a quarter turn. The path
// must already stand at the arc's start.
void appendArc(QPainterPath &path, QPointF c, double r, double a0, double a1)
{
    const double sweep = a1 - a0;
    // The small subtraction keeps rounding error from adding a segment: a quarter turn gives
    // ceil(1 - 1e-9) = 1, a half turn 2, and 100 degrees also 2.
    const int segments = std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / segments;
    // The distance from an end point to its control point that makes a cubic follow the circle,
    // about 0.5523 * r for a quarter turn. A clockwise step makes it negative, which turns the
    // control points to the other side.
    const double k = 4.0 / 3.0 * std::tan(step / 4) * r;
    double a = a0;
    for (int i = 0; i < segments; ++i) {
        // The last segment ends on a1 itself, so error from adding up steps does not shift the
        // arc's end.
        const double b = (i == segments - 1) ? a1 : a + step;
        const QPointF p0(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        const QPointF p3(c.x() + r * std::cos(b), c.y() + r * std::sin(b));
        const QPointF c1 = p0 + QPointF(-std::sin(a), std::cos(a)) * k;
        const QPointF c2 = p3 - QPointF(-std::sin(b), std::cos(b)) * k;
        path.cubicTo(c1, c2, p3);
        a = b;
    }
}

// The tangent arc from `p0` around the corner `p1` towards `p2`, appended with a line to its first
// tangent point. False when degenerate (then the caller draws a line to p1).
bool appendTangentArc(QPainterPath &path, QPointF p0, QPointF p1, QPointF p2, double radius)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative radii.
    if (!(radius > 0) || !std::isfinite(radius))
        return false;
    const QPointF v1 = p0 - p1;
    const QPointF v2 = p2 - p1;
    const double l1 = std::hypot(v1.x(), v1.y());
    const double l2 = std::hypot(v2.x(), v2.y());
    if (l1 == 0 || l2 == 0)
        return false;
    const QPointF u1 = v1 / l1;
    const QPointF u2 = v2 / l2;
    const double cross = u1.x() * u2.y() - u1.y() * u2.x();
    if (std::abs(cross) < 1e-12)
        return false; // collinear: no corner to round
    // Rounding can push the dot product just past 1 or -1, where acos() would return NaN.
    const double cosTheta = std::clamp(u1.x() * u2.x() + u1.y() * u2.y(), -1.0, 1.0);
    const double theta = std::acos(cosTheta); // angle at the corner
    // Distance from the corner to both tangent points. For a right angle and radius 10 it is 10 /
    // tan(45°) = 10, and the centre lies 10 / sin(45°), about 14.14, along the bisector. The leg
    // lengths do not limit it, so with short legs a tangent point can lie beyond p0 or p2.
    const double distance = radius / std::tan(theta / 2);
    const QPointF t1 = p1 + u1 * distance;
    const QPointF t2 = p1 + u2 * distance;
    QPointF bisector = u1 + u2;
    // The length is not zero here: the legs would have to point in opposite directions, and the
    // collinear check has already returned for those.
    bisector /= std::hypot(bisector.x(), bisector.y());
    const QPointF centre = p1 + bisector * (radius / std::sin(theta / 2));

    const double a0 = std::atan2(t1.y() - centre.y(), t1.x() - centre.x());
    double a1 = std::atan2(t2.y() - centre.y(), t2.x() - centre.x());
    // The short way round: the arc turns less than half a circle.
    double sweep = a1 - a0;
    // atan2() jumps at half a turn, so the plain difference can go the long way: from 170° to
    // -170° it is -340°, which becomes 20°.
    while (sweep > std::numbers::pi)
        sweep -= kTwoPi;
    while (sweep < -std::numbers::pi)
        sweep += kTwoPi;
    a1 = a0 + sweep;
    path.lineTo(t1);
    appendArc(path, centre, radius, a0, a1);
    return true;
}

} // namespace

Path::Path()
{
    m_path.setFillRule(Qt::WindingFill);
}

Path::Path(const QPainterPath &path) : m_path(path), m_hasPoints(!path.isEmpty()) {}

void Path::moveTo(Point p)
{
    m_path.moveTo(q(p));
    started();
}

void Path::addLineTo(Point p)
{
    if (isEmpty())
        m_path.moveTo(q(p));
    else
        m_path.lineTo(q(p));
    started();
}

void Path::addCurveTo(Point control1, Point control2, Point end)
{
    if (isEmpty())
        return;
    m_path.cubicTo(q(control1), q(control2), q(end));
}

void Path::addQuadCurveTo(Point control, Point end)
{
    if (isEmpty())
        return;
    m_path.quadTo(q(control), q(end));
}

void Path::addArcToPoint(Point p1, Point p2, double radius)
{
    if (isEmpty())
        return;
    if (!appendTangentArc(m_path, m_path.currentPosition(), q(p1), q(p2), radius))
        m_path.lineTo(q(p1));
}

void Path::addArc(Point center, double radius, double startAngle, double endAngle, bool clockwise)
{
    // A radius of 0 passes and adds only the line or move to the centre; a negative or NaN radius
    // adds nothing.
    if (!(radius >= 0) || !std::isfinite(startAngle) || !std::isfinite(endAngle))
        return;
    double sweep = endAngle - startAngle;
    // The sweep is brought to the sign of the requested direction and to at most one full turn.
    // Counter-clockwise from 3π/2 to 0 starts as -3π/2 and becomes π/2; clockwise from 0 to π/2
    // becomes -3π/2.
    if (!clockwise) {
        if (sweep >= kTwoPi)
            sweep = kTwoPi;
        else if (sweep < 0)
            sweep = std::fmod(sweep, kTwoPi) + kTwoPi;
    } else {
        if (sweep <= -kTwoPi)
            sweep = -kTwoPi;
        else if (sweep > 0)
            sweep = std::fmod(sweep, kTwoPi) - kTwoPi;
    }
    const QPointF start(center.x + radius * std::cos(startAngle), center.y + radius * std::sin(startAngle));
    if (isEmpty())
        m_path.moveTo(start);
    else
        m_path.lineTo(start);
    started();
    if (sweep != 0 && radius > 0)
        appendArc(m_path, q(center), radius, startAngle, startAngle + sweep);
}

void Path::addRect(const Rect &rect)
{
    // Standardizing keeps the corners counter-clockwise for negative sizes too. Under the winding
    // rule, overlapping outlines that run in opposite directions would cancel out.
    const Rect r = rect.standardized();
    m_path.moveTo(r.minX(), r.minY());
    m_path.lineTo(r.maxX(), r.minY());
    m_path.lineTo(r.maxX(), r.maxY());
    m_path.lineTo(r.minX(), r.maxY());
    m_path.closeSubpath();
    started();
}

void Path::addEllipse(const Rect &rect)
{
    const Rect r = rect.standardized();
    m_path.addEllipse(QRectF(r.minX(), r.minY(), r.width(), r.height()));
    started();
}

void Path::closeSubpath()
{
    if (!isEmpty())
        m_path.closeSubpath();
}

void Path::addPath(const Path &other, const QTransform &transform)
{
    const Qt::FillRule rule = m_path.fillRule();
    m_path.addPath(transform.isIdentity() ? other.m_path : transform.map(other.m_path));
    // Restored after the append, so adding a path never changes how this one fills.
    m_path.setFillRule(rule);
    m_hasPoints = m_hasPoints || other.m_hasPoints;
}

void Path::moveTo(Point p, const QTransform &transform)
{
    m_path.moveTo(transform.map(q(p)));
    started();
}

void Path::addLineTo(Point p, const QTransform &transform)
{
    const QPointF mapped = transform.map(q(p));
    addLineTo(Point{mapped.x(), mapped.y()});
}

void Path::addArcToPoint(Point p1, Point p2, double radius, const QTransform &transform)
{
    if (transform.isIdentity()) {
        addArcToPoint(p1, p2, radius);
        return;
    }
    // The inverse is needed below to bring the current point back into the space of p1 and p2.
    if (isEmpty() || !transform.isInvertible())
        return;
    // The arc is round in the untransformed space; the transform then shapes it.
    QPainterPath local;
    local.moveTo(transform.inverted().map(m_path.currentPosition()));
    if (!appendTangentArc(local, local.currentPosition(), q(p1), q(p2), radius))
        local.lineTo(q(p1));
    const QPainterPath mapped = transform.map(local);
    // Element 0 is the move to the current point, where m_path already stands; copying it would
    // break the outline into a new subpath.
    for (int i = 1; i < mapped.elementCount(); ++i) {
        const QPainterPath::Element e = mapped.elementAt(i);
        if (e.type == QPainterPath::LineToElement) {
            m_path.lineTo(e.x, e.y);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < mapped.elementCount()) {
            // QPainterPath stores a cubic as three elements: the first control point, the second,
            // and the end. The index skips the two used here.
            const QPainterPath::Element c2 = mapped.elementAt(i + 1);
            const QPainterPath::Element end = mapped.elementAt(i + 2);
            m_path.cubicTo(QPointF(e.x, e.y), QPointF(c2.x, c2.y), QPointF(end.x, end.y));
            i += 2;
        }
    }
}

void Path::addRect(const Rect &rect, const QTransform &transform)
{
    Path local;
    local.addRect(rect);
    addPath(local, transform);
}

bool Path::isEmpty() const
{
    return !m_hasPoints;
}

std::optional<Point> Path::currentPoint() const
{
    if (isEmpty())
        return std::nullopt;
    const QPointF p = m_path.currentPosition();
    return Point{p.x(), p.y()};
}

Rect Path::boundingBox() const
{
    if (isEmpty())
        return {};
    const QRectF r = m_path.controlPointRect();
    // The QRectF only carries numbers: its y() is the smallest y, which is the origin in y-up
    // space, so nothing is flipped.
    return {r.x(), r.y(), r.width(), r.height()};
}

bool Path::contains(Point p, FillRule rule) const
{
    // QPainterPath tests with its own stored rule, so a copy takes the requested one. The path's
    // own rule plays no part, even when `rule` is left at its default.
    QPainterPath copy = m_path;
    copy.setFillRule(toQt(rule));
    return copy.contains(q(p));
}

Path Path::mapped(const QTransform &transform) const
{
    Path result(transform.map(m_path));
    result.m_path.setFillRule(m_path.fillRule());
    // The constructor takes a lone move for empty, so the flag is copied to keep that current
    // point.
    result.m_hasPoints = m_hasPoints;
    return result;
}

FillRule Path::fillRule() const
{
    return m_path.fillRule() == Qt::OddEvenFill ? FillRule::EvenOdd : FillRule::Winding;
}

void Path::setFillRule(FillRule rule)
{
    m_path.setFillRule(toQt(rule));
}

} // namespace platform
