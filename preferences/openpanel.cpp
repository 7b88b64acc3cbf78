// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/openpanel.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace {

// Files the request does not accept stay visible but cannot be chosen.
class EnabledFilesProxy : public QSortFilterProxyModel
{
public:
    EnabledFilesProxy(std::function<bool(const QUrl &)> shouldEnable, QObject *parent)
        : QSortFilterProxyModel(parent), m_shouldEnable(std::move(shouldEnable))
    {
    }

    // Starts from the base proxy's flags and takes away two of them for a refused file. Folders
    // keep theirs, so the user can still walk through them.
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
        // QFileDialog puts its own file system model under the proxy; with any other source, or
        // without a predicate, the flags pass through unchanged.
        const auto *model = qobject_cast<const QFileSystemModel *>(sourceModel());
        if (!model || !m_shouldEnable)
            return f;
        // The index belongs to the proxy, and the file system model understands only its own.
        const QModelIndex source = mapToSource(index);
        if (!model->isDir(source) && !m_shouldEnable(QUrl::fromLocalFile(model->filePath(source))))
            f &= ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        return f;
    }

private:
    std::function<bool(const QUrl &)> m_shouldEnable;
};

} // namespace

namespace OpenPanel {

void run(const OpenPanelRequest &request, std::function<void(std::optional<QString>)> done)
{
    auto *dialog = new QFileDialog(request.parent, request.message, request.directory);
    // Nobody else owns the dialog; the proxy and the connection below go with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The native dialogs ignore the proxy model that disables files.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly); // no folder creation
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->setProxyModel(new EnabledFilesProxy(request.shouldEnableURL, dialog));
    dialog->setWindowModality(request.parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Runs for accept and cancel alike. The result is checked first, because the selection alone
    // does not tell the two apart. Deletion on close is deferred, so the dialog can still be asked
    // here.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty())
            done(files.first());
        else
            done(std::nullopt);
    });
    dialog->open();
}

} // namespace OpenPanel
