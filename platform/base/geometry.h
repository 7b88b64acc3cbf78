// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Points, sizes, rectangles and edge insets in points, y growing upward.
//
// Global coordinates have their origin at the bottom-left corner of the first screen. QRectF's
// top() and bottom() mean the opposite of minY()/maxY() here, so code outside platform/ uses these
// types and converts to Qt's y-down coordinates only through the helpers at the bottom.
//
// Named for what it holds: the family of geometry value types.

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>

namespace platform {

struct Point {
    double x = 0;
    double y = 0;

    friend constexpr bool operator==(const Point &, const Point &) = default;
    [[nodiscard]] constexpr Point operator+(const Point &o) const { return {x + o.x, y + o.y}; }
    [[nodiscard]] constexpr Point operator-(const Point &o) const { return {x - o.x, y - o.y}; }
};

struct Size {
    double width = 0;
    double height = 0;

    friend constexpr bool operator==(const Size &, const Size &) = default;
    [[nodiscard]] constexpr bool isEmpty() const { return !(width > 0 && height > 0); }
};

struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    friend constexpr bool operator==(const EdgeInsets &, const EdgeInsets &) = default;
};

struct Rect {
    Point origin;
    Size size;

    constexpr Rect() = default;
    constexpr Rect(Point o, Size s) : origin(o), size(s) {}
    constexpr Rect(double x, double y, double w, double h) : origin{x, y}, size{w, h} {}

    friend constexpr bool operator==(const Rect &, const Rect &) = default;

    [[nodiscard]] constexpr double x() const { return origin.x; }
    [[nodiscard]] constexpr double y() const { return origin.y; }
    [[nodiscard]] constexpr double width() const { return size.width; }
    [[nodiscard]] constexpr double height() const { return size.height; }
    [[nodiscard]] constexpr double minX() const { return origin.x; }
    [[nodiscard]] constexpr double minY() const { return origin.y; }
    [[nodiscard]] constexpr double maxX() const { return origin.x + size.width; }
    [[nodiscard]] constexpr double maxY() const { return origin.y + size.height; }
    [[nodiscard]] constexpr double midX() const { return origin.x + size.width / 2; }
    [[nodiscard]] constexpr double midY() const { return origin.y + size.height / 2; }
    [[nodiscard]] constexpr bool isEmpty() const { return size.isEmpty(); }

    /// The same rectangle with non-negative width and height.
    [[nodiscard]] Rect standardized() const;
    /// Inset by dx and dy on each side (negative values grow the rectangle).
    [[nodiscard]] Rect insetBy(double dx, double dy) const;
    [[nodiscard]] Rect offsetBy(double dx, double dy) const;
    [[nodiscard]] Rect inset(const EdgeInsets &insets) const;
    /// Half-open containment, as the platform's mouse-in-rect test: minX <= x < maxX, minY <= y < maxY.
    [[nodiscard]] bool contains(const Point &p) const;
    [[nodiscard]] bool contains(const Rect &r) const;
    [[nodiscard]] bool intersects(const Rect &r) const;
    /// The common part; an empty rectangle at the origin when there is none.
    [[nodiscard]] Rect intersected(const Rect &r) const;
    /// The smallest rectangle holding both; an empty operand is ignored.
    [[nodiscard]] Rect united(const Rect &r) const;
    /// Origin rounded down and far corner rounded up to whole numbers.
    [[nodiscard]] Rect integral() const;
};

// The platform's text forms: "{x, y}", "{w, h}", "{{x, y}, {w, h}}". Numbers use the shortest form
// that reads back to the same double, without locale.
[[nodiscard]] QString toString(const Point &p);
[[nodiscard]] QString toString(const Size &s);
[[nodiscard]] QString toString(const Rect &r);
// Lenient parsers of those forms: the numbers are read in order wherever they stand, missing ones are
// zero, as the platform's parsers do.
[[nodiscard]] Point pointFromString(const QString &text);
[[nodiscard]] Size sizeFromString(const QString &text);
[[nodiscard]] Rect rectFromString(const QString &text);

/// A finite value, or the fallback for NaN and infinities (numbers read from files go through this).
[[nodiscard]] inline double finiteOr(double v, double fallback = 0)
{
    return std::isfinite(v) ? v : fallback;
}

// Conversions at the window and painter boundary. `referenceHeight` is the height of the space
// being flipped: the primary screen's height for global coordinates, a view's height for its own.
[[nodiscard]] inline QPointF toQt(const Point &p, double referenceHeight) { return {p.x, referenceHeight - p.y}; }
[[nodiscard]] inline QRectF toQt(const Rect &r, double referenceHeight)
{
    return {r.minX(), referenceHeight - r.maxY(), r.width(), r.height()};
}
[[nodiscard]] inline Point fromQt(const QPointF &p, double referenceHeight) { return {p.x(), referenceHeight - p.y()}; }
[[nodiscard]] inline Rect fromQt(const QRectF &r, double referenceHeight)
{
    return {r.x(), referenceHeight - r.y() - r.height(), r.width(), r.height()};
}
[[nodiscard]] inline QSizeF toQt(const Size &s) { return {s.width, s.height}; }
[[nodiscard]] inline Size fromQt(const QSizeF &s) { return {s.width(), s.height()}; }

} // namespace platform
