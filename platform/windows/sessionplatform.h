// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which Qt platform the program runs on. Windows on a screen edge must place themselves, which
// Wayland does not let a client do; in a Wayland session the program therefore runs through
// XWayland, on Qt's xcb platform. Call before the application object is made.

#include <QString>

namespace platform {

/// In a Wayland session (WAYLAND_DISPLAY set) with an X display reachable, selects the xcb platform,
/// unless the user chose one with QT_QPA_PLATFORM. Answers what was decided, for the log (empty
/// when nothing was to decide).
QString selectX11PlatformInWaylandSession();

/// Window pixels go to the X server in the request stream rather than through a shared-memory
/// segment per window: the tabs are many and small, and each segment costs a round trip when made,
/// a descriptor and a mapping on both sides. A QT_XCB_NO_MITSHM the user set wins.
void sendWindowPixelsInline();

} // namespace platform
