// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class QObject;

namespace platform {
class FullscreenWatcher;
/// The watcher of the window manager's properties; only where the X11 backend is in use.
std::unique_ptr<FullscreenWatcher> createXcbFullscreenWatcher(QObject *parent);
} // namespace platform
