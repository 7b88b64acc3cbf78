// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/workspaces.h"

#include "platform/display/windowsystem.h"
#include "platform/windows/workspaces_xcb_p.h"

#include <memory>

namespace platform {

// Picks one workspace service for the process on first use and hands it out by reference. The X11
// one is tried only on the X11 backend; when it cannot be made, the manual one takes its place.
Workspaces::~Workspaces() = default;

namespace {
std::unique_ptr<Workspaces> makeWorkspaces()
{
    if (WindowSystem::backend() == WindowSystem::Backend::X11) {
        if (auto xcb = makeXcbWorkspaces())
            return xcb;
    }
    return std::make_unique<ManualWorkspaces>();
}
} // namespace

Workspaces &Workspaces::instance()
{
    static std::unique_ptr<Workspaces> workspaces = makeWorkspaces();
    return *workspaces;
}

void ManualWorkspaces::setCurrent(std::optional<int> workspace)
{
    // Setting the same value again stays silent, so listeners hear only real changes.
    if (workspace == m_current)
        return;
    m_current = workspace;
    Q_EMIT currentChanged();
}

ManualWorkspaces *manualWorkspaces()
{
    return qobject_cast<ManualWorkspaces *>(&Workspaces::instance());
}

} // namespace platform
