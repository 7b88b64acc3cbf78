// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bridging between colours and their four-component RGB form, and the "#rrggbb" strings under
// which every colour setting is stored (user defaults and the synced key-value store).

#include "platform/base/color.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace CGColorAdditions {

/// The colour's red, green, blue and alpha in calibrated RGB, as a generic-RGB colour: always four
/// components, so grey answers r = g = b. A pattern, which has no component form, answers opaque black.
[[nodiscard]] platform::Color CGColor(const platform::Color &color);

/// A device-RGB colour from components 0 to 3 of `cgColor`, read as red, green, blue and alpha.
/// A grey (two components) is read by its model, r = g = b; a pattern gives opaque black.
[[nodiscard]] platform::Color colorWithCGColor(const platform::Color &cgColor);

/// "#rrggbb" in lower case; nothing for a colour with no calibrated RGB form.
/// Components are clamped to 0..1 first, so the result always has seven characters.
[[nodiscard]] std::optional<QString> hexadecimalValueOfAnNSColor(const platform::Color &color);

/// Reads a seven-character hex colour string (the first character is not examined); nothing when
/// the length is not seven or no hexadecimal digit follows.
[[nodiscard]] std::optional<platform::Color> colorWithHexString(const QString &string);

/// A calibrated-RGB colour from bits 16-23 (red), 8-15 (green) and 0-7 (blue); alpha 1.
[[nodiscard]] platform::Color colorWithRGBHex(std::uint32_t hex);

} // namespace CGColorAdditions
