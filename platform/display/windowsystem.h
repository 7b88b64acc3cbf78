// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which window system the program speaks to, and what it can do there. The backend is chosen
// once, the first time anything asks after the application object is made: X11 on Qt's xcb
// platform with an X connection, else the recording backend, which applies nothing and records
// what was asked (the offscreen platform, tests). Every window and input service of the platform
// picks its backend here; code that needs an ability asks hasCapability(), never the platform name.

#include <QString>

namespace platform::WindowSystem {

enum class Backend { X11, Recording };

enum class Capability {
    /// Combinations of keys grabbed on the whole display (X key grabs).
    GlobalShortcuts,
    /// Key presses and pointer changes of the whole display, heard as they happen (XInput 2).
    RawInput,
    /// A window takes clicks only inside its input region; elsewhere they pass (SHAPE).
    InputRegions,
    /// A compositing manager's start and stop are heard (XFIXES).
    CompositorChanges,
    /// Another program's window going full screen is noticed (the window manager's properties).
    FullscreenWatch,
};

/// The recording backend until an application object exists.
[[nodiscard]] Backend backend();
/// False on the recording backend, and on an X server without what the ability needs.
[[nodiscard]] bool hasCapability(Capability capability);
/// Why the X server lacks the ability, for the log; empty when it has it, and on the recording
/// backend (there is nothing to lack there).
[[nodiscard]] QString unavailableReason(Capability capability);

} // namespace platform::WindowSystem
