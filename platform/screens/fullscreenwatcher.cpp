// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screens/fullscreenwatcher.h"

#include "platform/base/log.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

void FullscreenWatcher::setOtherFullscreen(bool fullscreen)
{
    if (fullscreen == m_otherFullscreen)
        return;
    m_otherFullscreen = fullscreen;
    Q_EMIT otherFullscreenChanged(fullscreen);
}

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

class XcbFullscreenWatcher final : public FullscreenWatcher, public QAbstractNativeEventFilter
{
public:
    XcbFullscreenWatcher(xcb_connection_t *connection, QObject *parent)
        : FullscreenWatcher(parent)
        , m_connection(connection)
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root)
        , m_activeAtom(internAtom(connection, "_NET_ACTIVE_WINDOW"))
        , m_stateAtom(internAtom(connection, "_NET_WM_STATE"))
        , m_fullscreenAtom(internAtom(connection, "_NET_WM_STATE_FULLSCREEN"))
    {
        watchProperties(m_root);
        QCoreApplication::instance()->installNativeEventFilter(this);
        update();
    }
    ~XcbFullscreenWatcher() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if ((property->window == m_root && property->atom == m_activeAtom) ||
            (property->window == m_active && property->atom == m_stateAtom))
            update();
        return false; // Qt reads properties of its own windows too
    }

private:
    /// Adds property changes to what this client hears from `window`, keeping what Qt asked for.
    void watchProperties(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        if (!attributes)
            return;
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    xcb_window_t activeWindow() const
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, m_activeAtom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        xcb_window_t window = 0;
        if (reply && xcb_get_property_value_length(reply) >= 4)
            window = *static_cast<xcb_window_t *>(xcb_get_property_value(reply));
        std::free(reply);
        return window;
    }

    bool isFullscreen(xcb_window_t window) const
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, m_stateAtom, XCB_ATOM_ATOM, 0, 64), nullptr);
        bool fullscreen = false;
        if (reply) {
            const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
            for (int i = 0; i < count && !fullscreen; ++i)
                fullscreen = atoms[i] == m_fullscreenAtom;
        }
        std::free(reply);
        return fullscreen;
    }

    static bool isOurs(xcb_window_t window)
    {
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
            if (active && !isOurs(active))
                watchProperties(active);
        }
        // Our own windows never count: the notes do not hide from themselves.
        setOtherFullscreen(active && !isOurs(active) && isFullscreen(active));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_activeAtom;
    xcb_atom_t m_stateAtom;
    xcb_atom_t m_fullscreenAtom;
    xcb_window_t m_active = 0;
};

} // namespace

std::unique_ptr<FullscreenWatcher> FullscreenWatcher::create(QObject *parent)
{
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t *connection = x11->connection())
            return std::make_unique<XcbFullscreenWatcher>(connection, parent);
    }
    return std::make_unique<FullscreenWatcher>(parent);
}

} // namespace platform
