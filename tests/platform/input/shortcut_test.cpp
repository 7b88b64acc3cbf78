// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/shortcut.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Takes both values as QVariant so that a case can put a string or an out-of-range number where a
// key code or flags belong.
QVariantMap stored(QVariant keyCode, QVariant flags)
{
    return {{QStringLiteral("keyCode"), keyCode}, {QStringLiteral("modifierFlags"), flags}};
}

} // namespace

// Each row is taken three ways: stored values to Qt, Qt back to the shortcut, and the shortcut
// through toStored and fromStored again.
TEST(Shortcut, StoredValuesMapToQtKeysWithCommandAsCtrl)
{
    struct Case {
        quint16 keyCode;
        quint32 flags;
        QKeyCombination qt;
    } cases[] = {
        {17, kCommandKeyFlag | kOptionKeyFlag, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_T)},
        {45, kControlKeyFlag | kShiftKeyFlag, QKeyCombination(Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_N)},
        {122, kCommandKeyFlag, QKeyCombination(Qt::ControlModifier, Qt::Key_F1)},
        {49, kOptionKeyFlag, QKeyCombination(Qt::AltModifier, Qt::Key_Space)},
        {126, kShiftKeyFlag | kCommandKeyFlag, QKeyCombination(Qt::ShiftModifier | Qt::ControlModifier, Qt::Key_Up)},
    };
    for (const Case &c : cases) {
        const std::optional<Shortcut> shortcut = Shortcut::fromStored(stored(c.keyCode, c.flags));
        // Stops the test here on an empty result, because the next line dereferences the optional.
        ASSERT_TRUE(shortcut) << c.keyCode;
        EXPECT_EQ(shortcut->toQt(), c.qt) << c.keyCode;
        // Compares optional with optional, so a conversion that yields nothing counts as a
        // mismatch instead of being dereferenced.
        EXPECT_EQ(Shortcut::fromQt(c.qt), shortcut) << c.keyCode;
        EXPECT_EQ(Shortcut::fromStored(shortcut->toStored()), shortcut) << c.keyCode;
    }
    EXPECT_EQ(Shortcut({17, kCommandKeyFlag | kOptionKeyFlag}).displayText(), QStringLiteral("Ctrl+Alt+T"));
}

TEST(Shortcut, StoredValuesThatWouldMatchEveryKeyOrAreNotShortcutsAreSkipped)
{
    // The two numeric misfits lie just outside what a 16-bit key code holds: cut down to quint16,
    // -1 would become 65535 and 70000 would become 4464, so they must be rejected before any
    // narrowing.
    const QVariant cases[] = {
        stored(17, 0),                          // no modifier bit: it would match every key
        stored(17, 0x100),                      // only bits outside the four
        stored(QStringLiteral("x"), 0x100000),  // key code not a number
        stored(17, QStringLiteral("0x100000")), // flags not a number
        stored(-1, 0x100000),
        stored(70000, 0x100000),
        QVariantMap{{QStringLiteral("keyCode"), 17}}, // flags missing
        QVariant(QStringLiteral("T")),
        QVariant(),
    };
    for (const QVariant &value : cases)
        EXPECT_FALSE(Shortcut::fromStored(value)) << value.toString().toStdString();
    // The rule that a modifier is required holds on the Qt side too: a bare T gives no shortcut.
    EXPECT_FALSE(Shortcut::fromQt(QKeyCombination(Qt::NoModifier, Qt::Key_T)));
}

TEST(Shortcut, PressesMatchWhenTheyHoldEveryModifierOfTheShortcut)
{
    // No press below carries 0x100, so the first row fires only if matches leaves that bit out of
    // the comparison.
    const Shortcut ctrlAltT{17, kCommandKeyFlag | kOptionKeyFlag | 0x100}; // a device bit that presses lack
    struct Case {
        quint16 keyCode;
        quint32 flags;
        bool fires;
    } cases[] = {
        {17, kCommandKeyFlag | kOptionKeyFlag, true},
        {17, kCommandKeyFlag | kOptionKeyFlag | kShiftKeyFlag, true}, // more modifiers held
        {17, kCommandKeyFlag, false},
        {16, kCommandKeyFlag | kOptionKeyFlag, false},
        {17, 0, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ctrlAltT.matches(c.keyCode, c.flags), c.fires) << c.keyCode << ' ' << c.flags;
}

TEST(Shortcut, KeyEventsGiveTheirStoredShortcut)
{
    // Qt reports Tab with Shift held as Key_Backtab; it must still give key code 48, with the
    // shift flag kept.
    const QKeyEvent shiftTab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(Shortcut::fromKeyEvent(shiftTab), (Shortcut{48, kShiftKeyFlag | kCommandKeyFlag}));
    const QKeyEvent plainW(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier);
    EXPECT_FALSE(Shortcut::fromKeyEvent(plainW));
    // The keypad modifier has no part in the expected flags, so the result equals that of a plain
    // Ctrl+W.
    const QKeyEvent keypadCtrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(Shortcut::fromKeyEvent(keypadCtrlW), (Shortcut{13, kCommandKeyFlag}));
}
