// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the X11 unit answers the window-system choice; free of X11 types, so that the choice
// itself needs no X11 header.

#include "platform/display/windowsystem.h"

namespace platform::WindowSystem::detail {

/// Whether Qt holds an X connection (the xcb platform).
[[nodiscard]] bool x11Connected();
/// Whether the X server has what `capability` needs; else false, with the reason in `reason`.
[[nodiscard]] bool x11HasCapability(Capability capability, QString *reason);

} // namespace platform::WindowSystem::detail
