// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pointer as the whole display sees it, not only as events to our windows tell it.

#include "platform/base/geometry.h"

#include <Qt>

namespace platform::PointerState {

/// The pointer location in global (y-up) coordinates.
[[nodiscard]] Point location();
/// The mouse buttons held anywhere on the display.
[[nodiscard]] Qt::MouseButtons buttons();

} // namespace platform::PointerState
