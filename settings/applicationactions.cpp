// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/applicationactions.h"

namespace {
// Points to the running application's actions without owning them; null means none registered.
ApplicationActions *g_shared = nullptr;
}

ApplicationActions::~ApplicationActions()
{
    // An object replaced earlier must not unregister its successor when it dies.
    if (g_shared == this)
        g_shared = nullptr;
}

ApplicationActions *ApplicationActions::shared()
{
    return g_shared;
}

void ApplicationActions::setShared(ApplicationActions *actions)
{
    g_shared = actions;
}
