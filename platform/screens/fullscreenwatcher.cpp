// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screens/fullscreenwatcher.h"

#include "platform/display/windowsystem.h"
#include "platform/screens/fullscreenwatcher_xcb_p.h"

namespace platform {

// Keeps the full-screen state and picks the watcher that feeds it; repeated values are dropped, so
// the signal marks a real flip.
void FullscreenWatcher::setOtherFullscreen(bool fullscreen)
{
    if (fullscreen == m_otherFullscreen)
        return;
    // Stored before the signal, so a slot that reads isOtherFullscreen() sees the new value.
    m_otherFullscreen = fullscreen;
    Q_EMIT otherFullscreenChanged(fullscreen);
}

std::unique_ptr<FullscreenWatcher> FullscreenWatcher::create(QObject *parent)
{
    if (WindowSystem::hasCapability(WindowSystem::Capability::FullscreenWatch))
        return createXcbFullscreenWatcher(parent);
    return std::make_unique<FullscreenWatcher>(parent);
}

} // namespace platform
