// SPDX-License-Identifier: GPL-3.0-or-later
// Global shortcuts as X key grabs on the root window.

#include "platform/input/globalshortcuts.h"
#include "platform/input/globalshortcuts_xcb_p.h"

#include "platform/base/log.h"
#include "platform/display/xcbconnection.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <algorithm>
#include <array>

namespace platform {

namespace {

// X modifier masks of the four shortcut modifiers, and the lock modifiers a grab must not care
// about (Caps Lock, Num Lock on Mod2 as every current keymap has it).
constexpr quint16 kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

// Command becomes Control, Option Mod1 and Control Mod4; flags other than these four are dropped.
// Command with Shift gives 4 | 1 = 5.
quint16 xModifiersForFlags(quint32 flags)
{
    quint16 mask = 0;
    if (flags & kShiftKeyFlag)
        mask |= XCB_MOD_MASK_SHIFT;
    if (flags & kCommandKeyFlag)
        mask |= XCB_MOD_MASK_CONTROL;
    if (flags & kOptionKeyFlag)
        mask |= XCB_MOD_MASK_1;
    if (flags & kControlKeyFlag)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// Each entry in m_grabs stands for four grabs on the server, one per lock mask. grab() adds an
// entry only when all four succeed, ungrabAll() releases them from the stored keycode and
// modifiers, and nativeEventFilter() maps an arriving press back to its shortcut.
class XcbShortcuts final : public GlobalShortcuts, public QAbstractNativeEventFilter
{
public:
    XcbShortcuts(const XcbConnection &x, QObject *parent)
        : GlobalShortcuts(parent)
        , m_connection(x.connection())
        , m_root(x.root())
    {
        const xcb_setup_t *setup = xcb_get_setup(m_connection);
        m_minKeycode = setup->min_keycode;
        m_maxKeycode = setup->max_keycode;
        // The application object must exist by now; the filter stays installed until the
        // destructor, even while nothing is grabbed.
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XcbShortcuts() override
    {
        ungrabAll();
        // The application may be gone before this object is, and then there is no filter list to
        // leave.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool grab(const Shortcut &shortcut) override
    {
        for (const Grab &g : m_grabs)
            if (g.shortcut == shortcut)
                return true;
        const std::optional<quint32> keysym = keysymForKeyCode(shortcut.keyCode);
        // Zero means no key was found. It must not reach the grab request, where X reads keycode 0
        // as any key.
        const xcb_keycode_t keycode = keysym ? keycodeForKeysym(*keysym) : 0;
        if (keycode == 0) {
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("the shortcut %1 has no key on this keyboard").arg(shortcut.displayText());
            return false;
        }
        const quint16 modifiers = xModifiersForFlags(shortcut.modifierFlags);
        std::array<xcb_void_cookie_t, std::size(kLockMasks)> cookies{};
        // X compares modifiers exactly, so a grab for 5 (Control and Shift) would miss a press
        // with Caps Lock on. The loop therefore asks for 5, 7, 21 and 23. All four requests go out
        // before any answer is awaited, which saves a round trip for each.
        for (size_t i = 0; i < std::size(kLockMasks); ++i)
            cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, modifiers | kLockMasks[i], keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        bool held = false;
        // The loop does not stop at the first error, because xcb keeps the outcome of a checked
        // request until it is collected.
        for (xcb_void_cookie_t cookie : cookies) {
            if (XcbReply<xcb_generic_error_t>(xcb_request_check(m_connection, cookie)))
                held = true;
        }
        // Ungrabbing touches only this client's own grabs, so the other program keeps its
        // combination.
        if (held) {
            // Part of the variants may have gone through: take them back, so nothing half-grabbed stays.
            for (quint16 lock : kLockMasks)
                xcb_ungrab_key(m_connection, keycode, m_root, modifiers | lock);
            xcb_flush(m_connection);
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("the shortcut %1 is held by another program").arg(shortcut.displayText());
            return false;
        }
        m_grabs.append({shortcut, keycode, modifiers});
        return true;
    }

    void ungrabAll() override
    {
        for (const Grab &g : m_grabs)
            for (quint16 lock : kLockMasks)
                xcb_ungrab_key(m_connection, g.keycode, m_root, g.modifiers | lock);
        // Ungrab requests wait in xcb's output buffer; without the flush the keys could stay
        // grabbed for a while.
        if (!m_grabs.isEmpty())
            xcb_flush(m_connection);
        m_grabs.clear();
    }

    [[nodiscard]] QList<Shortcut> grabs() const override
    {
        QList<Shortcut> list;
        for (const Grab &g : m_grabs)
            list.append(g.shortcut);
        return list;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        const auto *press = xcbEvent<xcb_key_press_event_t>(eventType, message, XCB_KEY_PRESS);
        // Grabs report with the root as event window; presses delivered to other windows pass on
        // to Qt untouched.
        if (!press || press->event != m_root)
            return false;
        // Drops the lock and pointer button bits, leaving what xModifiersForFlags() can produce.
        // With Caps Lock and Num Lock on, state 23 becomes 5 and matches the stored modifiers.
        const quint16 state = press->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        for (const Grab &g : m_grabs) {
            if (g.keycode == press->detail && g.modifiers == state) {
                Q_EMIT activated(g.shortcut);
                // True ends the handling here, so Qt does not see the press as well.
                return true;
            }
        }
        return false;
    }

private:
    struct Grab {
        Shortcut shortcut;
        xcb_keycode_t keycode;
        // Kept without lock bits, so that it compares equal to the masked event state.
        quint16 modifiers;
    };

    /// The first keycode whose unshifted or shifted symbol is `keysym`; 0 when none.
    xcb_keycode_t keycodeForKeysym(quint32 keysym) const
    {
        // Both ends of the range count: 8 to 255 is 248 keycodes.
        const int count = m_maxKeycode - m_minKeycode + 1;
        const auto reply = xcbReply(xcb_get_keyboard_mapping_reply, m_connection,
                                    xcb_get_keyboard_mapping(m_connection, m_minKeycode, count));
        if (!reply)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        const int perCode = reply->keysyms_per_keycode;
        // The table holds perCode symbols for each keycode in turn. With 7 per code and a minimum
        // of 8, code 30 looks at entries 210 and 211 and yields keycode 38. The limit of perCode
        // keeps a one-column table from being read into the next key's row.
        for (int code = 0; code < count; ++code)
            for (int column = 0; column < std::min(perCode, 2); ++column)
                if (syms[code * perCode + column] == keysym)
                    return xcb_keycode_t(m_minKeycode + code);
        return 0;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_keycode_t m_minKeycode = 8;
    xcb_keycode_t m_maxKeycode = 255;
    QList<Grab> m_grabs;
};

} // namespace

// Requires an existing XcbConnection, as the instance is dereferenced directly;
// GlobalShortcuts::create() checks the capability beforehand.
std::unique_ptr<GlobalShortcuts> createXcbGlobalShortcuts(QObject *parent)
{
    return std::make_unique<XcbShortcuts>(*XcbConnection::instance(), parent);
}

} // namespace platform
