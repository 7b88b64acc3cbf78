// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The synced-folder container: a folder the user names, shared by a file-sync service, stands in
// for the cloud account. No folder named, or the named folder missing, means no account signed in.
// The identity token tells folders apart (another folder, or one made anew, is another account),
// and a change of it is announced with identityDidChangeNotification. Items in the folder are
// always fully present: the sync service downloads them on its own.

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <optional>

namespace platform {

class CloudContainer : public QObject
{
    Q_OBJECT
public:
    /// Posted through the default notification centre (sender: the container) when the token changes.
    static inline const QString identityDidChangeNotification = QStringLiteral("NSUbiquityIdentityDidChangeNotification");
    /// The user-defaults key naming the folder (a string path; absent or empty: none).
    static inline const QString folderPathKey = QStringLiteral("PlatformSyncedFolderPath");

    explicit CloudContainer(QObject *parent = nullptr);
    ~CloudContainer() override;

    /// The process's container.
    [[nodiscard]] static CloudContainer &defaultContainer();

    /// The folder the user named (from the standard user defaults); empty when none.
    [[nodiscard]] QString folderPath() const;
    /// Names the folder (empty: none) in the standard user defaults and checks the identity.
    void setFolderPath(const QString &path);

    /// A token for the account now signed in; nothing when no existing folder is named.
    [[nodiscard]] std::optional<QByteArray> ubiquityIdentityToken() const;
    /// The container folder for `identifier` (the named folder itself for none); nothing without an account.
    [[nodiscard]] std::optional<QString> URLForUbiquityContainerIdentifier(const QString &identifier = {}) const;
    /// The same answer for the named folder `folder`, read before: for worker threads, which never
    /// touch the user defaults.
    [[nodiscard]] static std::optional<QString> URLForFolder(const QString &folder, const QString &identifier = {});
    /// The "Documents" folder of the container; nothing without an account.
    [[nodiscard]] std::optional<QString> documentsFolderPath() const;
    /// The same for the named folder `folder` (see URLForFolder).
    [[nodiscard]] static std::optional<QString> documentsFolderPathOf(const QString &folder);

    /// Always true: the sync service keeps items whole on disk.
    [[nodiscard]] static bool isUbiquitousItemDownloaded(const QString &path);
    /// Nothing to start; true.
    static bool startDownloadingUbiquitousItem(const QString &path);

    /// Looks at the folder again; announces a changed token.
    void checkIdentity();

Q_SIGNALS:
    void identityDidChange();

private:
    void watchFolder();

    std::optional<QByteArray> m_lastToken;
    QFileSystemWatcher m_watcher;
};

} // namespace platform
