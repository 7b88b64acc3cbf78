// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Stored keyboard shortcuts: a dictionary with "keyCode" (the US-layout virtual key code the
// settings have always kept) and "modifierFlags" (Shift 0x20000, Control 0x40000, Option 0x80000,
// Command 0x100000). This codec is the one place those values meet Qt's keys and X keysyms:
// Command is Ctrl, Option is Alt, Control is Meta, as Qt maps them.

#include <QKeyCombination>
#include <QString>
#include <QVariant>

#include <optional>

class QKeyEvent;

namespace platform {

inline constexpr quint32 kShiftKeyFlag = 0x20000;
inline constexpr quint32 kControlKeyFlag = 0x40000;
inline constexpr quint32 kOptionKeyFlag = 0x80000;
inline constexpr quint32 kCommandKeyFlag = 0x100000;
/// The four modifier bits a shortcut is made of.
inline constexpr quint32 kShortcutModifierMask = 0x1E0000;

/// The Qt modifiers of stored flags (bits outside the four are ignored).
[[nodiscard]] Qt::KeyboardModifiers qtModifiersForFlags(quint32 flags);
/// The stored flags of Qt modifiers (keypad and group switch are not modifiers here).
[[nodiscard]] quint32 flagsForQtModifiers(Qt::KeyboardModifiers modifiers);
/// The Qt key of a stored key code; nothing for a code without a key here.
[[nodiscard]] std::optional<Qt::Key> qtKeyForKeyCode(quint16 keyCode);
/// The stored key code of a Qt key (letters in either case); nothing for a key without one.
[[nodiscard]] std::optional<quint16> keyCodeForQtKey(int key);
/// The X keysym of a stored key code; nothing for a code without a key here.
[[nodiscard]] std::optional<quint32> keysymForKeyCode(quint16 keyCode);

struct Shortcut {
    quint16 keyCode = 0;
    quint32 modifierFlags = 0;

    /// The shortcut a stored value holds. Nothing unless it is a dictionary whose "keyCode" and
    /// "modifierFlags" are numbers and whose flags hold at least one of the four modifier bits: a
    /// shortcut without one would match every key.
    [[nodiscard]] static std::optional<Shortcut> fromStored(const QVariant &value);
    /// The dictionary the settings keep ("characters" is the key's text, for the record only).
    [[nodiscard]] QVariantMap toStored() const;

    /// The Qt combination (only the four modifier bits); nothing for a key code without a key.
    [[nodiscard]] std::optional<QKeyCombination> toQt() const;
    /// The shortcut of a Qt combination; nothing for a key without a code or no modifier.
    [[nodiscard]] static std::optional<Shortcut> fromQt(QKeyCombination combination);
    /// The shortcut of a key press (its key and modifiers); nothing as fromQt().
    [[nodiscard]] static std::optional<Shortcut> fromKeyEvent(const QKeyEvent &event);
    /// The text a menu shows after the title ("Ctrl+Alt+T"); empty without a key.
    [[nodiscard]] QString displayText() const;

    /// Whether a key press with `keyCode` and `eventFlags` fires this shortcut: the press holds
    /// every modifier of the shortcut (it may hold more) and the same key.
    [[nodiscard]] bool matches(quint16 eventKeyCode, quint32 eventFlags) const;

    friend bool operator==(const Shortcut &, const Shortcut &) = default;
};

} // namespace platform
