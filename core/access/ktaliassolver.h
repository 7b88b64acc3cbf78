// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folder grants: the further files and folders the user allowed folder items to reach, kept
// as bookmark data in the user defaults, with access started for the whole run. Its window is
// KTAliasSolverWindowController (core/ui).

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

namespace platform {
class UserDefaults;
}

class KTAliasSolver : public QObject
{
    Q_OBJECT

public:
    /// The registered store; asking before one is registered is a programming error that ends
    /// the program.
    [[nodiscard]] static KTAliasSolver &shared();
    /// Registers `solver` (not owned; nullptr unregisters) as the shared one.
    static void setShared(KTAliasSolver *solver);

    /// Loads the grants from `defaults` (the standard defaults when null) and starts access to each.
    explicit KTAliasSolver(platform::UserDefaults *defaults = nullptr, QObject *parent = nullptr);
    ~KTAliasSolver() override;

    /// Grants the items at `paths` (files or folders): stores their bookmarks and starts access.
    /// Items that cannot be bookmarked are skipped. Returns how many were added.
    int addGrantsForPaths(const QStringList &paths);
    /// Removes the grants at `positions` and ends access to them.
    void removeGrants(QList<int> positions);

    /// The granted item that covers `path` (the item itself or a folder holding it); empty when none.
    [[nodiscard]] QUrl bookmarkedURLForPath(const QString &path) const;
    /// True when `path` is `grant` or lies inside it, compared by canonical path components.
    [[nodiscard]] static bool pathIsCovered(const QString &path, const QString &grant);

    /// The grants, as bookmark data, in the order granted.
    [[nodiscard]] QList<QByteArray> bookmarks() const;

    /// The folders of the shared document controller's folder items, in its order (empty for one
    /// whose folder does not resolve).
    [[nodiscard]] static QStringList documentControllerFolderItems();

Q_SIGNALS:
    void grantsChanged();

private:
    struct Grant {
        QByteArray data;
        /// The path whose access was started, empty when none is open.
        QString accessedPath;
    };

    void loadGrants();
    void storeGrants();
    void startAccess(Grant &grant);

    platform::UserDefaults *m_defaults = nullptr;
    QList<Grant> m_grants;
    /// Stored grants that could not be read; kept aside before they are first replaced.
    std::optional<QVariant> m_damagedStore;
};
