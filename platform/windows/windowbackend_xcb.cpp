// SPDX-License-Identifier: GPL-3.0-or-later
// The window services on X11: Shape input regions, restacking of our own windows, the desktop
// property, global pointer buttons and the compositing manager's selection.

#include "platform/windows/windowbackend.h"
#include "platform/windows/windowbackend_xcb_p.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSet>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace platform {

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

class XcbWindowBackend final : public WindowBackend, public QAbstractNativeEventFilter
{
public:
    XcbWindowBackend(xcb_connection_t *connection, int screenNumber)
        : m_c(connection)
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_root = it.data ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
        m_idBase = xcb_get_setup(m_c)->resource_id_base;
        m_idMask = xcb_get_setup(m_c)->resource_id_mask;
        m_desktopAtom = internAtom(m_c, "_NET_WM_DESKTOP");
        m_currentDesktopAtom = internAtom(m_c, "_NET_CURRENT_DESKTOP");
        m_cmAtom = internAtom(m_c, "_NET_WM_CM_S" + QByteArray::number(screenNumber));

        const xcb_query_extension_reply_t *shape = xcb_get_extension_data(m_c, &xcb_shape_id);
        m_hasShape = shape && shape->present;
        if (!m_hasShape)
            qCWarning(lcWindows) << "the X server has no SHAPE extension: clicks beside a tab do not reach the window below";

        const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(m_c, &xcb_xfixes_id);
        if (fixes && fixes->present) {
            std::free(xcb_xfixes_query_version_reply(m_c, xcb_xfixes_query_version(m_c, 5, 0), nullptr));
            m_fixesEvent = fixes->first_event;
            xcb_xfixes_select_selection_input(m_c, m_root, m_cmAtom,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
        m_compositor = queryCompositor();

        // Learn when other windows are raised; add to the events Qt already selected on the root.
        xcb_get_window_attributes_reply_t *attrs =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_root), nullptr);
        const uint32_t mask =
            (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attrs);
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
        qApp->installNativeEventFilter(this);
    }

    ~XcbWindowBackend() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    QString name() const override { return QStringLiteral("xcb"); }

    void setInputRegion(QWindow *window, const QRegion &region) override
    {
        if (!m_hasShape || !window || !window->handle())
            return;
        const qreal dpr = window->devicePixelRatio();
        std::vector<xcb_rectangle_t> rects;
        for (const QRect &r : region) {
            const QRect px(QPoint(qRound(r.x() * dpr), qRound(r.y() * dpr)),
                           QPoint(qRound((r.x() + r.width()) * dpr) - 1, qRound((r.y() + r.height()) * dpr) - 1));
            if (px.isEmpty())
                continue;
            rects.push_back({static_cast<int16_t>(px.x()), static_cast<int16_t>(px.y()),
                             static_cast<uint16_t>(px.width()), static_cast<uint16_t>(px.height())});
        }
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                             static_cast<xcb_window_t>(window->winId()), 0, 0,
                             static_cast<uint32_t>(rects.size()), rects.data());
    }

    void restack(const QList<QWindow *> &bottomToTop, bool aboveAll) override
    {
        m_ours.clear();
        std::vector<xcb_window_t> ids;
        ids.reserve(static_cast<size_t>(bottomToTop.size()));
        for (QWindow *window : bottomToTop) {
            if (!window || !window->handle() || !window->isVisible())
                continue;
            const auto id = static_cast<xcb_window_t>(window->winId());
            m_ours.insert(id);
            ids.push_back(id);
        }
        if (ids.empty())
            return;
        // Only the windows out of place move: each configure comes back to Qt as an event it
        // answers with round trips, and a thousand tabs made in order need none.
        size_t first = inPlaceCount(ids, aboveAll);
        if (first == ids.size())
            return;
        if (first == 0) {
            if (aboveAll) {
                const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
                xcb_configure_window(m_c, ids.front(), XCB_CONFIG_WINDOW_STACK_MODE, values);
            }
            first = 1;
        }
        for (size_t i = first; i < ids.size(); ++i) {
            const uint32_t values[] = {ids[i - 1], XCB_STACK_MODE_ABOVE};
            xcb_configure_window(m_c, ids[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    }

    void setOnAllDesktops(QWindow *window, bool all) override
    {
        if (!window || !window->handle() || m_desktopAtom == XCB_ATOM_NONE)
            return;
        const uint32_t desktop = all ? 0xFFFFFFFFu : currentDesktop();
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), m_desktopAtom,
                            XCB_ATOM_CARDINAL, 32, 1, &desktop);
    }

    bool hasCompositor() const override { return m_compositor; }

    Qt::MouseButtons pointerButtons() const override
    {
        xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        Qt::MouseButtons buttons;
        if (reply) {
            if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1)
                buttons |= Qt::LeftButton;
            if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_2)
                buttons |= Qt::MiddleButton;
            if (reply->mask & XCB_KEY_BUT_MASK_BUTTON_3)
                buttons |= Qt::RightButton;
        }
        std::free(reply);
        return buttons;
    }

    void flush() override { xcb_flush(m_c); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (m_fixesEvent && type == m_fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
            if (notify->selection == m_cmAtom) {
                const bool running = notify->owner != XCB_WINDOW_NONE;
                if (running != m_compositor) {
                    m_compositor = running;
                    qCInfo(lcWindows) << (running ? "a compositing manager started" : "the compositing manager stopped");
                    Q_EMIT compositorChanged(running);
                }
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (property->window == m_root && property->atom == m_currentDesktopAtom)
                m_desktopKnown = false;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            if (configure->event == m_root && !isOwn(configure->window) && !m_ours.isEmpty())
                Q_EMIT foreignRestacked();
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (map->event == m_root && !isOwn(map->window) && !m_ours.isEmpty())
                Q_EMIT foreignRestacked();
        }
        return false;
    }

private:
    // Every window this connection made carries its resource-id base: our own restacking and
    // mapping never count as another program's.
    [[nodiscard]] bool isOwn(xcb_window_t window) const { return (window & ~m_idMask) == m_idBase; }

    // How many of `ids` (bottom to top) already stand in that order, each directly above the one
    // before, among the root's children; with `aboveAll` also with no other program's window above
    // the first of them. Windows of ours not in `ids` are passed over: where they stand is of no
    // concern here. One round trip, however many windows.
    [[nodiscard]] size_t inPlaceCount(const std::vector<xcb_window_t> &ids, bool aboveAll) const
    {
        xcb_query_tree_reply_t *reply = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!reply)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(reply);
        const int count = xcb_query_tree_children_length(reply);
        const QSet<xcb_window_t> wanted(ids.begin(), ids.end());
        // The children that matter, bottom to top: ours in `ids`, and other programs' windows.
        std::vector<xcb_window_t> tree;
        tree.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            if (wanted.contains(children[i]) || !isOwn(children[i]))
                tree.push_back(children[i]);
        }
        std::free(reply);
        const auto start = std::find(tree.begin(), tree.end(), ids.front());
        if (start == tree.end())
            return 0;
        if (aboveAll && std::any_of(start, tree.end(), [&](xcb_window_t w) { return !wanted.contains(w); }))
            return 0;
        size_t n = 1;
        for (auto it = start + 1; it != tree.end() && n < ids.size() && *it == ids[n]; ++it)
            ++n;
        return n;
    }

    // Read once, then kept up to date from the root window's property changes.
    uint32_t currentDesktop()
    {
        if (!m_desktopKnown) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, m_root, m_currentDesktopAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            m_desktop = reply && xcb_get_property_value_length(reply) == 4
                            ? *static_cast<uint32_t *>(xcb_get_property_value(reply))
                            : 0;
            std::free(reply);
            m_desktopKnown = true;
        }
        return m_desktop;
    }

    bool queryCompositor() const
    {
        if (m_cmAtom == XCB_ATOM_NONE)
            return false;
        xcb_get_selection_owner_reply_t *reply =
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_cmAtom), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_desktopAtom = XCB_ATOM_NONE;
    xcb_atom_t m_currentDesktopAtom = XCB_ATOM_NONE;
    xcb_atom_t m_cmAtom = XCB_ATOM_NONE;
    uint8_t m_fixesEvent = 0;
    bool m_hasShape = false;
    bool m_compositor = false;
    bool m_desktopKnown = false;
    uint32_t m_desktop = 0;
    uint32_t m_idBase = 0;
    uint32_t m_idMask = 0;
    QSet<xcb_window_t> m_ours;
};

} // namespace

std::unique_ptr<WindowBackend> makeXcbWindowBackend()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    return std::make_unique<XcbWindowBackend>(connection, screen);
}

} // namespace platform
