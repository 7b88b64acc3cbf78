// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/ubiquitouskeyvaluestore.h"

#include "platform/base/log.h"
#include "platform/base/notificationcenter.h"
#include "platform/data/propertylist.h"
#include "platform/base/standardpaths.h"
#include "platform/storage/cloudcontainer.h"
#include "platform/data/userdefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace platform {

namespace {

// Keeps timed entries in memory, in a local property list and in one in the synced folder, and
// brings the three into agreement. A write stamps its entry under m_mutex and then calls
// reconcile(); a change from outside reaches the same reconcile() through the watcher and the
// delay in settleLater(). There the files are read, merged by time and written back where they
// differ. m_mutex is not recursive and reconcile() takes it, so a caller must have released it
// first.
const QString kEntriesKey = QStringLiteral("Entries");
const QString kValueKey = QStringLiteral("Value");
const QString kTimeKey = QStringLiteral("Time");
// Must keep ending in ".plist": conflictCopies() chops that many characters off the store's name
// to get the stem it searches for.
const QString kSuffix = QStringLiteral(".keyvalues.plist");
// The platform's own store holds at most a megabyte; anything far larger is no store of ours.
constexpr qsizetype kMaxStoreBytes = 4 * 1024 * 1024;

// Only the last suffix is dropped, so a path ending in "org.example.app.plist" gives
// "org.example.app", dots included.
QString identifier()
{
    // The user defaults' file is named after the bundle identifier, already checked to be a safe name.
    return QFileInfo(UserDefaults::standardPath()).completeBaseName();
}

// A removed key is still written, as an entry with a time and no value. Without it the merge would
// take the older value from another store and bring the key back.
QVariant toPlist(const UbiquitousKeyValueStore::Entries &entries)
{
    QVariantMap map;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QVariantMap entry{{kTimeKey, it->time}};
        if (it->value)
            entry.insert(kValueKey, *it->value);
        map.insert(it.key(), entry);
    }
    return QVariantMap{{kEntriesKey, map}};
}

// Fails only when the outer structure is wrong, which makes readStoreFile() treat the whole file
// as damaged. A single entry without a usable time is skipped with a warning, so the remaining
// keys still load.
std::optional<UbiquitousKeyValueStore::Entries> fromPlist(const QVariant &root, QString *error)
{
    const std::optional<QVariantMap> dict = plistDict(root);
    const std::optional<QVariantMap> map = dict ? plistDict(*dict, kEntriesKey) : std::nullopt;
    if (!map) {
        *error = QStringLiteral("no dictionary of entries");
        return std::nullopt;
    }
    UbiquitousKeyValueStore::Entries entries;
    for (auto it = map->cbegin(); it != map->cend(); ++it) {
        const std::optional<QVariantMap> entry = plistDict(it.value());
        const std::optional<qint64> time = entry ? plistInteger(*entry, kTimeKey) : std::nullopt;
        if (!time) {
            qCWarning(lcPlatform).noquote() << "synced key-value store: skipping the malformed entry" << it.key();
            continue;
        }
        UbiquitousKeyValueStore::Entry e;
        e.time = *time;
        // A missing value means a removal, so the test is whether the key is present, not what it
        // holds.
        if (entry->contains(kValueKey))
            e.value = entry->value(kValueKey);
        entries.insert(it.key(), e);
    }
    return entries;
}

// Missing and Damaged both come with no entries, but reconcile() tells them apart: with nothing in
// memory, a missing store is left missing while a damaged one is written anew.
enum class ReadState { Missing, Read, Damaged };

struct StoreFile {
    ReadState state = ReadState::Missing;
    UbiquitousKeyValueStore::Entries entries;
};

// The new name no longer ends in ".plist", so conflictCopies() does not pick the file up again.
// QFile::rename never overwrites, so an existing file of that name makes the move fail; the
// milliseconds make such a clash unlikely.
void moveAside(const QString &path, const QString &reason)
{
    const QString aside =
        path + QStringLiteral(".damaged-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    if (QFile::rename(path, aside))
        qCWarning(lcPlatform).noquote() << "the synced key-value store" << path << "is damaged (" + reason
                                               + "); kept as" << aside;
    else
        qCWarning(lcPlatform).noquote() << "the synced key-value store" << path << "is damaged (" + reason
                                               + ") and cannot be moved aside; it is left as it is";
}

// May rename the file it was asked to read: content that cannot be understood is moved aside here,
// for the local copy, the synced store and conflict copies alike. The entries are filled only in
// the Read state.
StoreFile readStoreFile(const QString &path)
{
    StoreFile file;
    if (!QFileInfo::exists(path))
        return file;
    QString error;
    PlistReadOptions options;
    options.maxBytes = kMaxStoreBytes;
    const std::optional<QVariant> root = readPropertyListFile(path, &error, options);
    std::optional<UbiquitousKeyValueStore::Entries> entries = root ? fromPlist(*root, &error) : std::nullopt;
    if (!entries) {
        // The sync service can take the file away between the first check and the read. That
        // counts as Missing, since there is nothing left to move aside.
        if (!QFileInfo::exists(path))
            return file; // replaced meanwhile: the watcher brings the new one
        moveAside(path, error);
        file.state = ReadState::Damaged;
        return file;
    }
    file.state = ReadState::Read;
    file.entries = std::move(*entries);
    return file;
}

bool writeStoreFile(const QString &path, const UbiquitousKeyValueStore::Entries &entries)
{
    QString error;
    // The folder is created first, as neither the configuration folder nor the synced one need
    // exist at the first write.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())
        || !writePropertyListFile(path, toPlist(entries), PlistFormat::Xml, &error)) {
        qCWarning(lcPlatform).noquote() << "cannot write the key-value store" << path << ":" << error;
        return false;
    }
    return true;
}

/// The sync services' conflict copies of the store in `folder`, never hidden files.
QStringList conflictCopies(const QString &folder, const QString &storeName)
{
    // With the store "org.example.app.keyvalues.plist" the stem is "org.example.app.keyvalues",
    // which "org.example.app.keyvalues.sync-conflict-1.plist" starts with.
    const QString stem = storeName.chopped(QStringLiteral(".plist").size());
    QStringList copies;
    // The synced folder may hold thousands of entries: only names that start like the store's.
    for (const QString &name : QDir(folder).entryList({stem + u'*'}, QDir::Files | QDir::NoDotAndDotDot)) {
        // The stem is tested again because QDir matches its name filters without regard to case,
        // while the stem must match exactly. The store's own name passes the filter too and has to
        // be left out.
        if (name != storeName && name.startsWith(stem) && name.endsWith(QLatin1String(".plist"), Qt::CaseInsensitive)
            && name.contains(QLatin1String("conflict"), Qt::CaseInsensitive))
            copies << folder + u'/' + name;
    }
    return copies;
}

// Ties break on the value's bytes so that every machine picks the same entry.
QByteArray tieKey(const UbiquitousKeyValueStore::Entry &entry)
{
    // A removal gives an empty key, and a value at least the byte appended below. At equal times a
    // value therefore beats a removal.
    if (!entry.value)
        return {};
    return writePropertyList(QVariantList{*entry.value}, PlistFormat::Binary).value_or(QByteArray()) + '\1';
}

} // namespace

UbiquitousKeyValueStore::UbiquitousKeyValueStore(CloudContainer &container, const QString &localPath, QObject *parent)
    : QObject(parent), m_container(container), m_localPath(localPath)
{
    // The local copy is loaded before anything else, so values are there even without a synced
    // folder. The reconcile() at the end may emit didChangeExternally before anyone can have
    // connected to it; observers of the notification centre do get that first change.
    const StoreFile local = readStoreFile(m_localPath);
    m_entries = local.entries;
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &UbiquitousKeyValueStore::settleLater);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &UbiquitousKeyValueStore::settleLater);
    // A new identity can mean another folder, so the watch moves at once and the stores are merged
    // without the settling delay.
    connect(&m_container, &CloudContainer::identityDidChange, this, [this] {
        watch();
        reconcile();
    });
    watch();
    reconcile();
}

UbiquitousKeyValueStore::~UbiquitousKeyValueStore() = default;

namespace {

struct DefaultStore {
    QMutex mutex;
    UbiquitousKeyValueStore *registered = nullptr;
};

// A function-local static is built on first use, and by one thread only, so the order in which
// globals are initialised does not matter.
DefaultStore &defaultStoreState()
{
    static DefaultStore state;
    return state;
}

} // namespace

UbiquitousKeyValueStore &UbiquitousKeyValueStore::defaultStore()
{
    DefaultStore &state = defaultStoreState();
    QMutexLocker lock(&state.mutex);
    if (!state.registered)
        qFatal("no default UbiquitousKeyValueStore registered: the program's composition root makes it first");
    // The mutex covers the pointer, not the use of the store: whoever registered it must keep it
    // alive while callers hold this reference.
    return *state.registered;
}

void UbiquitousKeyValueStore::setDefaultStore(UbiquitousKeyValueStore *store)
{
    DefaultStore &state = defaultStoreState();
    QMutexLocker lock(&state.mutex);
    state.registered = store;
}

QString UbiquitousKeyValueStore::defaultLocalPath()
{
    return StandardPaths::configHome() + u'/' + identifier() + kSuffix;
}

QString UbiquitousKeyValueStore::storeFileName()
{
    return identifier() + kSuffix;
}

QString UbiquitousKeyValueStore::storePath() const
{
    const std::optional<QString> folder = m_container.URLForUbiquityContainerIdentifier();
    return folder ? *folder + u'/' + storeFileName() : QString();
}

void UbiquitousKeyValueStore::settleLater()
{
    // Each further change restarts the wait, so a burst of events leads to one pass. The watch is
    // renewed before reading, so a change made during the read starts another wait.
    m_settle.start(m_latency, [this] {
        watch();
        reconcile();
    });
}

QVariant UbiquitousKeyValueStore::objectForKey(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_entries.constFind(key);
    // A removed key still has an entry, so finding one is not enough; without a value it reads
    // like a key never set.
    return it != m_entries.cend() && it->value ? *it->value : QVariant();
}

QString UbiquitousKeyValueStore::stringForKey(const QString &key) const
{
    return plistString(objectForKey(key)).value_or(QString());
}

QVariantMap UbiquitousKeyValueStore::dictionaryRepresentation() const
{
    QMutexLocker lock(&m_mutex);
    QVariantMap map;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (it->value)
            map.insert(it.key(), *it->value);
    return map;
}

bool UbiquitousKeyValueStore::setObject(const QVariant &value, const QString &key)
{
    // Handled before the mutex is taken, because removeObjectForKey() locks it itself.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return true;
    }
    // Stored as it reads back, so that a value compares equal to itself after a round trip.
    QString error;
    const std::optional<QByteArray> bytes = writePropertyList(QVariantList{value}, PlistFormat::Binary, &error);
    const std::optional<QVariant> back = bytes ? readPropertyList(*bytes, &error) : std::nullopt;
    const std::optional<QVariantList> list = back ? plistArray(*back) : std::nullopt;
    if (!list || list->size() != 1) {
        qCWarning(lcPlatform).noquote() << "synced key-value store:" << key << "not set:" << error;
        return false;
    }
    {
        // The lock ends with this block, since reconcile() takes the same mutex and would
        // otherwise deadlock.
        QMutexLocker lock(&m_mutex);
        setLocked(key, list->first());
    }
    reconcile();
    return true;
}

bool UbiquitousKeyValueStore::setString(const QString &value, const QString &key)
{
    return setObject(QVariant(value), key);
}

void UbiquitousKeyValueStore::removeObjectForKey(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        // Removing an absent or already removed key changes nothing, so no new time is stamped and
        // no file is touched.
        if (!m_entries.contains(key) || !m_entries.value(key).value)
            return;
        setLocked(key, std::nullopt);
    }
    reconcile();
}

void UbiquitousKeyValueStore::setLocked(const QString &key, const std::optional<QVariant> &value)
{
    Entry &entry = m_entries[key];
    // Later than what it replaces even when the clock stepped back: a write must win over its past.
    entry.time = std::max(QDateTime::currentMSecsSinceEpoch(), entry.time + 1);
    entry.value = value;
}

bool UbiquitousKeyValueStore::synchronize()
{
    return reconcile();
}

// No key is ever dropped: the result holds the keys of both sets, removals included. If one side
// has a value from time 100 and the other a removal from time 120, the removal is kept.
UbiquitousKeyValueStore::Entries UbiquitousKeyValueStore::merged(const Entries &a, const Entries &b)
{
    Entries out = a;
    for (auto it = b.cbegin(); it != b.cend(); ++it) {
        const auto mine = out.constFind(it.key());
        if (mine == out.cend() || it->time > mine->time || (it->time == mine->time && tieKey(*it) > tieKey(*mine)))
            out.insert(it.key(), *it);
    }
    return out;
}

bool UbiquitousKeyValueStore::reconcile()
{
    QStringList changed;
    bool synced = false;
    {
        QMutexLocker lock(&m_mutex);
        // Local writes are already in m_entries at this point, so whatever differs from this copy
        // later came from a file and is announced.
        const Entries before = m_entries;
        const QString path = storePath();
        StoreFile shared;
        QStringList merge;
        if (!path.isEmpty()) {
            shared = readStoreFile(path);
            if (shared.state == ReadState::Read)
                m_entries = merged(m_entries, shared.entries);
            for (const QString &copy : conflictCopies(QFileInfo(path).absolutePath(), storeFileName())) {
                const StoreFile conflict = readStoreFile(copy);
                if (conflict.state != ReadState::Read)
                    continue; // kept aside as damaged
                m_entries = merged(m_entries, conflict.entries);
                merge << copy;
            }
        }
        // Going through the merged entries is enough, since merging loses no key. Only values are
        // compared: a newer time on the same value, or a removal of a key unknown here, is not
        // announced.
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
            const auto old = before.constFind(it.key());
            const std::optional<QVariant> was = old != before.cend() ? old->value : std::nullopt;
            if (was != it->value)
                changed << it.key();
        }
        // The local copy is written before the synced one, so merged values are kept even if the
        // synced folder cannot be written. Writing only on a difference also matters for the
        // synced store below: its own write wakes the watcher, and the pass that follows finds
        // nothing to write and ends there.
        if (m_entries != readStoreFile(m_localPath).entries)
            writeStoreFile(m_localPath, m_entries);
        if (!path.isEmpty()) {
            const bool nothingToPush = shared.state == ReadState::Missing && m_entries.isEmpty();
            // A pending conflict copy forces a write even if it added nothing, because copies are
            // removed only after a successful write.
            if (nothingToPush || (shared.state == ReadState::Read && shared.entries == m_entries && merge.isEmpty())) {
                synced = true;
            } else if (writeStoreFile(path, m_entries)) {
                synced = true;
                // Only now are the copies' values safe in the store.
                for (const QString &copy : merge)
                    if (!QFile::remove(copy))
                        qCWarning(lcPlatform).noquote() << "cannot remove the merged conflict copy" << copy;
            }
        }
    }
    // Announced after the mutex is released, so that a receiver can read or set values from its
    // handler.
    if (!changed.isEmpty()) {
        Q_EMIT didChangeExternally(changed);
        NotificationCenter::defaultCenter().post(didChangeExternallyNotification, this,
                                                 {{changedKeysKey, changed}});
    }
    return synced;
}

void UbiquitousKeyValueStore::watch()
{
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    // Built afresh each time, because QFileSystemWatcher stops watching a file once it is replaced
    // or removed. The folder is watched as well, which is how a store that does not exist yet gets
    // noticed.
    if (!watched.isEmpty())
        m_watcher.removePaths(watched);
    const QString path = storePath();
    if (path.isEmpty())
        return;
    QStringList paths{QFileInfo(path).absolutePath()};
    if (QFileInfo::exists(path))
        paths << path;
    m_watcher.addPaths(paths);
}

} // namespace platform
