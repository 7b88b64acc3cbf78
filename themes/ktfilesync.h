// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps the custom themes folder in step with the folder "Mobile Themes" of the synced folder, which
// the user's other machines share.
//
// A sync compares the two folders item by item (direct children that are not hidden, a theme bundle
// being one item), by name and modification date to the second (a bundle's date is the newest of
// anything in it), in two passes: newer local items replace their remote twins, then newer or new
// remote items come in. The synced folder is the master list of which themes exist, with two
// guards: a local item is removed only when its name was seen in the synced folder before and is
// gone from it now (so themes imported while no synced folder was named are uploaded, never deleted), and nothing is removed when the synced folder
// cannot be listed. A remote twin that is not downloaded yet is still a twin: its download starts
// and the local item stays. Every copy keeps dates, is written beside its target and swapped in.
//
// The synced folder is watched; each settled change runs a sync, as does a change of the synced
// folder itself. When the synced folder is first found, the note colour sets held in the synced
// key-value store are copied into the user defaults.

#include <QDateTime>
#include <QFutureWatcher>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class CloudContainer;
class FolderWatcher;
class UbiquitousKeyValueStore;
} // namespace platform

struct KTFileSyncOptions {
    /// The synced folder; null: the process's.
    platform::CloudContainer *container = nullptr;
    /// The synced key-value store; null: the process's.
    platform::UbiquitousKeyValueStore *store = nullptr;
    /// Seconds from a change in the synced folder to the sync.
    double latency = 2.0;
    /// Whether a remote item's contents are on this machine; empty: the synced folder's answer.
    std::function<bool(const QString &path)> isDownloaded;
    /// Starts bringing a remote item to this machine; empty: the synced folder's.
    std::function<void(const QString &path)> startDownloading;
};

class KTFileSync : public QObject
{
    Q_OBJECT
public:
    /// The name of the folder in the synced folder.
    static inline const QString remoteFolderName = QStringLiteral("Mobile Themes");
    /// Where the names seen in the synced folder are kept, inside the local folder.
    static inline const QString manifestName = QStringLiteral(".synced-themes.plist");

    /// Syncs `localFolder`; looks for the synced folder at once and starts watching when it ends.
    explicit KTFileSync(const QString &localFolder, KTFileSyncOptions options = {}, QObject *parent = nullptr);
    ~KTFileSync() override;

    [[nodiscard]] QString localFolder() const { return m_localFolder; }
    /// The "Mobile Themes" folder; empty while there is no synced folder.
    [[nodiscard]] QString remoteFolder() const { return m_remoteFolder; }
    /// True once the first look for the synced folder has ended.
    [[nodiscard]] bool isStarted() const { return m_started; }

    /// One two-pass sync, at once, on the calling thread.
    void sync();
    /// A sync when the synced folder changed since the last one.
    void updateIfNecessary();
    /// Looks for the synced folder again, then syncs.
    void iCloudAccountDidChange();
    /// Looks for the synced folder away from the main thread; `completion` runs on it afterwards.
    void updateDocumentStorageContainerURLWithCompletionHandler(const std::function<void()> &completion);

    /// Copies a local item into the synced folder, away from the calling thread.
    void addFileToRemote(const QString &localItem);
    /// Renames the remote twin of a local item that was renamed from `from` to `to`.
    void renameFile(const QString &from, const QString &to);
    /// Removes the remote twin of a local item that was deleted.
    void localFileDeleted(const QString &localItem);

Q_SIGNALS:
    /// The end of a sync that ran, with the items it changed or removed.
    void syncDidEnd(const QStringList &changedItems);
    void remoteFolderChanged();
    /// An upload started by addFileToRemote() has ended.
    void uploadDidEnd(const QString &remoteItem, bool ok);

private:
    struct Item {
        QString path;
        QDateTime date;
    };
    [[nodiscard]] std::optional<QList<Item>> itemsIn(const QString &folder) const;
    [[nodiscard]] bool isDownloaded(const QString &path) const;
    void startDownloading(const QString &path) const;
    [[nodiscard]] QSet<QString> seenRemoteNames() const;
    void rememberRemoteNames(const QSet<QString> &names) const;
    void startUp();
    void watchRemote();
    void storeRemoteFolderDate() const;

    QString m_localFolder;
    QString m_remoteFolder;
    KTFileSyncOptions m_options;
    bool m_started = false;
    bool m_startedUp = false;
    std::unique_ptr<platform::FolderWatcher> m_watcher;
};
