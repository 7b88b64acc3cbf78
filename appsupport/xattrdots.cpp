// SPDX-License-Identifier: GPL-3.0-or-later
// The colour dots by which tags are shown beside a name.

#include "appsupport/xattr.h"

#include "platform/files/filelabels.h"
#include "platform/graphics/graphicscontext.h"

#include <algorithm>

namespace {

constexpr double kDotSize = 10;
constexpr double kDotStep = 5;
constexpr qsizetype kMaxDots = 3;

} // namespace

double Xattr::widthForTags(const QList<qint64> &colorIndexes)
{
    if (colorIndexes.isEmpty())
        return 0;
    return double(std::min(colorIndexes.size(), kMaxDots) - 1) * kDotStep + 13;
}

void Xattr::drawTags(platform::GraphicsContext &context, const QList<qint64> &colorIndexes,
                     const platform::Point &point)
{
    if (colorIndexes.isEmpty())
        return;
    const QList<platform::Color> labelColors = platform::fileLabelColors();
    const platform::Color black = platform::Color::deviceRGB(0, 0, 0);
    const platform::Color white = platform::Color::deviceRGB(1, 1, 1);
    const qsizetype count = std::min(colorIndexes.size(), kMaxDots);
    const QList<qint64> shown = colorIndexes.mid(colorIndexes.size() - count);

    // The first shown dot is rightmost; each later one lies to its left and on top of it.
    for (qsizetype i = 0; i < count; ++i) {
        const qint64 index = shown[i];
        const platform::Color color = index >= 0 && index < labelColors.size() ? labelColors[index] : labelColors[0];
        const double x = point.x + double(count - 1 - i) * kDotStep;
        // Corner ovals of half the side make the rounded square a circle.
        const platform::Rect dot(x, point.y + 3, kDotSize, kDotSize);

        // The painter has no shadows: a soft copy one point lower stands in for the 1-point blur.
        context.saveGState();
        context.setFillColor(platform::Color::deviceRGB(0, 0, 0, 0.45));
        context.fillEllipseInRect(dot.offsetBy(0, -1));
        context.restoreGState();
        context.setFillColor(black);
        context.fillEllipseInRect(dot);

        platform::Path outline;
        outline.addEllipse(dot);
        context.saveGState();
        context.clipToPath(outline);
        context.drawLinearGradient(platform::Gradient({color, white}, {0.0, 1.0}), {x, point.y},
                                    {x, point.y + 22}, platform::GradientDrawsNone);
        context.restoreGState();
    }
}
