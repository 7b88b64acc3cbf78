// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/shortcutmonitor.h"

#include "platform/input/globalshortcuts.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// Matches key presses against four user shortcuts and a table of fixed note keys, and runs the
// action bound to the match. update() reads the settings and grabs the keys; a grabbed press then
// arrives in globalPress(), while a press in our own windows comes through eventFilter() to
// handleLocalKey(). Both paths use the shortcuts stored by the last update() and end in
// runShortcut(), so nothing fires before update() has run, except the fixed keys. The index values
// are also positions in m_shortcuts, and their order decides which shortcut is tried first.
enum ShortcutIndex { BringToFront = 0, ExpandAll = 1, FindNotes = 2, NewNote = 3 };

struct FixedKey {
    quint32 flags;
    quint16 keyCode;
    const char *action;
};

// Key codes of the US layout: I, M, W, R.
constexpr FixedKey kFixedKeys[] = {
    {platform::kCommandKeyFlag | platform::kShiftKeyFlag, 34, "insertCheckbox"},
    {platform::kCommandKeyFlag, 46, "collapse"},
    {platform::kCommandKeyFlag, 13, "collapse"},
    {platform::kCommandKeyFlag | platform::kOptionKeyFlag, 15, "rename"},
};

} // namespace

ShortcutMonitor::ShortcutMonitor(ShortcutActions actions, std::unique_ptr<platform::GlobalShortcuts> keys,
                                 QObject *parent)
    : QObject(parent)
    , m_actions(std::move(actions))
    , m_keys(keys ? std::move(keys) : platform::GlobalShortcuts::create())
{
    connect(m_keys.get(), &platform::GlobalShortcuts::activated, this, &ShortcutMonitor::globalPress);
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

ShortcutMonitor::~ShortcutMonitor()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
    m_keys->ungrabAll();
}

void ShortcutMonitor::update()
{
    // The old grabs go first, so a shortcut that was changed or cleared does not stay grabbed.
    m_keys->ungrabAll();
    m_heldElsewhere.clear();
    const Settings &settings = Settings::shared();
    for (int i = 0; i < 4; ++i) {
        // Settings count from 1 and indices from 0: i = 2 reads "KTShortcut-3", Find Notes.
        m_shortcuts[i] = platform::Shortcut::fromStored(settings.storedShortcut(i + 1));
        // A shortcut whose grab fails stays in m_shortcuts, so it still works locally in our own
        // windows.
        if (m_shortcuts[i] && !m_keys->grab(*m_shortcuts[i]))
            m_heldElsewhere.append(i);
    }
}

void ShortcutMonitor::runShortcut(int index) const
{
    const std::function<void()> *action = nullptr;
    switch (index) {
    case BringToFront: action = &m_actions.bringToFront; break;
    case ExpandAll: action = &m_actions.expandAllWithoutActivating; break;
    case FindNotes: action = &m_actions.openFindPanel; break;
    case NewNote: action = &m_actions.addNewNote; break;
    default: break;
    }
    if (action && *action)
        (*action)();
}

void ShortcutMonitor::globalPress(const platform::Shortcut &pressed) const
{
    // Every shortcut on the pressed keys runs, except that Find Notes keeps New Note from running.
    bool findRan = false;
    for (int i = 0; i < 4; ++i) {
        if (!m_shortcuts[i] || !m_shortcuts[i]->matches(pressed.keyCode, pressed.modifierFlags))
            continue;
        // This relies on index 2 being visited before 3: with the same keys on 0, 2 and 3, the
        // first two run and New Note is skipped.
        if (i == NewNote && findRan)
            continue;
        runShortcut(i);
        findRan = findRan || i == FindNotes;
    }
}

bool ShortcutMonitor::handleLocalKey(quint16 keyCode, quint32 flags)
{
    // A key without modifiers leaves here, so plain typing triggers nothing.
    if ((flags & platform::kShortcutModifierMask) == 0)
        return false;
    for (int i = 0; i < 4; ++i) {
        // The first match ends the search, unlike in globalPress(): of two shortcuts on the same
        // keys only the lower index runs.
        if (m_shortcuts[i] && m_shortcuts[i]->matches(keyCode, flags)) {
            runShortcut(i);
            return true;
        }
    }
    if (!m_actions.noteWindowHasFocus || !m_actions.noteWindowHasFocus() || !m_actions.sendToFocusedNote)
        return false;
    for (const FixedKey &fixed : kFixedKeys) {
        const platform::Shortcut key{fixed.keyCode, fixed.flags};
        if (key.matches(keyCode, flags))
            return m_actions.sendToFocusedNote(fixed.action);
    }
    return false;
}

bool ShortcutMonitor::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const Seen seen{key->key(), int(key->modifiers()), key->timestamp()};
    // One press reaches the filter several times: as the override (when shortcuts are tried), then
    // on its way from the window to the focused widget. It is handled once; the rest follow suit.
    if (m_lastSeen && *m_lastSeen == seen && (type == QEvent::KeyPress || m_lastType == QEvent::ShortcutOverride)) {
        // The first answer is repeated without running the action again. If the override of Ctrl+W
        // ran "collapse", the KeyPress with the same key, modifiers and timestamp is just consumed
        // here.
        if (m_lastConsumed)
            key->accept();
        return m_lastConsumed;
    }
    const std::optional<platform::Shortcut> pressed = platform::Shortcut::fromKeyEvent(*key);
    // An event that forms no shortcut is not consumed, but it is remembered like the rest.
    const bool consumed = pressed && handleLocalKey(pressed->keyCode, pressed->modifierFlags);
    m_lastSeen = seen;
    m_lastType = type;
    m_lastConsumed = consumed;
    if (consumed)
        key->accept(); // an accepted override keeps the menus' own shortcuts from the key
    return consumed;
}
