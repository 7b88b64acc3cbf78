// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/globalshortcuts.h"

#include "platform/base/log.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>

namespace platform {

namespace {

class RecordingShortcuts final : public GlobalShortcuts
{
public:
    using GlobalShortcuts::GlobalShortcuts;

    bool grab(const Shortcut &shortcut) override
    {
        if (m_grabs.contains(shortcut))
            return true;
        if (m_heldElsewhere.contains(shortcut) || !keysymForKeyCode(shortcut.keyCode)) {
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("the shortcut %1 is held by another program").arg(shortcut.displayText());
            return false;
        }
        m_grabs.append(shortcut);
        return true;
    }
    void ungrabAll() override { m_grabs.clear(); }
    [[nodiscard]] QList<Shortcut> grabs() const override { return m_grabs; }
    void setHeldElsewhere(const Shortcut &shortcut) override { m_heldElsewhere.append(shortcut); }
    void press(const Shortcut &shortcut) override
    {
        if (m_grabs.contains(shortcut))
            Q_EMIT activated(shortcut);
    }

private:
    QList<Shortcut> m_grabs;
    QList<Shortcut> m_heldElsewhere;
};

// X modifier masks of the four shortcut modifiers, and the lock modifiers a grab must not care
// about (Caps Lock, Num Lock on Mod2 as every current keymap has it).
constexpr quint16 kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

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

class XcbShortcuts final : public GlobalShortcuts, public QAbstractNativeEventFilter
{
public:
    XcbShortcuts(xcb_connection_t *connection, QObject *parent)
        : GlobalShortcuts(parent)
        , m_connection(connection)
    {
        const xcb_setup_t *setup = xcb_get_setup(connection);
        m_root = xcb_setup_roots_iterator(setup).data->root;
        m_minKeycode = setup->min_keycode;
        m_maxKeycode = setup->max_keycode;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~XcbShortcuts() override
    {
        ungrabAll();
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool grab(const Shortcut &shortcut) override
    {
        for (const Grab &g : m_grabs)
            if (g.shortcut == shortcut)
                return true;
        const std::optional<quint32> keysym = keysymForKeyCode(shortcut.keyCode);
        const xcb_keycode_t keycode = keysym ? keycodeForKeysym(*keysym) : 0;
        if (keycode == 0) {
            qCWarning(lcPlatform).noquote()
                << QStringLiteral("the shortcut %1 has no key on this keyboard").arg(shortcut.displayText());
            return false;
        }
        const quint16 modifiers = xModifiersForFlags(shortcut.modifierFlags);
        std::array<xcb_void_cookie_t, std::size(kLockMasks)> cookies{};
        for (size_t i = 0; i < std::size(kLockMasks); ++i)
            cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, modifiers | kLockMasks[i], keycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        bool held = false;
        for (xcb_void_cookie_t cookie : cookies) {
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                held = true;
                std::free(error);
            }
        }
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
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
            return false;
        const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
        if (press->event != m_root)
            return false;
        const quint16 state = press->state & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
        for (const Grab &g : m_grabs) {
            if (g.keycode == press->detail && g.modifiers == state) {
                Q_EMIT activated(g.shortcut);
                return true;
            }
        }
        return false;
    }

private:
    struct Grab {
        Shortcut shortcut;
        xcb_keycode_t keycode;
        quint16 modifiers;
    };

    /// The first keycode whose unshifted or shifted symbol is `keysym`; 0 when none.
    xcb_keycode_t keycodeForKeysym(quint32 keysym) const
    {
        const int count = m_maxKeycode - m_minKeycode + 1;
        xcb_get_keyboard_mapping_reply_t *reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, m_minKeycode, count), nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int code = 0; code < count && !found; ++code)
            for (int column = 0; column < std::min(perCode, 2) && !found; ++column)
                if (syms[code * perCode + column] == keysym)
                    found = xcb_keycode_t(m_minKeycode + code);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_minKeycode = 8;
    xcb_keycode_t m_maxKeycode = 255;
    QList<Grab> m_grabs;
};

} // namespace

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::create(QObject *parent)
{
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        if (xcb_connection_t *connection = x11->connection())
            return std::make_unique<XcbShortcuts>(connection, parent);
    }
    return createRecording(parent);
}

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::createRecording(QObject *parent)
{
    return std::make_unique<RecordingShortcuts>(parent);
}

} // namespace platform
