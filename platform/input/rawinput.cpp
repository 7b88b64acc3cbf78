// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/rawinput.h"

#include "platform/display/windowsystem.h"
#include "platform/input/rawinput_xcb_p.h"

namespace platform::RawInput {

// Keeps the union of the wanted event kinds and hands it to the X11 listener only when it changes.
bool available()
{
    return WindowSystem::hasCapability(WindowSystem::Capability::RawInput);
}

QString unavailableReason()
{
    return WindowSystem::unavailableReason(WindowSystem::Capability::RawInput);
}

void setListening(Kind kind, bool on)
{
    if (!available())
        return;
    static unsigned kinds = 0;
    // With both kinds on (3), turning PointerChanges off leaves 1, so key presses are still heard.
    const unsigned wanted = on ? (kinds | kind) : (kinds & ~unsigned(kind));
    if (wanted == kinds)
        return;
    kinds = wanted;
    selectOnX11(kinds);
}

} // namespace platform::RawInput
