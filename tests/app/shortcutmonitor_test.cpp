// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shortcutmonitor.h"

#include "platform/data/userdefaults.h"
#include "platform/input/globalshortcuts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Stores shortcuts in the user defaults, builds a monitor over a recording key grabber, and feeds
// it key presses by three routes: a global press, a direct call for a local key, and Qt events
// sent to a widget. The actions given to the monitor only write their names into a list, so the
// tests compare what ran and in which order. Stored settings are read on update, which is why the
// tests store first and build the monitor afterwards.
constexpr quint32 kCmdAlt = kCommandKeyFlag | kOptionKeyFlag;

class ShortcutMonitorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_actions.bringToFront = [this] { m_ran << QStringLiteral("bringToFront"); };
        m_actions.expandAllWithoutActivating = [this] { m_ran << QStringLiteral("expandAll"); };
        m_actions.openFindPanel = [this] { m_ran << QStringLiteral("find"); };
        m_actions.addNewNote = [this] { m_ran << QStringLiteral("newNote"); };
        // Focus and handling are looked up in the members at call time, so a test can change them
        // between keys without building a new monitor.
        m_actions.noteWindowHasFocus = [this] { return m_noteFocused; };
        m_actions.sendToFocusedNote = [this](const char *action) {
            // The name is recorded before the answer is given, so an action that the note refuses
            // still appears in the list.
            m_ran << QString::fromLatin1(action);
            return m_noteHandles;
        };
    }
    // The number in the key counts from 1, whereas the monitor's own lists count from 0:
    // KTShortcut-4 is reported as 3.
    static void store(int index, const Shortcut &shortcut)
    {
        UserDefaults::standard().setObject(shortcut.toStored(), QStringLiteral("KTShortcut-%1").arg(index));
    }
    std::unique_ptr<ShortcutMonitor> make()
    {
        auto monitor = std::make_unique<ShortcutMonitor>(m_actions, GlobalShortcuts::createRecording());
        monitor->update();
        return monitor;
    }

    ShortcutActions m_actions;
    QStringList m_ran;
    bool m_noteFocused = false;
    bool m_noteHandles = true;
};

} // namespace

TEST_F(ShortcutMonitorTest, GrabsTheSetShortcutsAndSkipsOnesWithoutModifiers)
{
    store(1, {17, kCmdAlt});
    store(4, {45, kCmdAlt});
    // Written as a raw map with a key code but no modifier flags, the form that must be skipped.
    // It is entry 2 in the monitor's list.
    UserDefaults::standard().setObject(QVariantMap{{QStringLiteral("keyCode"), 3}, {QStringLiteral("modifierFlags"), 0}},
                                       QStringLiteral("KTShortcut-3"));
    const auto monitor = make();
    EXPECT_EQ(monitor->globalShortcuts().grabs(), (QList<Shortcut>{{17, kCmdAlt}, {45, kCmdAlt}}));
    EXPECT_FALSE(monitor->shortcuts()[2]);

    // A changed setting takes effect at the next update only.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("KTShortcut-1"));
    EXPECT_EQ(monitor->globalShortcuts().grabs().size(), 2);
    monitor->update();
    EXPECT_EQ(monitor->globalShortcuts().grabs(), (QList<Shortcut>{Shortcut{45, kCmdAlt}}));
}

TEST_F(ShortcutMonitorTest, GlobalPressRunsEveryMatchButFindKeepsNewNoteBack)
{
    struct Case {
        int first;
        int second;
        QStringList ran;
    } cases[] = {
        {1, 4, {QStringLiteral("bringToFront"), QStringLiteral("newNote")}},
        {3, 4, {QStringLiteral("find")}},
        {2, 3, {QStringLiteral("expandAll"), QStringLiteral("find")}},
    };
    for (const Case &c : cases) {
        // All four settings are cleared first, or a shortcut stored by an earlier case would fire
        // in this one too.
        for (int i = 1; i <= 4; ++i)
            UserDefaults::standard().removeObjectForKey(QStringLiteral("KTShortcut-%1").arg(i));
        store(c.first, {17, kCmdAlt});
        store(c.second, {17, kCmdAlt});
        m_ran.clear();
        const auto monitor = make();
        // One press matches both stored shortcuts. For 1 and 4 both actions run in number order,
        // while for 3 and 4 only find runs.
        monitor->globalShortcuts().press({17, kCmdAlt});
        EXPECT_EQ(m_ran, c.ran) << c.first << ' ' << c.second;
    }
}

TEST_F(ShortcutMonitorTest, HeldCombinationIsReported)
{
    store(4, {45, kCmdAlt});
    auto keys = GlobalShortcuts::createRecording();
    // Has to be set before the recorder is moved into the monitor and before update tries the
    // grab.
    keys->setHeldElsewhere({45, kCmdAlt});
    ShortcutMonitor monitor(m_actions, std::move(keys));
    monitor.update();
    EXPECT_EQ(monitor.heldElsewhere(), QList<int>{3});
}

TEST_F(ShortcutMonitorTest, LocalKeysRunTheFirstShortcutThenFixedKeysOnlyInAHandlingNote)
{
    store(1, {17, kCmdAlt});
    // The same keys as shortcut 1. A global press would run both actions, but a local key stops at
    // the first match.
    store(2, {17, kCmdAlt});
    const auto monitor = make();
    // The rows for key 13 differ in focus and handling: without focus nothing is sent, and with
    // focus the action is sent but the key is consumed only if the note handled it. Key 34 needs
    // Shift as well, so the last row runs nothing.
    struct Case {
        quint16 keyCode;
        quint32 flags;
        bool noteFocused;
        bool noteHandles;
        bool consumed;
        QString ran;
    } cases[] = {
        {17, kCmdAlt | kShiftKeyFlag, false, true, true, QStringLiteral("bringToFront")}, // first only, superset
        {17, 0, false, true, false, QString()},                                          // no modifier
        {13, kCommandKeyFlag, false, true, false, QString()},                 // Ctrl+W elsewhere keeps working
        {13, kCommandKeyFlag, true, false, false, QStringLiteral("collapse")}, // nothing handled it
        {13, kCommandKeyFlag, true, true, true, QStringLiteral("collapse")},
        {46, kCommandKeyFlag, true, true, true, QStringLiteral("collapse")},
        {34, kCommandKeyFlag | kShiftKeyFlag, true, true, true, QStringLiteral("insertCheckbox")},
        {15, kCmdAlt, true, true, true, QStringLiteral("rename")},
        {34, kCommandKeyFlag, true, true, false, QString()},
    };
    for (const Case &c : cases) {
        m_ran.clear();
        m_noteFocused = c.noteFocused;
        m_noteHandles = c.noteHandles;
        EXPECT_EQ(monitor->handleLocalKey(c.keyCode, c.flags), c.consumed) << c.keyCode << ' ' << c.flags;
        // Joining the names makes a second, unwanted action show up as a mismatch, and an empty
        // string means that nothing ran.
        EXPECT_EQ(m_ran.join(u','), c.ran) << c.keyCode << ' ' << c.flags;
    }
}

TEST_F(ShortcutMonitorTest, EventFilterHandlesOnePressOnceAndLeavesOthersToTheWidget)
{
    // Key code 45 with command and option is what Qt reports here as N with Control and Alt, so
    // the test also covers that translation.
    store(4, {45, kCmdAlt});
    const auto monitor = make();
    QLineEdit field;
    QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    // Both events carry the same timestamp, as the two halves of one key press, and the action may
    // run only once for the pair.
    override.setTimestamp(1);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier | Qt::AltModifier);
    press.setTimestamp(1);
    QCoreApplication::sendEvent(&field, &override);
    QCoreApplication::sendEvent(&field, &press);
    EXPECT_EQ(m_ran, QStringList{QStringLiteral("newNote")});

    // Ctrl+W in a text field outside a note reaches the field.
    QKeyEvent w(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    // A new timestamp makes this a separate press, so it cannot pass for a repeat of the one
    // already handled.
    w.setTimestamp(2);
    w.ignore();
    QCoreApplication::sendEvent(&field, &w);
    EXPECT_EQ(m_ran.size(), 1);
}
