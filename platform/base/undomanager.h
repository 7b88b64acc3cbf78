// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Undo in the invocation style: an edit registers the call that reverses it, and that call, run by
// undo, registers its own reverse, which redo runs. Registrations between beginUndoGrouping() and
// endUndoGrouping() (or inside an UndoGroup scope) form one step; one made outside any group is a
// step of its own. Main thread only.

#include <QString>

#include <functional>
#include <vector>

namespace platform {

class UndoManager
{
public:
    /// Registers `action` as the reverse of what is being done: on the undo stack normally and while
    /// redoing, on the redo stack while undoing. A fresh registration (not undo or redo) clears redo.
    void registerUndo(std::function<void()> action);
    /// Names the step being built, or else the next one; kept with it for undo and redo.
    void setActionName(const QString &name);

    void beginUndoGrouping();
    void endUndoGrouping();

    [[nodiscard]] bool canUndo() const { return !m_undo.empty(); }
    [[nodiscard]] bool canRedo() const { return !m_redo.empty(); }
    [[nodiscard]] QString undoActionName() const { return m_undo.empty() ? QString() : m_undo.back().name; }
    [[nodiscard]] QString redoActionName() const { return m_redo.empty() ? QString() : m_redo.back().name; }
    [[nodiscard]] bool isUndoing() const { return m_mode == Mode::Undoing; }
    [[nodiscard]] bool isRedoing() const { return m_mode == Mode::Redoing; }

    /// Runs the last step's actions, last registered first; what they register becomes the redo step.
    void undo();
    void redo();
    void removeAllActions();

private:
    struct Step {
        QString name;
        std::vector<std::function<void()>> actions;
    };
    enum class Mode { Normal, Undoing, Redoing };

    void run(std::vector<Step> &from, Mode mode);

    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    Mode m_mode = Mode::Normal;
    int m_depth = 0;
    /// The open step (while grouping) or the one being collected by undo or redo.
    Step m_open;
    bool m_hasOpen = false;
    QString m_pendingName;
};

/// One undo step for the scope's registrations.
class UndoGroup
{
public:
    explicit UndoGroup(UndoManager &manager) : m_manager(manager) { m_manager.beginUndoGrouping(); }
    ~UndoGroup() { m_manager.endUndoGrouping(); }
    UndoGroup(const UndoGroup &) = delete;
    UndoGroup &operator=(const UndoGroup &) = delete;

private:
    UndoManager &m_manager;
};

} // namespace platform
