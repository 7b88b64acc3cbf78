// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The synced key-value store: small values (colour sets, the default theme) that follow the user to
// the other machines sharing the synced folder.
//
// The store is a property list in the synced folder, "<bundle identifier>.keyvalues.plist", with a
// copy in the local configuration folder so that values written while no synced folder is named are
// kept and pushed once there is one. Every value carries the time it was set (a removal too), and
// stores are merged key by key, the newest value winning, so two machines that write at once both
// keep their keys. A conflict copy that the sync service made of the store ("… (conflicted copy …)",
// "….sync-conflict-…") is read, merged and removed once the merged store is written. A store that
// cannot be read is moved aside to "<name>.damaged-<time>" with a warning; its values are not lost.
// The synced folder is watched: after outside changes settle (the latency), the store is read again
// and the keys whose values changed are announced. Every write is atomic.
//
// Other files of the synced folder are never opened, moved or deleted.

#include "platform/base/clock.h"

#include <QFileSystemWatcher>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace platform {

class CloudContainer;

class UbiquitousKeyValueStore : public QObject
{
    Q_OBJECT
public:
    /// Posted through the default centre (sender: the store) when values changed from outside;
    /// userInfo holds the changed keys under changedKeysKey.
    static inline const QString didChangeExternallyNotification =
        QStringLiteral("NSUbiquitousKeyValueStoreDidChangeExternallyNotification");
    static inline const QString changedKeysKey = QStringLiteral("NSUbiquitousKeyValueStoreChangedKeysKey");
    /// Seconds from an outside change of the synced folder to the reading of the store.
    static constexpr double kDefaultLatency = 1.0;

    /// A store in `container`'s folder with its local copy at `localPath`.
    UbiquitousKeyValueStore(CloudContainer &container, const QString &localPath, QObject *parent = nullptr);
    ~UbiquitousKeyValueStore() override;

    /// The process's store, the one registered with setDefaultStore(); asking before one is
    /// registered is a programming error that ends the program.
    [[nodiscard]] static UbiquitousKeyValueStore &defaultStore();
    /// Registers `store` (not owned; nullptr unregisters) as the process's. The application
    /// registers its own; tests register fresh ones for every test.
    static void setDefaultStore(UbiquitousKeyValueStore *store);
    /// "$XDG_CONFIG_HOME/<bundle identifier>.keyvalues.plist".
    [[nodiscard]] static QString defaultLocalPath();
    /// The name of the store's file in the synced folder.
    [[nodiscard]] static QString storeFileName();

    /// The value stored under `key`; a null QVariant when none.
    [[nodiscard]] QVariant objectForKey(const QString &key) const;
    /// A string value; a null QString for none or another type.
    [[nodiscard]] QString stringForKey(const QString &key) const;
    [[nodiscard]] QVariantMap dictionaryRepresentation() const;

    /// Stores `value` (a property-list value; a null QVariant removes the key) and pushes it to the
    /// synced folder. False when the value cannot be stored (not a property-list value).
    bool setObject(const QVariant &value, const QString &key);
    bool setString(const QString &value, const QString &key);
    void removeObjectForKey(const QString &key);

    /// Reads the synced folder's store and its conflict copies, merges them and writes the result
    /// back. True when the synced folder holds the merged store afterwards (false without one).
    bool synchronize();

    /// The store's file in the synced folder; empty without a synced folder.
    [[nodiscard]] QString storePath() const;
    [[nodiscard]] QString localPath() const { return m_localPath; }
    void setLatency(double seconds) { m_latency = seconds > 0 ? seconds : 0; }

    /// One stored value with the time it was set (milliseconds since 1970, UTC); no value: removed.
    struct Entry {
        std::optional<QVariant> value;
        qint64 time = 0;
        friend bool operator==(const Entry &, const Entry &) = default;
    };
    using Entries = QMap<QString, Entry>;
    /// Both sets merged key by key, the newer entry winning (ties settled the same way everywhere).
    [[nodiscard]] static Entries merged(const Entries &a, const Entries &b);

Q_SIGNALS:
    /// Values changed by another machine (or another copy of the store).
    void didChangeExternally(const QStringList &keys);

private:
    /// Reads, merges and writes; announces keys that changed from outside.
    bool reconcile();
    void watch();
    /// (Re)starts the wait for outside changes to settle.
    void settleLater();
    void setLocked(const QString &key, const std::optional<QVariant> &value);

    CloudContainer &m_container;
    QString m_localPath;
    mutable QMutex m_mutex;
    Entries m_entries;
    QFileSystemWatcher m_watcher;
    double m_latency = kDefaultLatency;
    Timer m_settle;
};

} // namespace platform
