// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/sessionplatform.h"

#include "platform/windows/sessionplatform_xcb_p.h"

namespace platform {

// Both functions work only by setting environment variables that Qt reads when the application
// object is made, so they have no effect on the platform after that.
QString selectX11PlatformInWaylandSession()
{
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return {};
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QStringLiteral("Wayland session: keeping the platform the user chose (QT_QPA_PLATFORM=%1)")
            .arg(qEnvironmentVariable("QT_QPA_PLATFORM"));
    // The probe comes last because it opens a connection. When it fails the variable stays unset
    // and Qt picks its platform itself.
    if (!xDisplayReachable())
        return QStringLiteral("Wayland session without a reachable X display (XWayland): notes cannot be placed on "
                              "the screen edges");
    qputenv("QT_QPA_PLATFORM", "xcb");
    return QStringLiteral("Wayland session: running through XWayland (%1) so that notes can be placed on the "
                          "screen edges")
        .arg(qEnvironmentVariable("DISPLAY"));
}

void sendWindowPixelsInline()
{
    // Set but empty counts as a choice here, whereas an empty QT_QPA_PLATFORM is overwritten
    // above.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
}

} // namespace platform
