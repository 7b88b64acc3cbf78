// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The raw input events of the whole display (XInput 2 on the root window), shared by the key and
// pointer monitors. A client has one XInput event mask per window and device, so both select
// through here: the mask on the root is the union of what the live monitors want, and it is empty
// (nothing heard) while none lives.

#include <QString>

namespace platform::RawInput {

enum Kind : unsigned {
    KeyPresses = 1u << 0,
    /// Motion and button presses and releases.
    PointerChanges = 1u << 1,
};

/// Whether raw events can be heard: the xcb platform on a server with XInput 2. Decided once.
[[nodiscard]] bool available();
/// Why an X11 display cannot give them; empty when it can, and off X11 (nothing to hear there).
[[nodiscard]] QString unavailableReason();

/// Starts or stops hearing events of `kind`; the others stay as they are. Nothing when unavailable.
void setListening(Kind kind, bool on);

} // namespace platform::RawInput
