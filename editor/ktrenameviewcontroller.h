// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rename popover's content: a name field, Rename and Cancel. Return presses Rename and Escape
// presses Cancel. An empty or blank name is refused (it would make the note a hidden file that no
// listing shows), and the unchanged name renames nothing.

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QPushButton;

/// A line edit whose Return and Escape keys press two buttons.
class MyTextField : public QLineEdit
{
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    QPointer<QPushButton> returnButton;
    QPointer<QPushButton> cancelButton;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

class KTRenameDelegate
{
public:
    virtual ~KTRenameDelegate() = default;
    virtual void renameTo(const QString &name) = 0;
    virtual void renameCancelled() {}
};

class KTRenameViewController : public QWidget
{
    Q_OBJECT
public:
    explicit KTRenameViewController(QWidget *parent = nullptr);

    void setDelegate(KTRenameDelegate *delegate) { m_delegate = delegate; }
    /// The name to edit (the note's file name without extension); shown in the field.
    void setFilename(const QString &filename);
    [[nodiscard]] QString filename() const { return m_filename; }
    [[nodiscard]] MyTextField *field() const { return m_field; }
    [[nodiscard]] QPushButton *renameButton() const { return m_rename; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }

    /// The popover has appeared: the field takes the keyboard, which goes back to the widget
    /// that had it (the note's text) when the popover goes.
    void popoverDidShow();
    void rename();
    void cancel();

    /// True when `name` may replace `current`: not empty or blank, and not the same name.
    [[nodiscard]] static bool isAcceptableName(const QString &name, const QString &current);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    KTRenameDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_returnFocusTo;
    QString m_filename;
    MyTextField *m_field;
    QPushButton *m_rename;
    QPushButton *m_cancel;
};
