// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The process's font panel and colour panel: one non-modal dialog each, driving one target at a time.
// The font wells and the editor's format commands share them.
//
// Named for what it holds: the family of the shared colour and font panels.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>

class QColorDialog;
class QFontDialog;

/// The one target of a panel and what its changes are sent to.
template<typename Value>
class PanelTarget
{
public:
    using Action = std::function<void(const Value &)>;

    /// Changes go to `action` while `target` lives and is the target.
    void set(QObject *target, Action action)
    {
        m_target = target;
        m_action = target ? std::move(action) : Action();
    }
    /// Forgets the target only when it is `target`, so one client never cuts off another.
    void clear(QObject *target)
    {
        if (m_target == target) {
            m_target = nullptr;
            m_action = {};
        }
    }
    [[nodiscard]] QObject *target() const { return m_target.data(); }
    void send(const Value &value) const
    {
        if (m_target && m_action)
            m_action(value);
    }

private:
    QPointer<QObject> m_target;
    Action m_action;
};

class ColorPanel : public QObject
{
    Q_OBJECT
public:
    using Action = PanelTarget<QColor>::Action;

    [[nodiscard]] static ColorPanel &shared();

    [[nodiscard]] QColorDialog &dialog();
    void setTarget(QObject *target, Action action) { m_target.set(target, std::move(action)); }
    [[nodiscard]] QObject *target() const { return m_target.target(); }
    void clearTarget(QObject *target) { m_target.clear(target); }
    [[nodiscard]] bool isVisible() const;
    void orderFront();
    void orderOut();

private:
    ColorPanel() = default;
    QPointer<QColorDialog> m_dialog;
    PanelTarget<QColor> m_target;
};

class FontPanel : public QObject
{
    Q_OBJECT
public:
    using Action = PanelTarget<QFont>::Action;

    [[nodiscard]] static FontPanel &shared();

    [[nodiscard]] QFontDialog &dialog();
    void setTarget(QObject *target, Action action) { m_target.set(target, std::move(action)); }
    [[nodiscard]] QObject *target() const { return m_target.target(); }
    void clearTarget(QObject *target) { m_target.clear(target); }
    /// Shows `font` as the selected one (not a mixed selection).
    void setSelectedFont(const QFont &font);
    [[nodiscard]] bool isVisible() const;
    void orderFront();
    void orderOut();

Q_SIGNALS:
    /// The panel is closing (by the user or orderOut()).
    void willClose();

private:
    FontPanel() = default;
    QPointer<QFontDialog> m_dialog;
    PanelTarget<QFont> m_target;
    bool m_settingFont = false;
};
