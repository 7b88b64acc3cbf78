// SPDX-License-Identifier: GPL-3.0-or-later
// The full-screen watcher on X11: the root window's _NET_ACTIVE_WINDOW and that window's
// _NET_WM_STATE.

#include "platform/screens/fullscreenwatcher.h"
#include "platform/screens/fullscreenwatcher_xcb_p.h"

#include "platform/display/xcbconnection.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

#include <algorithm>

namespace platform {

namespace {

// Turns X property notifications into the full-screen state. The event filter lets two kinds
// through to update(): a new active window on the root, or a changed state on the window
// remembered in m_active. update() reads both properties afresh from the server and hands the
// result to setOtherFullscreen(). The constructor asks for the root's property events before the
// first update(), so a change in between still arrives as an event.
class XcbFullscreenWatcher final : public FullscreenWatcher, public QAbstractNativeEventFilter
{
public:
    XcbFullscreenWatcher(const XcbConnection &x, QObject *parent)
        : FullscreenWatcher(parent)
        , m_x(x)
        , m_connection(x.connection())
        , m_root(x.root())
        , m_activeAtom(x.atom(XcbConnection::NetActiveWindow))
        , m_stateAtom(x.atom(XcbConnection::NetWmState))
        , m_fullscreenAtom(x.atom(XcbConnection::NetWmStateFullscreen))
    {
        m_x.addEventMask(m_root, XCB_EVENT_MASK_PROPERTY_CHANGE);
        QCoreApplication::instance()->installNativeEventFilter(this);
        update();
    }
    ~XcbFullscreenWatcher() override
    {
        // At shutdown the application object may already be gone, and then there is nothing to
        // unregister from.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *property = xcbEvent<xcb_property_notify_event_t>(eventType, message, XCB_PROPERTY_NOTIFY);
        if (!property)
            return false;
        if ((property->window == m_root && property->atom == m_activeAtom) ||
            (property->window == m_active && property->atom == m_stateAtom))
            update();
        return false; // Qt reads properties of its own windows too
    }

private:
    xcb_window_t activeWindow() const
    {
        const auto reply = xcbReply(xcb_get_property_reply, m_connection,
                                    xcb_get_property(m_connection, 0, m_root, m_activeAtom, XCB_ATOM_WINDOW, 0, 1));
        // An absent property answers with zero bytes, so the length is checked before the value is
        // read; 0 stands for no active window.
        if (!reply || xcb_get_property_value_length(reply.get()) < 4)
            return 0;
        return *static_cast<xcb_window_t *>(xcb_get_property_value(reply.get()));
    }

    bool isFullscreen(xcb_window_t window) const
    {
        const auto reply = xcbReply(xcb_get_property_reply, m_connection,
                                    xcb_get_property(m_connection, 0, window, m_stateAtom, XCB_ATOM_ATOM, 0, 64));
        // The window may have been destroyed since it was named active; no reply counts as not
        // full screen.
        if (!reply)
            return false;
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
        // The length comes in bytes: 12 bytes make 3 atoms. An absent property gives 0, and the
        // search finds nothing.
        const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
        return std::find(atoms, atoms + count, m_fullscreenAtom) != atoms + count;
    }

    static bool isOurs(xcb_window_t window)
    {
        // winId() would create a native window where there is none, so handle() is tested first.
        for (const QWindow *ours : QGuiApplication::allWindows())
            if (ours->handle() && ours->winId() == window)
                return true;
        return false;
    }

    void update()
    {
        const xcb_window_t active = activeWindow();
        if (active != m_active) {
            m_active = active;
            // Events are asked for before isFullscreen() reads the state below, so a change after
            // that read is still reported.
            if (active && !isOurs(active))
                m_x.addEventMask(active, XCB_EVENT_MASK_PROPERTY_CHANGE);
        }
        // Our own windows never count: the notes do not hide from themselves.
        setOtherFullscreen(active && !isOurs(active) && isFullscreen(active));
    }

    // Held by reference, so the connection must outlive the watcher.
    const XcbConnection &m_x;
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_activeAtom;
    xcb_atom_t m_stateAtom;
    xcb_atom_t m_fullscreenAtom;
    xcb_window_t m_active = 0;
};

} // namespace

std::unique_ptr<FullscreenWatcher> createXcbFullscreenWatcher(QObject *parent)
{
    return std::make_unique<XcbFullscreenWatcher>(*XcbConnection::instance(), parent);
}

} // namespace platform
