// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A file dialog that lets the user choose several files and folders at once; Qt's own modes take
// either files or one folder.

#include <QFileDialog>
#include <QStringList>

#include <functional>

class FilesAndFoldersDialog : public QFileDialog
{
    Q_OBJECT

public:
    FilesAndFoldersDialog(QWidget *parent, const QString &startFolder);

    /// Everything selected when the dialog was accepted.
    [[nodiscard]] QStringList chosenPaths() const { return m_chosen; }

    /// Opens the dialog window-modal on `parent`; `done` receives the chosen paths (none after Cancel).
    static void choose(QWidget *parent, const QString &startFolder, const QString &message, const QString &prompt,
                       std::function<void(const QStringList &)> done);

public Q_SLOTS:
    void accept() override;

private:
    QStringList m_chosen;
};
