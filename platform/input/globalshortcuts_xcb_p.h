// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class QObject;

namespace platform {
class GlobalShortcuts;
/// Key grabs on the X server's root window; only where the X11 backend is in use.
std::unique_ptr<GlobalShortcuts> createXcbGlobalShortcuts(QObject *parent);
} // namespace platform
