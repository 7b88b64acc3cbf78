// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/rawinput.h"

#include "platform/input/keymonitor.h"
#include "platform/input/pointermonitor.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace platform::RawInput {

namespace {

class Listener final : public QAbstractNativeEventFilter
{
public:
    /// The listener on the xcb platform when the server has XInput 2; null elsewhere.
    static Listener *instance()
    {
        static std::unique_ptr<Listener> listener = make();
        return listener.get();
    }

    static QString &reason()
    {
        static QString text;
        return text;
    }

    void setListening(Kind kind, bool on)
    {
        const unsigned kinds = on ? (m_kinds | kind) : (m_kinds & ~unsigned(kind));
        if (kinds == m_kinds)
            return;
        const bool wasListening = m_kinds != 0;
        m_kinds = kinds;
        quint32 bits = 0;
        if (kinds & KeyPresses)
            bits |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
        if (kinds & PointerChanges)
            bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        struct {
            xcb_input_event_mask_t head;
            quint32 mask;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, bits};
        xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
        xcb_flush(m_connection);
        if (wasListening == (kinds != 0))
            return;
        if (kinds != 0)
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
        if (ge->extension != m_opcode)
            return false;
        switch (ge->event_type) {
        case XCB_INPUT_RAW_KEY_PRESS:
            // A press in one of our own windows is not another program's.
            if ((m_kinds & KeyPresses) && !QGuiApplication::focusWindow())
                KeyMonitor::keyDownInOtherApplication();
            return true;
        case XCB_INPUT_RAW_MOTION:
        case XCB_INPUT_RAW_BUTTON_PRESS:
        case XCB_INPUT_RAW_BUTTON_RELEASE:
            if (m_kinds & PointerChanges)
                PointerMonitor::pointerChanged();
            return true;
        default: return false;
        }
    }

private:
    Listener(xcb_connection_t *connection, xcb_window_t root, quint8 opcode)
        : m_connection(connection)
        , m_root(root)
        , m_opcode(opcode)
    {
    }

    static std::unique_ptr<Listener> make()
    {
        auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
        if (!connection)
            return nullptr;
        const xcb_query_extension_reply_t *ext = xcb_get_extension_data(connection, &xcb_input_id);
        if (!ext || !ext->present) {
            reason() = QStringLiteral("the X server has no XInput extension");
            return nullptr;
        }
        // Qt has agreed on a version for this connection already: asking for one below it would be
        // refused, so this asks for the highest Qt knows and hears the one in force.
        xcb_input_xi_query_version_reply_t *version =
            xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 4), nullptr);
        const bool usable = version && version->major_version >= 2;
        std::free(version);
        if (!usable) {
            reason() = QStringLiteral("the X server has no XInput 2");
            return nullptr;
        }
        xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        return std::unique_ptr<Listener>(new Listener(connection, root, ext->major_opcode));
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    quint8 m_opcode;
    unsigned m_kinds = 0;
};

} // namespace

bool available()
{
    return Listener::instance() != nullptr;
}

QString unavailableReason()
{
    // The reason is written as the listener is made.
    Listener::instance();
    return Listener::reason();
}

void setListening(Kind kind, bool on)
{
    if (Listener *listener = Listener::instance())
        listener->setListening(kind, on);
}

} // namespace platform::RawInput
