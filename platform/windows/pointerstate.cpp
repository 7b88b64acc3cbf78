// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/pointerstate.h"

#include "platform/screens/screen.h"
#include "platform/windows/windowbackend.h"

namespace platform::PointerState {

// Passes pointer questions on to Screen and the window backend, and keeps no state of its own.
Point location()
{
    return Screen::mouseLocation();
}

Qt::MouseButtons buttons()
{
    return WindowBackend::instance().pointerButtons();
}

} // namespace platform::PointerState
