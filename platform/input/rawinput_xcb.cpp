// SPDX-License-Identifier: GPL-3.0-or-later
// The raw input events of the whole display: XInput 2 on the root window.

#include "platform/input/rawinput.h"
#include "platform/input/rawinput_xcb_p.h"

#include "platform/display/xcbconnection.h"
#include "platform/input/keymonitor.h"
#include "platform/input/pointermonitor.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xinput.h>

namespace platform::RawInput {

namespace {

// Turns the set of wanted kinds into an XInput 2 event mask on the root window and passes the
// resulting raw events to the monitors. select() sets the mask and keeps the event filter
// installed only while some kind is wanted. The filter then sends key presses to KeyMonitor and
// pointer events to PointerMonitor, without reading which key or position they carry.
class Listener final : public QAbstractNativeEventFilter
{
public:
    explicit Listener(const XcbConnection &x)
        : m_connection(x.connection())
        , m_root(x.root())
        , m_opcode(x.extension(&xcb_input_id)->major_opcode)
    {
    }

    void select(unsigned kinds)
    {
        const bool wasListening = m_kinds != 0;
        m_kinds = kinds;
        quint32 bits = 0;
        if (kinds & KeyPresses)
            bits |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
        if (kinds & PointerChanges)
            bits |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
                    XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
        // The request expects the mask words directly behind the header, whose length of 1 counts
        // 32-bit words.
        struct {
            xcb_input_event_mask_t head;
            quint32 mask;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, bits};
        // This replaces the client's earlier mask for the root, so bits must name every wanted
        // kind; zero ends the selection.
        xcb_input_xi_select_events(m_connection, m_root, 1, &mask.head);
        xcb_flush(m_connection);
        // Going from one kind to two changes only the mask; the filter is installed or removed
        // just when listening begins or ends.
        if (wasListening == (kinds != 0))
            return;
        if (kinds != 0)
            QCoreApplication::instance()->installNativeEventFilter(this);
        else
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *ge = xcbEvent<xcb_ge_generic_event_t>(eventType, message, XCB_GE_GENERIC);
        if (!ge || ge->extension != m_opcode)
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
            // An event already queued when its kind was switched off can still arrive, so the kind
            // is tested again.
            if (m_kinds & PointerChanges)
                PointerMonitor::pointerChanged();
            return true;
        default: return false;
        }
    }

private:
    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    quint8 m_opcode;
    unsigned m_kinds = 0;
};

} // namespace

void selectOnX11(unsigned kinds)
{
    // Built on the first call and kept, so m_kinds carries over between selections.
    static Listener listener(*XcbConnection::instance());
    listener.select(kinds);
}

} // namespace platform::RawInput
