// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The process's font panel and colour panel: one non-modal dialog each, driving one target at a time.
// The font wells and the editor's format commands share them.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>

#include <functional>

class QColorDialog;
class QFontDialog;

class ColorPanel : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(const QColor &)>;

    [[nodiscard]] static ColorPanel &shared();

    [[nodiscard]] QColorDialog &dialog();
    /// Colour changes go to `action` while `target` lives and is the target.
    void setTarget(QObject *target, Action action);
    [[nodiscard]] QObject *target() const { return m_target.data(); }
    /// Forgets the target only when it is `target`, so one client never cuts off another.
    void clearTarget(QObject *target);
    [[nodiscard]] bool isVisible() const;
    void orderFront();
    void orderOut();

private:
    ColorPanel() = default;
    QPointer<QColorDialog> m_dialog;
    QPointer<QObject> m_target;
    Action m_action;
};

class FontPanel : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<void(const QFont &)>;

    [[nodiscard]] static FontPanel &shared();

    [[nodiscard]] QFontDialog &dialog();
    void setTarget(QObject *target, Action action);
    [[nodiscard]] QObject *target() const { return m_target.data(); }
    void clearTarget(QObject *target);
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
    QPointer<QObject> m_target;
    Action m_action;
    bool m_settingFont = false;
};
