// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/geometry.h"

#include <QLocale>
#include <QRegularExpression>

namespace platform {

// Computes derived rectangles from y-up origins and sizes, and turns points, sizes and rectangles
// into text and back. The rectangle operations return new values and leave their operands
// unchanged. intersected() and integral() standardize first and so accept negative sizes, while
// the insets and containment tests use the edges as stored. The three parsers share readNumbers(),
// and the writers share num().
Rect Rect::standardized() const
{
    Rect r = *this;
    if (r.size.width < 0) {
        // The origin moves before the sign flips, because the move needs the negative width: x 10
        // with width -4 becomes x 6 with width 4.
        r.origin.x += r.size.width;
        r.size.width = -r.size.width;
    }
    if (r.size.height < 0) {
        r.origin.y += r.size.height;
        r.size.height = -r.size.height;
    }
    return r;
}

Rect Rect::insetBy(double dx, double dy) const
{
    // Nothing stops at zero: a width of 10 inset by 6 becomes -2, which isEmpty() reports as
    // empty.
    return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
}

Rect Rect::offsetBy(double dx, double dy) const
{
    return {origin.x + dx, origin.y + dy, size.width, size.height};
}

Rect Rect::inset(const EdgeInsets &in) const
{
    // y-up: the bottom inset moves the origin, the top inset shortens from above.
    return {origin.x + in.left, origin.y + in.bottom, size.width - in.left - in.right,
            size.height - in.top - in.bottom};
}

bool Rect::contains(const Point &p) const
{
    return p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
}

bool Rect::contains(const Rect &r) const
{
    // Far edges are compared inclusively, unlike in the point test, so a non-empty rectangle
    // contains itself.
    return !isEmpty() && !r.isEmpty() && r.minX() >= minX() && r.maxX() <= maxX() && r.minY() >= minY()
        && r.maxY() <= maxY();
}

bool Rect::intersects(const Rect &r) const
{
    return !intersected(r).isEmpty();
}

Rect Rect::intersected(const Rect &r) const
{
    const Rect a = standardized();
    const Rect b = r.standardized();
    const double x0 = std::max(a.minX(), b.minX());
    const double y0 = std::max(a.minY(), b.minY());
    const double x1 = std::min(a.maxX(), b.maxX());
    const double y1 = std::min(a.maxY(), b.maxY());
    // Rectangles that only share an edge give x1 == x0 and count as disjoint.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::united(const Rect &r) const
{
    // Emptiness is tested on the stored sizes, so an operand with a zero or negative side adds
    // nothing.
    if (r.isEmpty())
        return *this;
    if (isEmpty())
        return r;
    const Rect a = standardized();
    const Rect b = r.standardized();
    const double x0 = std::min(a.minX(), b.minX());
    const double y0 = std::min(a.minY(), b.minY());
    return {x0, y0, std::max(a.maxX(), b.maxX()) - x0, std::max(a.maxY(), b.maxY()) - y0};
}

Rect Rect::integral() const
{
    const Rect a = standardized();
    // The edges are rounded, not the size: x 0.5 with width 1 spans 0.5 to 1.5 and becomes 0 to 2,
    // width 2.
    const double x0 = std::floor(a.minX());
    const double y0 = std::floor(a.minY());
    return {x0, y0, std::ceil(a.maxX()) - x0, std::ceil(a.maxY()) - y0};
}

static QString num(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

QString toString(const Point &p)
{
    return QStringLiteral("{%1, %2}").arg(num(p.x), num(p.y));
}

QString toString(const Size &s)
{
    return QStringLiteral("{%1, %2}").arg(num(s.width), num(s.height));
}

QString toString(const Rect &r)
{
    return QStringLiteral("{%1, %2}").arg(toString(r.origin), toString(r.size));
}

static void readNumbers(const QString &text, double *out, int count)
{
    static const QRegularExpression number(QStringLiteral(R"([-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?)"));
    auto it = number.globalMatch(text);
    for (int i = 0; i < count; ++i) {
        out[i] = 0;
        // A number too large for a double converts to infinity and is stored as 0. With count 4,
        // "{1, 2}" yields 1, 2, 0, 0.
        if (it.hasNext())
            out[i] = finiteOr(it.next().captured().toDouble());
    }
}

Point pointFromString(const QString &text)
{
    double v[2];
    readNumbers(text, v, 2);
    return {v[0], v[1]};
}

Size sizeFromString(const QString &text)
{
    double v[2];
    readNumbers(text, v, 2);
    return {v[0], v[1]};
}

Rect rectFromString(const QString &text)
{
    double v[4];
    readNumbers(text, v, 4);
    return {v[0], v[1], v[2], v[3]};
}

} // namespace platform
