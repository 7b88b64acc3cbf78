// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/undomanager.h"

namespace platform {

// Keeps undo and redo as two stacks of steps, each a name with the calls that reverse an edit. A
// registration outside a group is pushed at once; within one it collects in m_open, which is
// pushed when the outermost group closes. run() takes a step off one stack, lets its actions
// register into a fresh m_open, and pushes the result on the other stack.
void UndoManager::registerUndo(std::function<void()> action)
{
    if (!action)
        return;
    if (m_mode == Mode::Normal && m_depth == 0) {
        // A step of its own.
        m_redo.clear();
        m_undo.push_back({m_pendingName, {std::move(action)}});
        m_pendingName.clear();
        return;
    }
    // Redo is cleared at the group's first registration, not at its opening, so a group that
    // registers nothing leaves redo alone.
    if (m_mode == Mode::Normal && !m_hasOpen)
        m_redo.clear();
    if (!m_hasOpen) {
        m_open = {m_pendingName, {}};
        m_pendingName.clear();
        m_hasOpen = true;
    }
    m_open.actions.push_back(std::move(action));
}

void UndoManager::setActionName(const QString &name)
{
    if (m_hasOpen)
        m_open.name = name;
    else
        m_pendingName = name;
}

void UndoManager::beginUndoGrouping()
{
    ++m_depth;
}

void UndoManager::endUndoGrouping()
{
    if (m_depth == 0)
        return;
    if (--m_depth > 0 || m_mode != Mode::Normal)
        return;
    if (m_hasOpen) {
        m_undo.push_back(std::move(m_open));
        m_open = {};
        m_hasOpen = false;
    }
}

void UndoManager::run(std::vector<Step> &from, Mode mode)
{
    if (from.empty() || m_mode != Mode::Normal || m_depth > 0)
        return;
    // Moved out first: the running actions stay alive even if one calls removeAllActions().
    Step step = std::move(from.back());
    from.pop_back();
    m_mode = mode;
    m_open = {step.name, {}};
    m_hasOpen = true;
    m_pendingName.clear();
    // Every registration of the reversing calls lands in m_open.
    ++m_depth;
    // Edits registered as A, B, C are reversed as C, B, A.
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it)
        (*it)();
    --m_depth;
    Step reverse = std::move(m_open);
    m_open = {};
    m_hasOpen = false;
    // An action may rename the step; the reverse keeps the step's name when none was set.
    if (reverse.name.isEmpty())
        reverse.name = step.name;
    m_mode = Mode::Normal;
    m_pendingName.clear();
    if (!reverse.actions.empty())
        (mode == Mode::Undoing ? m_redo : m_undo).push_back(std::move(reverse));
}

void UndoManager::undo()
{
    run(m_undo, Mode::Undoing);
}

void UndoManager::redo()
{
    run(m_redo, Mode::Redoing);
}

void UndoManager::removeAllActions()
{
    m_undo.clear();
    m_redo.clear();
    m_open = {};
    m_hasOpen = false;
    m_pendingName.clear();
}

} // namespace platform
