// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tells when another program's window fills the screen (the active window, as the window manager
// names it, is in the full-screen state), so that the notes can leave the screen meanwhile. On X11
// it watches the root window's _NET_ACTIVE_WINDOW and that window's _NET_WM_STATE; elsewhere
// (tests, the offscreen platform) it never reports, and tests drive setOtherFullscreen().

#include <QObject>

#include <memory>

namespace platform {

class FullscreenWatcher : public QObject
{
    Q_OBJECT
public:
    /// The X watcher on the xcb platform, else one that only reports what tests set.
    [[nodiscard]] static std::unique_ptr<FullscreenWatcher> create(QObject *parent = nullptr);

    using QObject::QObject;

    /// True while another program's active window is full screen.
    [[nodiscard]] bool isOtherFullscreen() const { return m_otherFullscreen; }
    /// Records the state and reports a change.
    void setOtherFullscreen(bool fullscreen);

Q_SIGNALS:
    void otherFullscreenChanged(bool fullscreen);

private:
    bool m_otherFullscreen = false;
};

} // namespace platform
