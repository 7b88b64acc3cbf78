// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/xcbconnection.h"

#include "platform/display/windowsystem_p.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/shape.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <optional>

namespace platform {

namespace {
// In the order of XcbConnection::Atom.
constexpr const char *kAtomNames[] = {
    "_NET_ACTIVE_WINDOW", "_NET_CURRENT_DESKTOP", "_NET_WM_CM_S", "_NET_WM_DESKTOP", "_NET_WM_NAME",
    "_NET_WM_PID", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_WINDOW_OPACITY", "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_UTILITY", "UTF8_STRING", "XdndAware", "XdndEnter", "XdndPosition",
};
// Borrows Qt's X connection and answers from it what the server offers. instance() builds the
// single object on the first call after qGuiApp exists, and the constructor finds the root window
// and fills the atom table. x11Connected() and x11HasCapability() at the end put this into the
// terms of the backend choice and call instance() themselves, so nothing has to be set up first.
// The assertion catches a differing number of names, but not two names in swapped order.
static_assert(std::size(kAtomNames) == XcbConnection::AtomCount);

std::unique_ptr<XcbConnection> &slot()
{
    // The object holds only a borrowed connection pointer, so its destruction at exit does not
    // close Qt's connection.
    static std::unique_ptr<XcbConnection> connection;
    return connection;
}
} // namespace

XcbConnection *XcbConnection::instance()
{
    // Taken once an application object exists: before, Qt has no connection to give.
    static bool taken = false;
    if (!taken && qGuiApp) {
        // Set before the connection is looked up, so a null result is final too: off the xcb
        // platform, later calls do not ask Qt again.
        taken = true;
        auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
        if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr)
            slot().reset(new XcbConnection(connection));
    }
    return slot().get();
}

XcbConnection::XcbConnection(xcb_connection_t *connection)
    : m_connection(connection)
{
    char *host = nullptr;
    int display = 0;
    // A null name makes xcb read DISPLAY: ":0.1" gives screen 1. Zero is returned when that cannot
    // be parsed, and screen 0 is taken.
    if (xcb_parse_display(nullptr, &host, &display, &m_screenNumber) == 0)
        m_screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // rem counts the current screen as well, so stopping at 1 keeps the iterator on the last real
    // screen when the number is too high.
    for (int i = 0; i < m_screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);

    // Every request first, then every reply: one round trip for the whole table.
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
    for (size_t i = 0; i < AtomCount; ++i) {
        QByteArray name(kAtomNames[i]);
        // This selection is named per screen: on screen 0 the atom is _NET_WM_CM_S0.
        if (i == NetWmCmS)
            name += QByteArray::number(m_screenNumber);
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData());
    }
    for (size_t i = 0; i < AtomCount; ++i) {
        const auto reply = xcbReply(xcb_intern_atom_reply, connection, cookies[i]);
        m_atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
}

const xcb_query_extension_reply_t *XcbConnection::extension(xcb_extension_t *id) const
{
    // The block belongs to xcb's own cache, unlike a reply, so it must not be freed or put in an
    // XcbReply.
    const xcb_query_extension_reply_t *data = xcb_get_extension_data(m_connection, id);
    return data && data->present ? data : nullptr;
}

bool XcbConnection::hasXInput2() const
{
    static const bool has = [this] {
        if (!extension(&xcb_input_id))
            return false;
        // Qt has agreed on a version for this connection already: asking for one below it would
        // be refused, so this asks for the highest Qt knows and hears the one in force.
        const auto version = xcbReply(xcb_input_xi_query_version_reply, m_connection,
                                      xcb_input_xi_query_version(m_connection, 2, 4));
        return version && version->major_version >= 2;
    }();
    return has;
}

void XcbConnection::addEventMask(xcb_window_t window, uint32_t mask) const
{
    // Setting the event mask replaces this client's whole mask for the window, so the present one
    // is fetched and merged: 0x1 held and 0x4 asked gives 0x5. No reply, as for a window already
    // destroyed, leaves everything as it was.
    const auto attributes = xcbReply(xcb_get_window_attributes_reply, m_connection,
                                     xcb_get_window_attributes(m_connection, window));
    if (!attributes)
        return;
    const uint32_t wanted = attributes->your_event_mask | mask;
    if (wanted != attributes->your_event_mask)
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &wanted);
    xcb_flush(m_connection);
}

namespace WindowSystem::detail {

bool x11Connected()
{
    return XcbConnection::instance() != nullptr;
}

// `reason` is written without a null check, so callers must pass a string. It stays untouched on
// success and when there is no connection.
bool x11HasCapability(Capability capability, QString *reason)
{
    const XcbConnection *x = XcbConnection::instance();
    if (!x)
        return false;
    switch (capability) {
    case Capability::GlobalShortcuts:
    // Key grabs and window properties belong to the core X protocol, so no extension is looked
    // for.
    case Capability::FullscreenWatch:
        return true;
    case Capability::RawInput:
        if (!x->extension(&xcb_input_id))
            *reason = QStringLiteral("the X server has no XInput extension");
        else if (!x->hasXInput2())
            *reason = QStringLiteral("the X server has no XInput 2");
        else
            return true;
        return false;
    case Capability::InputRegions:
        if (x->extension(&xcb_shape_id))
            return true;
        *reason = QStringLiteral("the X server has no SHAPE extension");
        return false;
    case Capability::CompositorChanges:
        if (x->extension(&xcb_xfixes_id))
            return true;
        *reason = QStringLiteral("the X server has no XFIXES extension");
        return false;
    }
    return false;
}

} // namespace WindowSystem::detail

} // namespace platform
