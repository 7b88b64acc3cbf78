// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder-access window: lists the folders of all folder items and the further files and
// folders the user granted, and keeps each grant as bookmark data in the user defaults, with
// access started for the whole run.

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <QVariant>

#include <functional>
#include <optional>
#include <memory>

class QTableView;
class KTAliasSolverTableModel;

namespace Ui {
class KTAliasSolverWindowController;
}
namespace platform {
class UserDefaults;
}

class KTAliasSolverWindowController : public QWidget
{
    Q_OBJECT

public:
    /// The user-defaults key of the grants: a binary property list, an array of bookmark data.
    static inline const QString kBookmarksKey = QStringLiteral("KTAliasSolverWindowControllerBookmarks");

    /// The one controller, made on first use and kept for the run.
    [[nodiscard]] static KTAliasSolverWindowController *sharedController();
    /// Registers `controller` (not owned; nullptr unregisters) as the shared one.
    static void setSharedController(KTAliasSolverWindowController *controller);

    /// Loads the grants from `defaults` (the standard defaults when null) and starts access to each.
    explicit KTAliasSolverWindowController(platform::UserDefaults *defaults = nullptr, QWidget *parent = nullptr);
    ~KTAliasSolverWindowController() override;

    /// Brings the window to the front, above normal windows, and reloads the list.
    void openWindow();
    /// Asks the user for items to grant.
    void addFile();
    /// Asks the user for items to grant, suggesting `path` (may be empty).
    void addFileAt(const QString &path);
    /// Removes the selected grants and ends access to them.
    void removeFile();

    /// Grants the items at `paths` (files or folders): stores their bookmarks and starts access.
    /// Items that cannot be bookmarked are skipped. Returns how many were added.
    int addGrantsForPaths(const QStringList &paths);

    /// The granted item that covers `path` (the item itself or a folder holding it); empty when none.
    [[nodiscard]] QUrl bookmarkedURLForPath(const QString &path) const;
    /// True when `path` is `grant` or lies inside it, compared by canonical path components.
    [[nodiscard]] static bool pathIsCovered(const QString &path, const QString &grant);

    [[nodiscard]] QString accessibleFoldersDetailedDescription() const;

    /// The grants, as bookmark data, in the order granted.
    [[nodiscard]] QList<QByteArray> bookmarks() const;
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
    /// The folders of the shared document controller's folder items, in its order (empty for one
    /// whose folder does not resolve).
    [[nodiscard]] static QStringList documentControllerFolderItems();
    /// Reloads the table (the folder items are asked for again).
    void reloadData();

Q_SIGNALS:
    /// Sent before and after every removal changes the selection.
    void selectedIndexesChanged();

private:
    struct Grant {
        QByteArray data;
        /// The path whose access was started, empty when none is open.
        QString accessedPath;
    };

    void loadGrants();
    void storeGrants();
    void startAccess(Grant &grant);
    void updateRemoveButton();

    std::unique_ptr<Ui::KTAliasSolverWindowController> m_ui;
    KTAliasSolverTableModel *m_model = nullptr;
    platform::UserDefaults *m_defaults = nullptr;
    QList<Grant> m_grants;
    FolderItemsProvider m_folderItems;
    FileChooser m_chooser;
    /// Stored grants that could not be read; kept aside before they are first replaced.
    std::optional<QVariant> m_damagedStore;
};
