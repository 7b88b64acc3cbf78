// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/workspaces.h"
#include "platform/windows/workspaces_xcb_p.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

class XcbWorkspaces final : public Workspaces, public QAbstractNativeEventFilter
{
public:
    XcbWorkspaces(xcb_connection_t *connection, xcb_window_t root)
        : m_c(connection)
        , m_root(root)
    {
        const QByteArray name = QByteArrayLiteral("_NET_CURRENT_DESKTOP");
        xcb_intern_atom_reply_t *atom =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
        m_atom = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        // Added to the events already selected on the root (Qt's and the window backend's).
        xcb_get_window_attributes_reply_t *attrs =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_root), nullptr);
        const uint32_t mask = (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attrs);
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        m_current = read();
        qApp->installNativeEventFilter(this);
    }

    ~XcbWorkspaces() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    std::optional<int> current() const override { return m_current; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        if (property->window != m_root || property->atom != m_atom)
            return false;
        const std::optional<int> now = read();
        if (now != m_current) {
            m_current = now;
            Q_EMIT currentChanged();
        }
        return false;
    }

private:
    [[nodiscard]] std::optional<int> read() const
    {
        if (m_atom == XCB_ATOM_NONE)
            return std::nullopt;
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, m_root, m_atom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<int> workspace;
        if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            workspace = static_cast<int>(*static_cast<const uint32_t *>(xcb_get_property_value(reply)));
        std::free(reply);
        return workspace;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root;
    xcb_atom_t m_atom = XCB_ATOM_NONE;
    std::optional<int> m_current;
};

} // namespace

std::unique_ptr<Workspaces> makeXcbWorkspaces()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    int screenNumber = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screenNumber) == 0)
        screenNumber = 0;
    std::free(host);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.data)
        return nullptr;
    return std::make_unique<XcbWorkspaces>(connection, it.data->root);
}

} // namespace platform
