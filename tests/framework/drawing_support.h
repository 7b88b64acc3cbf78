// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small helpers for the drawing tests: pixels addressed in y-up rows, and path comparison.

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

namespace drawtest {

/// The pixel of column x and y-up row y (row 0 is the bottom one).
inline QColor pixel(const QImage &image, int x, int yUp)
{
    return image.pixelColor(x, image.height() - 1 - yUp);
}

inline testing::AssertionResult samePath(const QPainterPath &a, const QPainterPath &b, double tolerance = 1e-6)
{
    if (a.elementCount() != b.elementCount())
        return testing::AssertionFailure() << "element counts " << a.elementCount() << " and " << b.elementCount();
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element e = a.elementAt(i);
        const QPainterPath::Element f = b.elementAt(i);
        if (e.type != f.type || std::abs(e.x - f.x) > tolerance || std::abs(e.y - f.y) > tolerance)
            return testing::AssertionFailure() << "element " << i << ": (" << e.x << ", " << e.y << ") type "
                                               << e.type << " against (" << f.x << ", " << f.y << ") type " << f.type;
    }
    return testing::AssertionSuccess();
}

} // namespace drawtest
