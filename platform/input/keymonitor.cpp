// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/keymonitor.h"

#include "platform/base/log.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QList>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace platform {

namespace {

QList<KeyMonitor *> &liveMonitors()
{
    static QList<KeyMonitor *> monitors;
    return monitors;
}

// The raw key presses of the display, selected on the root window while a monitor lives.
class RawKeyListener final : public QAbstractNativeEventFilter
{
public:
    /// The listener on the xcb platform when the server has XInput 2; null elsewhere.
    static RawKeyListener *instance()
    {
        static std::unique_ptr<RawKeyListener> listener = make();
        return listener.get();
    }

    void setListening(bool on)
    {
        if (on == m_listening)
            return;
        m_listening = on;
        struct {
            xcb_input_event_mask_t head;
            quint32 mask;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? quint32(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS) : 0u};
        xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
        xcb_flush(m_connection);
        if (on)
            QCoreApplication::instance()->installNativeEventFilter(this);
        else
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
            return false;
        const auto *ge = reinterpret_cast<const xcb_ge_generic_event_t *>(event);
        if (ge->extension != m_opcode || ge->event_type != XCB_INPUT_RAW_KEY_PRESS)
            return false;
        // A press in one of our own windows is not another program's.
        if (!QGuiApplication::focusWindow())
            KeyMonitor::keyDownInOtherApplication();
        return true;
    }

private:
    RawKeyListener(xcb_connection_t *connection, xcb_window_t root, quint8 opcode)
        : m_connection(connection)
        , m_root(root)
        , m_opcode(opcode)
    {
    }

    static std::unique_ptr<RawKeyListener> make()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return nullptr;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(connection, &xcb_input_id);
        if (!ext || !ext->present) {
            qCWarning(lcPlatform) << "the X server has no XInput extension: key presses elsewhere cannot close the preview";
            return nullptr;
        }
        // Qt has agreed on a version for this connection already: asking for one below it would be
        // refused, so this asks for the highest Qt knows and hears the one in force.
        xcb_input_xi_query_version_reply_t *version =
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 4), nullptr);
        const bool usable = version && version->major_version >= 2;
        std::free(version);
        if (!usable) {
            qCWarning(lcPlatform) << "the X server has no XInput 2: key presses elsewhere cannot close the preview";
            return nullptr;
        }
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        return std::unique_ptr<RawKeyListener>(new RawKeyListener(connection, root, ext->major_opcode));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    quint8 m_opcode;
    bool m_listening = false;
};

void updateListening()
{
    if (RawKeyListener *listener = RawKeyListener::instance())
        listener->setListening(!liveMonitors().isEmpty());
}

} // namespace

KeyMonitor::KeyMonitor(std::function<void()> onKeyDown)
    : m_onKeyDown(std::move(onKeyDown))
{
    liveMonitors().append(this);
    updateListening();
}

KeyMonitor::~KeyMonitor()
{
    liveMonitors().removeOne(this);
    updateListening();
}

int KeyMonitor::activeCount()
{
    return int(liveMonitors().size());
}

void KeyMonitor::keyDownInOtherApplication()
{
    // A handler may destroy monitors, its own among them: each is called only while it lives.
    const QList<KeyMonitor *> monitors = liveMonitors();
    for (KeyMonitor *monitor : monitors) {
        if (liveMonitors().contains(monitor) && monitor->m_onKeyDown) {
            const std::function<void()> handler = monitor->m_onKeyDown;
            handler();
        }
    }
}

} // namespace platform
