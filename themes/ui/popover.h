// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A small window anchored beside a control. Transient: it closes on a click outside. Otherwise it
// stays open until the application closes it. Its content can be swapped while it is open.

#include <QFrame>
#include <QPointer>

class QStackedLayout;

class Popover : public QFrame
{
    Q_OBJECT
public:
    enum class Behavior { Transient, ApplicationDefined };

    explicit Popover(QWidget *parent = nullptr);

    [[nodiscard]] Behavior behavior() const { return m_behavior; }
    /// Takes effect at once, also while shown.
    void setBehavior(Behavior behavior);
    /// Shows `content` (taken over by the popover) at `size`.
    void setContent(QWidget *content, const QSize &size);
    [[nodiscard]] QWidget *content() const { return m_content; }
    /// Opens beside the right-hand edge of `rect` (global coordinates), vertically centred on it.
    void showRelativeTo(const QRect &rect);
    [[nodiscard]] bool isShown() const { return isVisible(); }

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void applyFlags();

    Behavior m_behavior = Behavior::Transient;
    QStackedLayout *m_stack = nullptr;
    QPointer<QWidget> m_content;
    bool m_changingFlags = false;
};
