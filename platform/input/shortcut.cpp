// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/shortcut.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <array>

namespace platform {

namespace {

// Translates between stored key codes with modifier flag bits, Qt keys and modifiers, and X
// keysyms, using one constant table that is scanned in either direction. A Shortcut comes in from
// a variant map, a Qt combination or a key event, and the event path runs through the combination
// path. Both ways in refuse a value with none of the four modifier bits. It goes out again as a
// map, a Qt combination or display text, or is compared with a raw key press. Nothing here keeps
// mutable state, so calls may come in any order.
struct KeyRow {
    quint16 keyCode;
    Qt::Key key;
    quint32 keysym;
};

// Virtual key codes of the US layout, with their Qt keys and X keysyms.
constexpr std::array kKeys{
    KeyRow{0, Qt::Key_A, 'a'}, KeyRow{1, Qt::Key_S, 's'}, KeyRow{2, Qt::Key_D, 'd'}, KeyRow{3, Qt::Key_F, 'f'},
    KeyRow{4, Qt::Key_H, 'h'}, KeyRow{5, Qt::Key_G, 'g'}, KeyRow{6, Qt::Key_Z, 'z'}, KeyRow{7, Qt::Key_X, 'x'},
    KeyRow{8, Qt::Key_C, 'c'}, KeyRow{9, Qt::Key_V, 'v'}, KeyRow{11, Qt::Key_B, 'b'}, KeyRow{12, Qt::Key_Q, 'q'},
    KeyRow{13, Qt::Key_W, 'w'}, KeyRow{14, Qt::Key_E, 'e'}, KeyRow{15, Qt::Key_R, 'r'}, KeyRow{16, Qt::Key_Y, 'y'},
    KeyRow{17, Qt::Key_T, 't'}, KeyRow{18, Qt::Key_1, '1'}, KeyRow{19, Qt::Key_2, '2'}, KeyRow{20, Qt::Key_3, '3'},
    KeyRow{21, Qt::Key_4, '4'}, KeyRow{22, Qt::Key_6, '6'}, KeyRow{23, Qt::Key_5, '5'}, KeyRow{24, Qt::Key_Equal, '='},
    KeyRow{25, Qt::Key_9, '9'}, KeyRow{26, Qt::Key_7, '7'}, KeyRow{27, Qt::Key_Minus, '-'}, KeyRow{28, Qt::Key_8, '8'},
    KeyRow{29, Qt::Key_0, '0'}, KeyRow{30, Qt::Key_BracketRight, ']'}, KeyRow{31, Qt::Key_O, 'o'},
    KeyRow{32, Qt::Key_U, 'u'}, KeyRow{33, Qt::Key_BracketLeft, '['}, KeyRow{34, Qt::Key_I, 'i'},
    KeyRow{35, Qt::Key_P, 'p'}, KeyRow{36, Qt::Key_Return, 0xff0d}, KeyRow{37, Qt::Key_L, 'l'},
    KeyRow{38, Qt::Key_J, 'j'}, KeyRow{39, Qt::Key_Apostrophe, '\''}, KeyRow{40, Qt::Key_K, 'k'},
    KeyRow{41, Qt::Key_Semicolon, ';'}, KeyRow{42, Qt::Key_Backslash, '\\'}, KeyRow{43, Qt::Key_Comma, ','},
    KeyRow{44, Qt::Key_Slash, '/'}, KeyRow{45, Qt::Key_N, 'n'}, KeyRow{46, Qt::Key_M, 'm'},
    KeyRow{47, Qt::Key_Period, '.'}, KeyRow{48, Qt::Key_Tab, 0xff09}, KeyRow{49, Qt::Key_Space, ' '},
    KeyRow{50, Qt::Key_QuoteLeft, '`'}, KeyRow{51, Qt::Key_Backspace, 0xff08}, KeyRow{53, Qt::Key_Escape, 0xff1b},
    KeyRow{64, Qt::Key_F17, 0xffce}, KeyRow{79, Qt::Key_F18, 0xffcf}, KeyRow{80, Qt::Key_F19, 0xffd0},
    KeyRow{90, Qt::Key_F20, 0xffd1}, KeyRow{96, Qt::Key_F5, 0xffc2}, KeyRow{97, Qt::Key_F6, 0xffc3},
    KeyRow{98, Qt::Key_F7, 0xffc4}, KeyRow{99, Qt::Key_F3, 0xffc0}, KeyRow{100, Qt::Key_F8, 0xffc5},
    KeyRow{101, Qt::Key_F9, 0xffc6}, KeyRow{103, Qt::Key_F11, 0xffc8}, KeyRow{105, Qt::Key_F13, 0xffca},
    KeyRow{106, Qt::Key_F16, 0xffcd}, KeyRow{107, Qt::Key_F14, 0xffcb}, KeyRow{109, Qt::Key_F10, 0xffc7},
    KeyRow{111, Qt::Key_F12, 0xffc9}, KeyRow{113, Qt::Key_F15, 0xffcc}, KeyRow{114, Qt::Key_Help, 0xff6a},
    KeyRow{115, Qt::Key_Home, 0xff50}, KeyRow{116, Qt::Key_PageUp, 0xff55}, KeyRow{117, Qt::Key_Delete, 0xffff},
    KeyRow{118, Qt::Key_F4, 0xffc1}, KeyRow{119, Qt::Key_End, 0xff57}, KeyRow{120, Qt::Key_F2, 0xffbf},
    KeyRow{121, Qt::Key_PageDown, 0xff56}, KeyRow{122, Qt::Key_F1, 0xffbe}, KeyRow{123, Qt::Key_Left, 0xff51},
    KeyRow{124, Qt::Key_Right, 0xff53}, KeyRow{125, Qt::Key_Down, 0xff54}, KeyRow{126, Qt::Key_Up, 0xff52},
};

// A missing row is reported as a null pointer because no code could stand for it: 0 is itself
// valid, the A key. Codes in the table's gaps, such as 10 and 52, give null. A found row points
// into the constant table and stays valid for the whole run.
const KeyRow *rowForCode(quint16 keyCode)
{
    for (const KeyRow &row : kKeys)
        if (row.keyCode == keyCode)
            return &row;
    return nullptr;
}

// Tests the type instead of trying a conversion, so a string such as "12" is refused rather than
// parsed. A key missing from the map yields an invalid variant, which takes the default branch
// too.
std::optional<qint64> storedInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Long:
    case QMetaType::ULong:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

} // namespace

// Control and Command cross over here: flags 0x120000 (Shift and Command) become ShiftModifier
// with ControlModifier. flagsForQtModifiers() must mirror every pair, or a shortcut would change
// on its way through Qt and back.
Qt::KeyboardModifiers qtModifiersForFlags(quint32 flags)
{
    Qt::KeyboardModifiers modifiers;
    if (flags & kShiftKeyFlag)
        modifiers |= Qt::ShiftModifier;
    if (flags & kControlKeyFlag)
        modifiers |= Qt::MetaModifier;
    if (flags & kOptionKeyFlag)
        modifiers |= Qt::AltModifier;
    if (flags & kCommandKeyFlag)
        modifiers |= Qt::ControlModifier;
    return modifiers;
}

// Builds the flags from zero, so the result holds nothing outside kShortcutModifierMask. Shortcuts
// made from Qt input therefore carry no extra bits, while those read by fromStored() may.
quint32 flagsForQtModifiers(Qt::KeyboardModifiers modifiers)
{
    quint32 flags = 0;
    if (modifiers & Qt::ShiftModifier)
        flags |= kShiftKeyFlag;
    if (modifiers & Qt::MetaModifier)
        flags |= kControlKeyFlag;
    if (modifiers & Qt::AltModifier)
        flags |= kOptionKeyFlag;
    if (modifiers & Qt::ControlModifier)
        flags |= kCommandKeyFlag;
    return flags;
}

std::optional<Qt::Key> qtKeyForKeyCode(quint16 keyCode)
{
    if (const KeyRow *row = rowForCode(keyCode))
        return row->key;
    return std::nullopt;
}

// No key has two rows, so the first match is the one match and the code converts back to the same
// key. Keys without a row, such as the keypad's Qt::Key_Enter, give nothing.
std::optional<quint16> keyCodeForQtKey(int key)
{
    // Shifted letters arrive as upper case already; Qt has no lower-case letter keys.
    for (const KeyRow &row : kKeys)
        if (row.key == key)
            return row.keyCode;
    return std::nullopt;
}

// Letters give their lower-case keysym whatever the modifiers: code 0 gives 'a'. Code 36 gives
// 0xff0d, the keysym of Return.
std::optional<quint32> keysymForKeyCode(quint16 keyCode)
{
    if (const KeyRow *row = rowForCode(keyCode))
        return row->keysym;
    return std::nullopt;
}

std::optional<Shortcut> Shortcut::fromStored(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const std::optional<qint64> keyCode = storedInteger(map.value(QStringLiteral("keyCode")));
    const std::optional<qint64> flags = storedInteger(map.value(QStringLiteral("modifierFlags")));
    // The ranges are checked on the 64-bit values, before the casts below narrow them. Otherwise a
    // stored key code of 65536 would wrap to 0 and turn into the A key.
    if (!keyCode || !flags || *keyCode < 0 || *keyCode > 0xFFFF || *flags < 0 || *flags > 0xFFFFFFFFLL)
        return std::nullopt;
    if ((quint32(*flags) & kShortcutModifierMask) == 0)
        return std::nullopt;
    // The flags are kept whole, including bits outside the mask. Since operator== compares them
    // all, two shortcuts that fire on the same presses can still be unequal.
    return Shortcut{quint16(*keyCode), quint32(*flags)};
}

QVariantMap Shortcut::toStored() const
{
    // Both numbers are widened to qint64, one of the types storedInteger() accepts, so the map can
    // be read back by fromStored().
    QVariantMap map{{QStringLiteral("keyCode"), qint64(keyCode)}, {QStringLiteral("modifierFlags"), qint64(modifierFlags)}};
    // A code without a row simply leaves "characters" out. fromStored() doesn't read that entry,
    // so the round trip doesn't depend on it.
    if (const std::optional<Qt::Key> key = qtKeyForKeyCode(keyCode))
        map.insert(QStringLiteral("characters"), QKeySequence(*key).toString(QKeySequence::PortableText).toLower());
    return map;
}

std::optional<QKeyCombination> Shortcut::toQt() const
{
    const std::optional<Qt::Key> key = qtKeyForKeyCode(keyCode);
    if (!key)
        return std::nullopt;
    return QKeyCombination(qtModifiersForFlags(modifierFlags), *key);
}

std::optional<Shortcut> Shortcut::fromQt(QKeyCombination combination)
{
    const std::optional<quint16> code = keyCodeForQtKey(combination.key());
    const quint32 flags = flagsForQtModifiers(combination.keyboardModifiers());
    // Applies the same modifier rule as fromStored(). The key is looked up through an optional
    // because code 0 is a real key and must not be taken for a failure.
    if (!code || (flags & kShortcutModifierMask) == 0)
        return std::nullopt;
    return Shortcut{*code, flags};
}

std::optional<Shortcut> Shortcut::fromKeyEvent(const QKeyEvent &event)
{
    // A Shift+Tab press reports Backtab: the key is still Tab.
    const int key = event.key() == Qt::Key_Backtab ? int(Qt::Key_Tab) : event.key();
    // The event's modifiers pass through unchanged, so Shift+Tab becomes code 48 with flags
    // 0x20000.
    return fromQt(QKeyCombination(event.modifiers(), Qt::Key(key)));
}

QString Shortcut::displayText() const
{
    const std::optional<QKeyCombination> combination = toQt();
    return combination ? QKeySequence(*combination).toString(QKeySequence::NativeText) : QString();
}

bool Shortcut::matches(quint16 eventKeyCode, quint32 eventFlags) const
{
    // Without this test a shortcut whose own flags are 0 would have nothing to require, and the
    // comparison below would accept plain key presses.
    if ((eventFlags & kShortcutModifierMask) == 0)
        return false;
    // Only the four modifier bits count: a stored dictionary may carry device bits a press lacks.
    const quint32 required = modifierFlags & kShortcutModifierMask;
    // A subset test, not equality: a shortcut with 0x100000 also fires on a press with 0x120000,
    // where Shift is held as well.
    return (eventFlags & required) == required && eventKeyCode == keyCode;
}

} // namespace platform
