// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/color.h"

#include <algorithm>
#include <cmath>

namespace platform {

// Converts colours between spaces, to plain channels and to and from QColor. rgba() is the common
// step: converted() and toQColor() both start from the four channels it returns, however the
// components are stored.
Color Color::fromQColor(const QColor &c)
{
    const QColor rgbColor = c.toRgb();
    return deviceRGB(rgbColor.redF(), rgbColor.greenF(), rgbColor.blueF(), rgbColor.alphaF());
}

std::optional<Color> Color::converted(ColorSpace target) const
{
    if (m_space == ColorSpace::Pattern || target == ColorSpace::Pattern)
        return std::nullopt;
    if (isGraySpace(target)) {
        const auto [r, g, b, a] = rgba();
        // Grey to grey keeps the stored component as it is, free of rounding by the weights. Pure
        // red (1, 0, 0) gives 0.299.
        const double w = isGraySpace(m_space) ? m_c[0] : 0.299 * r + 0.587 * g + 0.114 * b;
        return Color(target, {w, a, 0, 0});
    }
    const auto c = rgba();
    return Color(target, c);
}

std::array<double, 4> Color::rgba() const
{
    if (m_space == ColorSpace::Pattern)
        return {0, 0, 0, 1};
    if (isGraySpace(m_space))
        return {m_c[0], m_c[0], m_c[0], m_c[1]};
    return m_c;
}

QColor Color::toQColor() const
{
    const auto [r, g, b, a] = rgba();
    // std::clamp would let a NaN through, so non-finite values are caught first; infinity gives 0
    // too, not 1.
    auto clamp = [](double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, 0.0, 1.0)) : 0.0f; };
    return QColor::fromRgbF(clamp(r), clamp(g), clamp(b), clamp(a));
}

Color Color::withAlpha(double a) const
{
    Color c = *this;
    // Alpha sits at index 1 for grey and 3 for RGB; a pattern comes back unchanged.
    if (isGraySpace(m_space))
        c.m_c[1] = a;
    else if (m_space != ColorSpace::Pattern)
        c.m_c[3] = a;
    return c;
}

} // namespace platform
