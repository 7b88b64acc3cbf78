// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

namespace platform {
class Workspaces;
/// The X11 workspaces; nothing when the application has no X connection.
std::unique_ptr<Workspaces> makeXcbWorkspaces();
} // namespace platform
