// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The largest backing scale factor of all screens, which every theme picture and tab bitmap is
// rendered at, with an override so that tools and tests can render for a 2x screen anywhere.

#include <optional>

namespace ThemeScreen {

/// The largest device pixel ratio of all screens, never below 1.0 (or the override).
[[nodiscard]] double maximumScaleFactor();
/// Replaces the screens' answer until reset with nothing.
void setMaximumScaleFactorOverride(std::optional<double> scale);

} // namespace ThemeScreen
