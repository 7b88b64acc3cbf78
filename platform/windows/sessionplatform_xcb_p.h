// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {
/// Whether an X display answers at $DISPLAY; asked before Qt connects, on a connection of its own.
[[nodiscard]] bool xDisplayReachable();
} // namespace platform
