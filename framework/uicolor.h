// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A colour wrapper with the factory names drawing code uses. It holds one four-component RGB
// colour (the factories convert greys), which it owns as a value.

#include "platform/base/color.h"

class UIColor
{
public:
    /// Wraps `cgColor` as given.
    explicit UIColor(const platform::Color &cgColor) : m_color(cgColor) {}

    /// The wrapped colour; it lives as long as this UIColor.
    [[nodiscard]] const platform::Color &CGColor() const { return m_color; }
    /// Sets the fill and stroke colour of the current graphics context (nothing without one).
    void set() const;

    /// A device-RGB colour from four components.
    [[nodiscard]] static UIColor colorWithRed(double red, double green, double blue, double alpha);
    /// A grey of `white` and `alpha`, as four generic-RGB components (r = g = b = white).
    [[nodiscard]] static UIColor colorWithWhite(double white, double alpha);
    [[nodiscard]] static UIColor blackColor();
    [[nodiscard]] static UIColor whiteColor();
    /// Black with alpha 0.
    [[nodiscard]] static UIColor clearColor();
    /// Grey of white 0.5.
    [[nodiscard]] static UIColor grayColor();
    /// Grey of white 2/3.
    [[nodiscard]] static UIColor lightGrayColor();
    [[nodiscard]] static UIColor redColor();

    friend bool operator==(const UIColor &, const UIColor &) = default;

private:
    platform::Color m_color;
};
