// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/sessionplatform_xcb_p.h"

#include <QtGlobal>

#include <xcb/xcb.h>

namespace platform {

// Tries a short-lived connection to the display and reports whether it came up without an error.
bool xDisplayReachable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    // xcb_connect hands back an object even when it fails, so it is released on both outcomes.
    xcb_disconnect(connection);
    return ok;
}

} // namespace platform
