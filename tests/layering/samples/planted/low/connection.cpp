// The X connection taken outside the X11 units.
#include <QGuiApplication>

void *connection()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
