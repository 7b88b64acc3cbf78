// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The four user shortcuts (Bring to Front, Expand All, Find Notes, New Note) and the fixed keys of
// note windows.
//
// Global: each set shortcut is grabbed on the X server (exactly its combination), so it works
// whichever program has the focus. Local: an application event filter for our own windows. It
// runs the user shortcuts first (a match is consumed), then the fixed keys, which it consumes only
// when a note window has the focus and the action ran: Ctrl+W and the others keep their usual
// meaning in the preferences, the welcome window, dialogs and text fields elsewhere.
//
// The settings are read once per update(): a changed shortcut takes effect at the next update().

#include "platform/input/shortcut.h"

#include <QList>
#include <QObject>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class GlobalShortcuts;
}

struct ShortcutActions {
    std::function<void()> bringToFront;
    /// Expand All from a shortcut: brings the notes to the front without activating us.
    std::function<void()> expandAllWithoutActivating;
    std::function<void()> openFindPanel;
    std::function<void()> addNewNote;
    /// Whether a note window has the keyboard focus now.
    std::function<bool()> noteWindowHasFocus;
    /// Sends a fixed key's action ("insertCheckbox", "collapse", "rename") to the focused note;
    /// true when something ran it.
    std::function<bool(const char *action)> sendToFocusedNote;
};

class ShortcutMonitor : public QObject
{
    Q_OBJECT
public:
    /// Installs the local filter on the application; `keys` is the global backend (null: the
    /// platform's own).
    explicit ShortcutMonitor(ShortcutActions actions, std::unique_ptr<platform::GlobalShortcuts> keys = {},
                             QObject *parent = nullptr);
    ~ShortcutMonitor() override;

    /// Reads the four settings afresh and grabs the shortcuts that are set (releasing the old grabs).
    void update();
    /// The shortcuts read by the last update(), by index 0 to 3 ("KTShortcut-1" to "-4").
    [[nodiscard]] const std::array<std::optional<platform::Shortcut>, 4> &shortcuts() const { return m_shortcuts; }
    /// The shortcuts another program holds, from the last update().
    [[nodiscard]] QList<int> heldElsewhere() const { return m_heldElsewhere; }
    [[nodiscard]] platform::GlobalShortcuts &globalShortcuts() const { return *m_keys; }

    /// The local handling of a key press; true when it was consumed.
    bool handleLocalKey(quint16 keyCode, quint32 flags);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void runShortcut(int index) const;
    void globalPress(const platform::Shortcut &pressed) const;

    ShortcutActions m_actions;
    std::unique_ptr<platform::GlobalShortcuts> m_keys;
    std::array<std::optional<platform::Shortcut>, 4> m_shortcuts;
    QList<int> m_heldElsewhere;

    struct Seen {
        int key;
        int modifiers;
        quint64 timestamp;
        friend bool operator==(const Seen &, const Seen &) = default;
    };
    std::optional<Seen> m_lastSeen;
    int m_lastType = 0;
    bool m_lastConsumed = false;
};
