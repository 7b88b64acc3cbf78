// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Window levels as numbers, with the stacking values the application's rules are written in
// ("main-menu level + 4", "dock level - 2"), so that every rule stays literal and comparable.

#include <QtGlobal>

class QWidget;
class QWindow;

namespace platform {

/// The named levels. Several names may share one number (floating and torn-off menus).
enum class WindowLevelKey {
    Normal,
    Floating,
    TornOffMenu,
    ModalPanel,
    Utility,
    Dock,
    MainMenu,
    Status,
    PopUpMenu,
    Overlay,
    Help,
    Dragging,
    ScreenSaver,
};

/// The numeric level of a named level.
[[nodiscard]] constexpr int CGWindowLevelForKey(WindowLevelKey key)
{
    switch (key) {
    case WindowLevelKey::Normal: return 0;
    case WindowLevelKey::Floating: return 3;
    case WindowLevelKey::TornOffMenu: return 3;
    case WindowLevelKey::ModalPanel: return 8;
    case WindowLevelKey::Utility: return 19;
    case WindowLevelKey::Dock: return 20;
    case WindowLevelKey::MainMenu: return 24;
    case WindowLevelKey::Status: return 25;
    case WindowLevelKey::PopUpMenu: return 101;
    case WindowLevelKey::Overlay: return 102;
    case WindowLevelKey::Help: return 200;
    case WindowLevelKey::Dragging: return 500;
    case WindowLevelKey::ScreenSaver: return 1000;
    }
    return 0;
}

/// Gives a window a level: windows above the normal level stay on top of ordinary windows; the
/// finer ordering among our own raised windows is kept by the edge windows, which read the level
/// back with windowLevel().
void setWindowLevel(QWindow *window, int level);

/// The same for a widget's window, with the on-top flag set on the widget as well, so that it is
/// kept when the widget creates or recreates its native window (which this creates).
void setWindowLevel(QWidget &widget, int level);

/// Keeps a window of ours (a message box, a notice) above the raised windows of the edges, the
/// unfolded notes among them, whenever those are restacked: it must never open hidden under a note.
/// Only the stacking is touched, never the keyboard focus.
void keepAboveRaisedWindows(QWidget &widget);
/// Whether keepAboveRaisedWindows() was asked for the window.
[[nodiscard]] bool isKeptAboveRaisedWindows(const QWindow *window);

/// Records the level of a window whose stacking is kept by Stacking, leaving its flags alone
/// (changing them would make the window system recreate the window).
void recordWindowLevel(QWindow *window, int level);

/// The level last given to the window with setWindowLevel(); the normal level when none was.
[[nodiscard]] int windowLevel(const QWindow *window);

} // namespace platform
