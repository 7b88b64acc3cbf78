// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace platform {
class WindowBackend;
/// The X11 backend; only where WindowSystem chose X11.
std::unique_ptr<WindowBackend> makeXcbWindowBackend();
} // namespace platform
