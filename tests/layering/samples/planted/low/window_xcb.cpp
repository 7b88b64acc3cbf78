// An X11 unit: the one place that may speak X11.
#include <QGuiApplication>

#include <xcb/xcb.h>

xcb_connection_t *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
