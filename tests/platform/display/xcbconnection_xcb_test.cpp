// SPDX-License-Identifier: GPL-3.0-or-later
// The shared X connection and the services on it, against a real X server (run inside
// tests/e2e/xsession.sh on the xcb platform).

#include "platform/display/windowsystem.h"
#include "platform/display/xcbconnection.h"
#include "platform/input/globalshortcuts.h"
#include "platform/input/rawinput.h"

#include <QByteArray>
#include <QList>

#include <gtest/gtest.h>

#include <utility>

using namespace platform;
using Capability = WindowSystem::Capability;

namespace {
/// A round trip: the server has handled every request sent on `c` before.
void sync(xcb_connection_t *c)
{
    (void)xcbReply(xcb_get_input_focus_reply, c, xcb_get_input_focus(c));
}

// Another program on the same display, on a connection of its own.
class OtherClient
{
public:
    // With a null display name xcb reads DISPLAY, so this client reaches the same server as the
    // shared connection but counts as a different program there.
    OtherClient()
        : m_c(xcb_connect(nullptr, nullptr))
    {
    }
    ~OtherClient() { xcb_disconnect(m_c); }
    [[nodiscard]] xcb_connection_t *connection() const { return m_c; }

    /// Whether this client may grab `keycode` with `modifiers` on the root window.
    bool grab(xcb_window_t root, xcb_keycode_t keycode, uint16_t modifiers) const
    {
        // A grab request has no reply, so a refusal would arrive later as an event. The checked
        // form lets xcb_request_check wait for the server's answer and return the error, or null
        // when the grab was granted.
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_c, 1, root, modifiers, keycode, XCB_GRAB_MODE_ASYNC,
                                                              XCB_GRAB_MODE_ASYNC);
        const bool granted = !XcbReply<xcb_generic_error_t>(xcb_request_check(m_c, cookie));
        if (granted) {
            // The grab is only a probe, so it is given back at once. The server doesn't promise an
            // order between two connections; the round trip makes sure the release is done before
            // the caller sends anything on the other one.
            xcb_ungrab_key(m_c, keycode, root, modifiers);
            sync(m_c);
        }
        return granted;
    }

private:
    xcb_connection_t *m_c;
};

QByteArray atomName(xcb_connection_t *c, xcb_atom_t atom)
{
    const auto reply = xcbReply(xcb_get_atom_name_reply, c, xcb_get_atom_name(c, atom));
    if (!reply)
        return {};
    // The name in the reply has no terminating zero, so its length has to be passed along.
    return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

// Looks through the first, unshifted symbol of each key. The mapping is one flat array with a
// fixed number of symbols per key: with a lowest keycode of 8 and 4 symbols per key, code 2 reads
// entry 8 and stands for keycode 10. Returns 0 if no key has the symbol; X keycodes start at 8, so
// 0 can't be a real key.
xcb_keycode_t keycodeOf(xcb_connection_t *c, xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    // Both ends count, hence the + 1: keycodes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const auto reply = xcbReply(xcb_get_keyboard_mapping_reply, c,
                                xcb_get_keyboard_mapping(c, setup->min_keycode, count));
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
    for (int code = 0; code < count; ++code)
        if (syms[code * reply->keysyms_per_keycode] == keysym)
            return xcb_keycode_t(setup->min_keycode + code);
    return 0;
}
} // namespace

TEST(XcbConnection, TheXcbPlatformIsTheX11BackendWithEveryCapabilityOfTheServer)
{
    ASSERT_EQ(WindowSystem::backend(), WindowSystem::Backend::X11);
    ASSERT_NE(XcbConnection::instance(), nullptr);
    // The private X server has SHAPE, XFIXES and XInput 2.
    for (const Capability capability : {Capability::GlobalShortcuts, Capability::RawInput, Capability::InputRegions,
                                        Capability::CompositorChanges, Capability::FullscreenWatch}) {
        EXPECT_TRUE(WindowSystem::hasCapability(capability)) << int(capability);
        EXPECT_TRUE(WindowSystem::unavailableReason(capability).isEmpty()) << int(capability);
    }
    EXPECT_TRUE(RawInput::available());
}

TEST(XcbConnection, EveryAtomOfTheTableIsInternedUnderItsOwnName)
{
    const XcbConnection &x = *XcbConnection::instance();
    // The compositor's selection has one name per screen, such as _NET_WM_CM_S0 on screen 0.
    const QByteArray screen = QByteArray::number(x.screenNumber());
    const std::pair<XcbConnection::Atom, QByteArray> table[] = {
        {XcbConnection::NetActiveWindow, "_NET_ACTIVE_WINDOW"},
        {XcbConnection::NetCurrentDesktop, "_NET_CURRENT_DESKTOP"},
        {XcbConnection::NetWmCmS, "_NET_WM_CM_S" + screen},
        {XcbConnection::NetWmDesktop, "_NET_WM_DESKTOP"},
        {XcbConnection::NetWmName, "_NET_WM_NAME"},
        {XcbConnection::NetWmPid, "_NET_WM_PID"},
        {XcbConnection::NetWmState, "_NET_WM_STATE"},
        {XcbConnection::NetWmStateFullscreen, "_NET_WM_STATE_FULLSCREEN"},
        {XcbConnection::NetWmWindowOpacity, "_NET_WM_WINDOW_OPACITY"},
        {XcbConnection::NetWmWindowType, "_NET_WM_WINDOW_TYPE"},
        {XcbConnection::NetWmWindowTypeUtility, "_NET_WM_WINDOW_TYPE_UTILITY"},
        {XcbConnection::Utf8String, "UTF8_STRING"},
        {XcbConnection::XdndAware, "XdndAware"},
        {XcbConnection::XdndEnter, "XdndEnter"},
        {XcbConnection::XdndPosition, "XdndPosition"},
    };
    // Stops the build when the number of rows here and AtomCount drift apart.
    static_assert(std::size(table) == XcbConnection::AtomCount);
    for (const auto &[atom, name] : table) {
        ASSERT_NE(x.atom(atom), xcb_atom_t(XCB_ATOM_NONE)) << name.constData();
        EXPECT_EQ(atomName(x.connection(), x.atom(atom)), name);
    }
}

TEST(XcbConnection, AnAddedEventMaskKeepsWhatWasSelectedBefore)
{
    const XcbConnection &x = *XcbConnection::instance();
    // your_event_mask is what this connection itself has selected, not what other programs listen
    // for.
    auto mask = [&] {
        const auto attributes = xcbReply(xcb_get_window_attributes_reply, x.connection(),
                                         xcb_get_window_attributes(x.connection(), x.root()));
        return attributes ? attributes->your_event_mask : 0u;
    };
    // The shared connection may already listen on the root window, so the result is compared with
    // this starting value and not with zero.
    const uint32_t before = mask();
    x.addEventMask(x.root(), XCB_EVENT_MASK_PROPERTY_CHANGE);
    x.addEventMask(x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    // Setting an event mask in X replaces the client's old one. Had either call sent only its own
    // bit, the earlier bits would be missing here.
    EXPECT_EQ(mask(), before | XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

// A grab on the shared connection holds the key for the whole display: another program cannot
// take it until the shortcuts let go.
TEST(XcbConnection, GlobalShortcutsGrabOnTheDisplaysRootAndLetGo)
{
    const XcbConnection &x = *XcbConnection::instance();
    const std::unique_ptr<GlobalShortcuts> keys = GlobalShortcuts::create();
    // The 45 is not an X keycode. The key to probe is found by its symbol below, and Command with
    // Option is expected to arrive as Control with Mod1.
    const Shortcut newNote{45, kCommandKeyFlag | kOptionKeyFlag}; // N
    const xcb_keycode_t n = keycodeOf(x.connection(), 'n');
    ASSERT_NE(n, 0);
    const uint16_t ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    const OtherClient other;
    // This shows that a later refusal is due to the shortcuts and not to some other program.
    ASSERT_TRUE(other.grab(x.root(), n, ctrlAlt)) << "the combination is free before";

    ASSERT_TRUE(keys->grab(newNote));
    EXPECT_FALSE(other.grab(x.root(), n, ctrlAlt));
    // X matches a grab's modifiers exactly, so the same key with Num Lock on is a separate
    // combination that needs its own grab.
    EXPECT_FALSE(other.grab(x.root(), n, ctrlAlt | XCB_MOD_MASK_2)) << "with Num Lock on too";

    keys->ungrabAll();
    sync(x.connection()); // the ungrabs are handled before the other client asks
    EXPECT_TRUE(other.grab(x.root(), n, ctrlAlt));
}
