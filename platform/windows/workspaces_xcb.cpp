// SPDX-License-Identifier: GPL-3.0-or-later
// The workspaces on X11: the root window's _NET_CURRENT_DESKTOP, read again on each of its
// property events.

#include "platform/windows/workspaces.h"
#include "platform/windows/workspaces_xcb_p.h"

#include "platform/display/xcbconnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

namespace platform {

namespace {

// Keeps a cached desktop number and reads it again from the server when the root window reports a
// change of that property. The constructor asks for the events, reads the first value and joins
// the application's native event filters, which the destructor leaves. current() answers from the
// cache without a round trip.
class XcbWorkspaces final : public Workspaces, public QAbstractNativeEventFilter
{
public:
    explicit XcbWorkspaces(const XcbConnection &x)
        : m_c(x.connection())
        , m_root(x.root())
        , m_atom(x.atom(XcbConnection::NetCurrentDesktop))
    {
        // Asked for before the first read, so a switch between the two still arrives as an event.
        x.addEventMask(m_root, XCB_EVENT_MASK_PROPERTY_CHANGE);
        m_current = read();
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~XcbWorkspaces() override
    {
        // The service lives in a function-local static, so it can be destroyed after the
        // application object is gone.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    std::optional<int> current() const override { return m_current; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *property = xcbEvent<xcb_property_notify_event_t>(eventType, message, XCB_PROPERTY_NOTIFY);
        if (!property || property->window != m_root || property->atom != m_atom)
            return false;
        const std::optional<int> now = read();
        // Writing the same number again also raises a property event; that is not announced.
        if (now != m_current) {
            m_current = now;
            Q_EMIT currentChanged();
        }
        return false; // others watch the root's properties too
    }

private:
    [[nodiscard]] std::optional<int> read() const
    {
        if (m_atom == XCB_ATOM_NONE)
            return std::nullopt;
        const auto reply = xcbReply(xcb_get_property_reply, m_c,
                                    xcb_get_property(m_c, 0, m_root, m_atom, XCB_ATOM_CARDINAL, 0, 1));
        // One CARDINAL of format 32 is exactly 4 bytes; a missing or differently shaped property
        // means no workspace.
        if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32 ||
            xcb_get_property_value_length(reply.get()) != 4)
            return std::nullopt;
        return static_cast<int>(*static_cast<const uint32_t *>(xcb_get_property_value(reply.get())));
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    xcb_atom_t m_atom;
    std::optional<int> m_current;
};

} // namespace

std::unique_ptr<Workspaces> makeXcbWorkspaces()
{
    const XcbConnection *x = XcbConnection::instance();
    if (!x || x->root() == XCB_WINDOW_NONE)
        return nullptr;
    return std::make_unique<XcbWorkspaces>(*x);
}

} // namespace platform
