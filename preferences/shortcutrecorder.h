// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A field that records one keyboard shortcut: focus it and press the combination. Backspace or
// Delete clears it, Escape leaves it as it was. Its value is the stored dictionary of the shortcut
// codec, null when it holds none. While it has the focus the program's own key grabs are suspended,
// so that a combination the program already holds is recorded rather than run.

#include "preferences/preferencepane.h"

#include <QLineEdit>
#include <QVariant>

class ShortcutRecorder : public QLineEdit
{
    Q_OBJECT
public:
    explicit ShortcutRecorder(QWidget *parent = nullptr);
    ~ShortcutRecorder() override;

    /// The codec and grabs (kept by reference; they must outlive this field).
    void setServices(const ShortcutServices *services);

    /// The stored dictionary, or null.
    [[nodiscard]] QVariant value() const { return m_value; }
    /// Shows `value` without reporting it; anything that is not a shortcut shows empty.
    void setValue(const QVariant &value);
    /// Whether another program holds the shortcut shown, so that it cannot work.
    [[nodiscard]] bool isTaken() const { return m_taken; }

    /// Whether `value` is a stored shortcut: a dictionary with a numeric "keyCode" and
    /// "modifierFlags" holding a modifier (a shortcut without one would take every key press).
    [[nodiscard]] static bool isShortcut(const QVariant &value);

Q_SIGNALS:
    /// The user recorded or cleared a shortcut.
    void shortcutChanged(ShortcutRecorder *recorder);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void record(const QVariant &value);
    void showValue();
    void suspend(bool on);

    const ShortcutServices *m_services = nullptr;
    QVariant m_value;
    bool m_taken = false;
    bool m_suspended = false;
};
