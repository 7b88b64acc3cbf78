// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The X connection that every X11 unit of the platform shares: Qt's own, with the root window of
// the display's screen, the atoms the units name (interned once, in one round trip), the
// extensions, and owners for what xcb hands back to be freed. Only the X11 units include this.

#include <QByteArray>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform {

struct XcbFree
{
    void operator()(void *p) const noexcept { std::free(p); }
};

/// A reply or an error from xcb, freed with its owner.
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

/// The reply to `cookie`, owned; null when the request failed. As in
/// `xcbReply(xcb_get_property_reply, c, xcb_get_property(c, ...))`.
template <typename Reply, typename Cookie>
[[nodiscard]] XcbReply<Reply> xcbReply(Reply *(*fetch)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
                                       xcb_connection_t *connection, Cookie cookie)
{
    return XcbReply<Reply>(fetch(connection, cookie, nullptr));
}

/// The X event a native event filter was handed, when it is one of `type` (sent or not); else null.
template <typename Event>
[[nodiscard]] const Event *xcbEvent(const QByteArray &eventType, const void *message, uint8_t type)
{
    if (eventType != "xcb_generic_event_t")
        return nullptr;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    return (event->response_type & 0x7f) == type ? reinterpret_cast<const Event *>(event) : nullptr;
}

class XcbConnection
{
public:
    /// The atoms the X11 units use. NetWmCmS is the compositing manager's selection of our screen.
    enum Atom : uint8_t {
        NetActiveWindow,
        NetCurrentDesktop,
        NetWmCmS,
        NetWmDesktop,
        NetWmName,
        NetWmPid,
        NetWmState,
        NetWmStateFullscreen,
        NetWmWindowOpacity,
        NetWmWindowType,
        NetWmWindowTypeUtility,
        Utf8String,
        XdndAware,
        XdndEnter,
        XdndPosition,
        AtomCount
    };

    /// Qt's connection on the xcb platform, taken the first time it is asked; null elsewhere.
    [[nodiscard]] static XcbConnection *instance();

    [[nodiscard]] xcb_connection_t *connection() const { return m_connection; }
    /// The screen of the display the program was started on, and its root window.
    [[nodiscard]] int screenNumber() const { return m_screenNumber; }
    [[nodiscard]] xcb_window_t root() const { return m_root; }
    /// XCB_ATOM_NONE when the server would not intern it.
    [[nodiscard]] xcb_atom_t atom(Atom atom) const { return m_atoms[atom]; }
    /// The extension's data when the server has it, else null (xcb asks the server once).
    [[nodiscard]] const xcb_query_extension_reply_t *extension(xcb_extension_t *id) const;
    /// Whether the server speaks XInput 2 (asked once).
    [[nodiscard]] bool hasXInput2() const;
    /// Adds `mask` to the events this client hears from `window`, keeping what Qt and the other
    /// units asked for. One round trip.
    void addEventMask(xcb_window_t window, uint32_t mask) const;

    XcbConnection(const XcbConnection &) = delete;
    XcbConnection &operator=(const XcbConnection &) = delete;

private:
    explicit XcbConnection(xcb_connection_t *connection);

    xcb_connection_t *m_connection;
    int m_screenNumber = 0;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::array<xcb_atom_t, AtomCount> m_atoms{};
};

} // namespace platform
