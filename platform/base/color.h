// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A colour with double components in a named colour space.
//
// QColor keeps 16-bit channels, which changes results that depend on the exact component (the hex
// form of grey 0.5 is "#7f7f7f" only with doubles), so colours travel as this type and become a
// QColor only at the painter.

#include <QColor>

#include <array>
#include <optional>

namespace platform {

enum class ColorSpace {
    CalibratedRGB, ///< the colour panel's and the hex strings' space
    DeviceRGB,
    GenericRGB,
    SRGB,
    CalibratedWhite, ///< grey: one component plus alpha
    DeviceWhite,
    Pattern, ///< a pattern or other colour that has no component form
};

[[nodiscard]] constexpr bool isGraySpace(ColorSpace s)
{
    return s == ColorSpace::CalibratedWhite || s == ColorSpace::DeviceWhite;
}

class Color
{
public:
    /// Opaque black in calibrated RGB.
    constexpr Color() = default;

    [[nodiscard]] static constexpr Color rgb(ColorSpace space, double r, double g, double b, double a = 1.0)
    {
        return Color(space, {r, g, b, a});
    }
    [[nodiscard]] static constexpr Color calibratedRGB(double r, double g, double b, double a = 1.0)
    {
        return rgb(ColorSpace::CalibratedRGB, r, g, b, a);
    }
    [[nodiscard]] static constexpr Color deviceRGB(double r, double g, double b, double a = 1.0)
    {
        return rgb(ColorSpace::DeviceRGB, r, g, b, a);
    }
    [[nodiscard]] static constexpr Color genericRGB(double r, double g, double b, double a = 1.0)
    {
        return rgb(ColorSpace::GenericRGB, r, g, b, a);
    }
    [[nodiscard]] static constexpr Color calibratedWhite(double w, double a = 1.0)
    {
        return Color(ColorSpace::CalibratedWhite, {w, a, 0, 0});
    }
    [[nodiscard]] static constexpr Color deviceWhite(double w, double a = 1.0)
    {
        return Color(ColorSpace::DeviceWhite, {w, a, 0, 0});
    }
    [[nodiscard]] static constexpr Color pattern() { return Color(ColorSpace::Pattern, {0, 0, 0, 0}); }
    /// A QColor's channels, read as device RGB.
    [[nodiscard]] static Color fromQColor(const QColor &c);

    [[nodiscard]] constexpr ColorSpace space() const { return m_space; }
    /// 4 for the RGB spaces, 2 for grey, 0 for a pattern.
    [[nodiscard]] constexpr int componentCount() const
    {
        return m_space == ColorSpace::Pattern ? 0 : isGraySpace(m_space) ? 2 : 4;
    }
    /// Component i in the colour's own space (0 outside componentCount()).
    [[nodiscard]] constexpr double component(int i) const
    {
        return i >= 0 && i < componentCount() ? m_c[static_cast<size_t>(i)] : 0.0;
    }
    [[nodiscard]] constexpr double alpha() const
    {
        return isGraySpace(m_space) ? m_c[1] : m_space == ColorSpace::Pattern ? 1.0 : m_c[3];
    }

    /// The colour converted into another space; nothing for a pattern, which has no component form.
    /// The RGB spaces share their numbers (no colour management); grey becomes r = g = b, and RGB
    /// becomes grey by its luma.
    [[nodiscard]] std::optional<Color> converted(ColorSpace target) const;
    /// Red, green, blue and alpha, whatever the space; black for a pattern.
    [[nodiscard]] std::array<double, 4> rgba() const;
    /// For the painter. Components are clamped to 0..1.
    [[nodiscard]] QColor toQColor() const;

    [[nodiscard]] Color withAlpha(double a) const;

    friend constexpr bool operator==(const Color &, const Color &) = default;

private:
    constexpr Color(ColorSpace s, std::array<double, 4> c) : m_space(s), m_c(c) {}

    ColorSpace m_space = ColorSpace::CalibratedRGB;
    std::array<double, 4> m_c{0, 0, 0, 1};
};

} // namespace platform
