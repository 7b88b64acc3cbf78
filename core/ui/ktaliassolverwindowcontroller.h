// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder-access window: lists the folders of all folder items and the further files and
// folders the user granted (the grants of a KTAliasSolver), and adds and removes grants.

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QTableView;
class KTAliasSolver;
class KTAliasSolverTableModel;

namespace Ui {
class KTAliasSolverWindowController;
}

class KTAliasSolverWindowController : public QWidget
{
    Q_OBJECT

public:
    /// The window of `grants` (not owned; it must outlive the window).
    explicit KTAliasSolverWindowController(KTAliasSolver &grants, QWidget *parent = nullptr);
    ~KTAliasSolverWindowController() override;

    [[nodiscard]] KTAliasSolver &grants() const { return m_grants; }

    /// Brings the window to the front, above normal windows, and reloads the list.
    void openWindow();
    /// Asks the user for items to grant.
    void addFile();
    /// Asks the user for items to grant, suggesting `path` (may be empty).
    void addFileAt(const QString &path);
    /// Removes the selected grants and ends access to them.
    void removeFile();

    [[nodiscard]] QString accessibleFoldersDetailedDescription() const;

    /// The grant positions selected in the table.
    [[nodiscard]] QList<int> selectedIndexes() const;

    // Seams: the folders of the folder-item documents (those of the shared document controller
    // unless replaced), and the chooser of files and folders (a window-modal dialog unless replaced).
    using FolderItemsProvider = std::function<QStringList()>;
    using FileChooser = std::function<void(QWidget *parent, const QString &startFolder, const QString &message,
                                           std::function<void(const QStringList &chosen)> done)>;
    void setFolderItemsProvider(FolderItemsProvider provider);
    void setFileChooser(FileChooser chooser);

    [[nodiscard]] QTableView *tableView() const;
    /// Reloads the table (the folder items are asked for again).
    void reloadData();

Q_SIGNALS:
    /// Sent before and after every removal changes the selection.
    void selectedIndexesChanged();

private:
    void updateRemoveButton();

    std::unique_ptr<Ui::KTAliasSolverWindowController> m_ui;
    KTAliasSolverTableModel *m_model = nullptr;
    KTAliasSolver &m_grants;
    FolderItemsProvider m_folderItems;
    FileChooser m_chooser;
};
