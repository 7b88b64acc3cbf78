// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/filesandfoldersdialog.h"

#include <QAbstractItemView>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

// Extends Qt's file dialog so that one answer can mix files and folders, by reading the selection
// straight from the dialog's item views on acceptance. choose() is the way in: it shows the dialog
// without waiting and reports to a callback when the dialog finishes.
FilesAndFoldersDialog::FilesAndFoldersDialog(QWidget *parent, const QString &startFolder)
    : QFileDialog(parent, QString(), startFolder)
{
    // The selection of folders as well as files needs the dialog's own views.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFiles);
    setAcceptMode(QFileDialog::AcceptOpen);
}

void FilesAndFoldersDialog::accept()
{
    QStringList chosen;
    const auto *fileModel = findChild<QFileSystemModel *>();
    // The dialog holds further views besides the visible file list. Hidden ones, and those over an
    // unrelated model such as the sidebar's places, are passed over.
    for (const QAbstractItemView *view : findChildren<QAbstractItemView *>()) {
        if (!fileModel || !view->isVisible() || !view->selectionModel())
            continue;
        const auto *proxy = qobject_cast<const QSortFilterProxyModel *>(view->model());
        if (view->model() != fileModel && !proxy)
            continue;
        for (QModelIndex index : view->selectionModel()->selectedRows()) {
            // filePath() understands only the file model's own indexes, so a row seen through a
            // proxy is mapped back first.
            if (proxy)
                index = proxy->mapToSource(index);
            const QString path = fileModel->filePath(index);
            if (!path.isEmpty() && !chosen.contains(path))
                chosen.append(path);
        }
    }
    if (chosen.isEmpty()) {
        // Typed names and plain file selections go the usual way.
        QFileDialog::accept();
        m_chosen = selectedFiles();
        return;
    }
    // Stored before QDialog::accept(), whose finished() signal makes the callback read it.
    // QFileDialog::accept() is bypassed because in ExistingFiles mode it would enter a selected
    // folder instead of returning it.
    m_chosen = chosen;
    QDialog::accept();
}

void FilesAndFoldersDialog::choose(QWidget *parent, const QString &startFolder, const QString &message,
                                   const QString &prompt, std::function<void(const QStringList &)> done)
{
    auto *dialog = new FilesAndFoldersDialog(parent, startFolder);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    if (!message.isEmpty())
        dialog->setWindowTitle(message);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? dialog->chosenPaths() : QStringList());
    });
    // open() returns at once, which is why the dialog lives on the heap and deletes itself on
    // closing.
    dialog->open();
}
