// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The theme colour hook: character art paints the default note yellow #FEF38B wherever the note's
// own colour belongs, and this pass repaints it while a theme loads its pictures.
//
// QtSvg has no colour callback, so the hook runs over the SVG text before it is parsed: every
// colour value in presentation attributes, `style` attributes and <style> sheets (fills, strokes,
// gradient stops, ...) in any form (#rgb, #rrggbb, rgb(), rgba(), named) goes through
// themeSubstituteSVGColor.

#include "platform/base/color.h"

#include <QByteArray>
#include <QtGlobal>

#include <optional>

/// Red in bits 0-7, green 8-15, blue 16-23, alpha 24-31.
using KTPackedColor = quint32;

[[nodiscard]] constexpr KTPackedColor KTPackColor(quint8 r, quint8 g, quint8 b, quint8 a = 0xff)
{
    return KTPackedColor(r) | (KTPackedColor(g) << 8) | (KTPackedColor(b) << 16) | (KTPackedColor(a) << 24);
}

/// `c` with the default note yellow replaced by `background` (alpha kept); `c` itself otherwise.
[[nodiscard]] KTPackedColor substituteSVGColor(KTPackedColor c, const std::optional<platform::Color> &background);
/// substituteSVGColor with the process-wide themeSVGBackgroundColor.
[[nodiscard]] KTPackedColor themeSubstituteSVGColor(KTPackedColor c);
/// The substituted colour as a generic RGB colour.
[[nodiscard]] platform::Color CGColorFromSVGColor(KTPackedColor c);

/// The process-wide colour in force while a theme loads its pictures; nothing otherwise.
[[nodiscard]] std::optional<platform::Color> themeSVGBackgroundColor();
void setThemeSVGBackgroundColor(const std::optional<platform::Color> &color);

/// `svg` with every colour value passed through substituteSVGColor; unchanged without a background.
[[nodiscard]] QByteArray applySVGColorHook(const QByteArray &svg, const std::optional<platform::Color> &background);
