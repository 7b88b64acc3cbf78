// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ktfilesync.h"

#include "platform/base/log.h"
#include "platform/base/notificationcenter.h"
#include "platform/data/propertylist.h"
#include "platform/storage/cloudcontainer.h"
#include "platform/storage/filecoordinator.h"
#include "platform/storage/fileoperations.h"
#include "platform/storage/folderwatcher.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "settings/settings.h"
#include "settings/userdefaultskeys.h"
#include "themes/themeslog.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUrl>
#include <QtConcurrent>

namespace fo = platform::FileOperations;
using platform::FileCoordinator;

namespace {

const QString kManifestFolderKey = QStringLiteral("Folder");
const QString kManifestNamesKey = QStringLiteral("Names");

// Dates to the second: file systems keep them with different precision, and a copy must compare
// equal to its original or the two folders would copy back and forth for ever.
bool isLater(const QDateTime &a, const QDateTime &b)
{
    return a.toSecsSinceEpoch() > b.toSecsSinceEpoch();
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

QUrl url(const QString &path)
{
    return QUrl::fromLocalFile(path);
}

// An item's date is the newest of it and, for a bundle, of everything in it: editing a picture
// inside changes no folder's own date, yet the bundle changed. Copies keep every date, so a copy
// and its original compare equal and nothing is copied again until one of them changes.
QDateTime itemDate(const QFileInfo &item)
{
    QDateTime newest = fo::modificationDate(item.absoluteFilePath());
    if (!newest.isValid() || !item.isDir())
        return newest;
    // Bounded: a bundle holds a handful of files (the theme library refuses one of thousands).
    constexpr int kMaxEntries = 10000;
    int seen = 0;
    QDirIterator it(item.absoluteFilePath(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext() && ++seen <= kMaxEntries) {
        const QDateTime date = fo::modificationDate(it.next());
        if (date.isValid() && date > newest)
            newest = date;
    }
    return newest;
}

} // namespace

KTFileSync::KTFileSync(const QString &localFolder, KTFileSyncOptions options, QObject *parent)
    : QObject(parent), m_localFolder(localFolder), m_options(std::move(options))
{
    if (!m_options.container)
        m_options.container = &platform::CloudContainer::defaultContainer();
    updateDocumentStorageContainerURLWithCompletionHandler([this] { startUp(); });
}

// Its observer goes with it (this object is the observer's context): the shared library may outlive
// the notification centre at the end of the process.
KTFileSync::~KTFileSync() = default;

void KTFileSync::updateDocumentStorageContainerURLWithCompletionHandler(const std::function<void()> &completion)
{
    // The synced folder may be a slow mount: looked for away from the main thread.
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, completion] {
        watcher->deleteLater();
        const std::optional<QString> container = watcher->result();
        const QString remote = container ? *container + u'/' + remoteFolderName : QString();
        if (!remote.isEmpty() && !QFileInfo::exists(remote) && !QDir().mkpath(remote))
            qCWarning(lcThemes).noquote() << "cannot create the synced themes folder" << remote;
        if (remote != m_remoteFolder) {
            m_remoteFolder = remote;
            Q_EMIT remoteFolderChanged();
        }
        m_started = true;
        if (!remote.isEmpty())
            storeRemoteFolderDate();
        watchRemote();
        if (completion)
            completion();
    });
    // The named folder is read here: the user defaults are the main thread's.
    const QString folder = m_options.container->folderPath();
    watcher->setFuture(QtConcurrent::run([folder] { return platform::CloudContainer::URLForFolder(folder); }));
}

void KTFileSync::startUp()
{
    if (m_startedUp)
        return;
    m_startedUp = true;
    // The process's store is asked for at the moment of use: the registered one may change.
    platform::UbiquitousKeyValueStore &store = m_options.store ? *m_options.store : platform::UbiquitousKeyValueStore::defaultStore();
    store.synchronize();
    // The colour sets set on another machine become this machine's too.
    Settings &settings = Settings::shared();
    for (int i = 0; i <= 5; ++i) {
        for (const QString &key : {UserDefaultsKeys::backgroundColorSetKey(i), UserDefaultsKeys::backgroundColorSetTitleKey(i)}) {
            const QVariant value = store.objectForKey(key);
            if (value.isValid())
                settings.setValue(key, value);
        }
    }
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::CloudContainer::identityDidChangeNotification, this,
        [this](const platform::Notification &) { iCloudAccountDidChange(); }, m_options.container);
    // The first sync, as a finished gathering of the synced folder would start it.
    sync();
}

void KTFileSync::watchRemote()
{
    if (m_remoteFolder.isEmpty()) {
        m_watcher.reset();
        return;
    }
    if (m_watcher && m_watcher->folder() == m_remoteFolder && m_watcher->isRunning())
        return;
    m_watcher = std::make_unique<platform::FolderWatcher>();
    QString error;
    if (!m_watcher->start(m_remoteFolder, m_options.latency, [this](const QStringList &) { sync(); }, &error))
        qCWarning(lcThemes).noquote() << "cannot watch the synced themes folder:" << error;
}

void KTFileSync::iCloudAccountDidChange()
{
    updateDocumentStorageContainerURLWithCompletionHandler([this] { sync(); });
}

void KTFileSync::updateIfNecessary()
{
    if (m_remoteFolder.isEmpty())
        return;
    const QDateTime stored = Settings::shared().remoteFolderModificationDate();
    qCDebug(lcThemes) << "Update sync";
    if (!stored.isValid() || fo::modificationDate(m_remoteFolder) > stored)
        sync();
}

void KTFileSync::storeRemoteFolderDate() const
{
    const QDateTime date = fo::modificationDate(m_remoteFolder);
    if (date.isValid())
        Settings::shared().setRemoteFolderModificationDate(date);
}

bool KTFileSync::isDownloaded(const QString &path) const
{
    return m_options.isDownloaded ? m_options.isDownloaded(path) : platform::CloudContainer::isUbiquitousItemDownloaded(path);
}

void KTFileSync::startDownloading(const QString &path) const
{
    if (m_options.startDownloading)
        m_options.startDownloading(path);
    else
        platform::CloudContainer::startDownloadingUbiquitousItem(path);
}

std::optional<QList<KTFileSync::Item>> KTFileSync::itemsIn(const QString &folder) const
{
    QDir dir(folder);
    if (!dir.exists() || !dir.isReadable())
        return std::nullopt;
    QList<Item> items;
    // Files and folders only: a link from another machine could point anywhere.
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name))
        items.append({info.absoluteFilePath(), itemDate(info)});
    return items;
}

QSet<QString> KTFileSync::seenRemoteNames() const
{
    const auto manifest = platform::readPropertyListFile(m_localFolder + u'/' + manifestName);
    const auto dict = manifest ? platform::plistDict(*manifest) : std::nullopt;
    // Names seen in another synced folder say nothing about this one.
    if (!dict || platform::plistString(*dict, kManifestFolderKey) != m_remoteFolder)
        return {};
    const QStringList names = platform::plistStringArray(*dict, kManifestNamesKey).value_or(QStringList());
    return {names.cbegin(), names.cend()};
}

void KTFileSync::rememberRemoteNames(const QSet<QString> &names) const
{
    QStringList sorted(names.cbegin(), names.cend());
    sorted.sort();
    QString error;
    if (!platform::writePropertyListFile(m_localFolder + u'/' + manifestName,
                                         QVariantMap{{kManifestFolderKey, m_remoteFolder}, {kManifestNamesKey, sorted}},
                                         platform::PlistFormat::Xml, &error))
        qCWarning(lcThemes).noquote() << "cannot keep the names of the synced themes:" << error;
}

void KTFileSync::sync()
{
    if (m_localFolder.isEmpty() || m_remoteFolder.isEmpty())
        return;
    if (!QFileInfo::exists(m_localFolder))
        QDir().mkpath(m_localFolder);
    QStringList changed;
    FileCoordinator coordinator;
    const QString local = m_localFolder;
    const QString remote = m_remoteFolder;
    QSet<QString> seen = seenRemoteNames();
    bool listed = true;

    // Pass 1, local to remote.
    coordinator.coordinateReading(url(local), FileCoordinator::ReadingOption::WithoutChanges, [&](const QUrl &) {
        coordinator.coordinateWriting(url(remote), FileCoordinator::WritingOption::ForMerging, [&](const QUrl &) {
            const auto localItems = itemsIn(local);
            const auto remoteItems = itemsIn(remote);
            if (!localItems || !remoteItems) {
                qCWarning(lcThemes).noquote() << "cannot list" << (localItems ? remote : local) << "- nothing is synced";
                listed = false;
                return;
            }
            for (const Item &l : *localItems) {
                if (!l.date.isValid())
                    continue;
                const QString name = nameOf(l.path);
                const QString twin = remote + u'/' + name;
                const auto r = std::find_if(remoteItems->cbegin(), remoteItems->cend(), [&](const Item &i) { return i.path == twin; });
                QString error;
                if (r != remoteItems->cend()) {
                    if (!isDownloaded(r->path))
                        startDownloading(r->path); // still its twin: the local item stays
                    else if (isLater(l.date, r->date) && fo::replaceItemWithCopy(l.path, r->path, &error))
                        changed << r->path;
                    else if (!error.isEmpty())
                        qCWarning(lcThemes).noquote() << "cannot update the synced theme:" << error;
                } else if (seen.contains(name)) {
                    // It was in the synced folder and is gone: deleted on another machine.
                    if (fo::removeItem(l.path, &error))
                        changed << twin;
                    else
                        qCWarning(lcThemes).noquote() << "cannot remove a theme deleted elsewhere:" << error;
                } else if (fo::copyItem(l.path, twin, &error)) {
                    // Never in the synced folder (made while there was none, or its upload failed).
                    changed << twin;
                } else {
                    qCWarning(lcThemes).noquote() << "cannot upload the theme:" << error;
                }
            }
        });
    });
    if (!listed)
        return;

    // Pass 2, remote to local.
    coordinator.coordinateReading(url(remote), FileCoordinator::ReadingOption::WithoutChanges, [&](const QUrl &) {
        coordinator.coordinateWriting(url(local), FileCoordinator::WritingOption::ForMerging, [&](const QUrl &) {
            const auto localItems = itemsIn(local);
            const auto remoteItems = itemsIn(remote);
            if (!localItems || !remoteItems) {
                listed = false;
                return;
            }
            seen.clear();
            for (const Item &r : *remoteItems) {
                const QString name = nameOf(r.path);
                seen.insert(name);
                if (!r.date.isValid()) {
                    qCWarning(lcThemes) << "failed to get resource" << r.path;
                    continue;
                }
                if (!isDownloaded(r.path)) {
                    startDownloading(r.path);
                    continue;
                }
                const QString twin = local + u'/' + name;
                const auto l = std::find_if(localItems->cbegin(), localItems->cend(), [&](const Item &i) { return i.path == twin; });
                QString error;
                if (l != localItems->cend()) {
                    if (isLater(r.date, l->date) && fo::replaceItemWithCopy(r.path, l->path, &error))
                        changed << l->path;
                } else if (fo::copyItem(r.path, twin, &error)) {
                    changed << twin;
                }
                if (!error.isEmpty())
                    qCWarning(lcThemes).noquote() << "cannot bring in the synced theme:" << error;
            }
        });
    });
    if (listed)
        rememberRemoteNames(seen);

    Q_EMIT syncDidEnd(changed);
    qCDebug(lcThemes) << "sync end";
    storeRemoteFolderDate();
}

void KTFileSync::addFileToRemote(const QString &localItem)
{
    if (m_remoteFolder.isEmpty())
        return;
    const QString target = m_remoteFolder + u'/' + nameOf(localItem);
    // The copy is made beside the target and swapped in: the old remote copy goes only once the
    // new one is complete.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, target] {
        watcher->deleteLater();
        Q_EMIT uploadDidEnd(target, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([localItem, target] {
        bool ok = false;
        FileCoordinator().coordinateWriting(url(QFileInfo(target).absolutePath()), FileCoordinator::WritingOption::ForMerging,
                                            [&](const QUrl &) {
                                                QString error;
                                                ok = fo::replaceItemWithCopy(localItem, target, &error);
                                                if (!ok)
                                                    platform::logErrorDescription(lcThemes, error);
                                            });
        return ok;
    }));
}

void KTFileSync::renameFile(const QString &from, const QString &to)
{
    if (m_remoteFolder.isEmpty())
        return;
    const QString source = m_remoteFolder + u'/' + nameOf(from);
    if (!QFileInfo(source).exists())
        return;
    const QString target = m_remoteFolder + u'/' + nameOf(to);
    FileCoordinator().coordinateMoving(url(source), url(target), [](const QUrl &a, const QUrl &b) {
        QString error;
        if (!fo::moveItem(a.toLocalFile(), b.toLocalFile(), &error))
            qCWarning(lcThemes).noquote() << "cannot rename the synced theme:" << error;
    });
}

void KTFileSync::localFileDeleted(const QString &localItem)
{
    if (m_remoteFolder.isEmpty() || m_localFolder.isEmpty())
        return;
    const QString twin = m_remoteFolder + u'/' + nameOf(localItem);
    if (!QFileInfo(twin).exists())
        return;
    FileCoordinator().coordinateWriting(url(twin), FileCoordinator::WritingOption::ForDeleting, [](const QUrl &item) {
        QString error;
        if (!fo::removeItem(item.toLocalFile(), &error))
            qCWarning(lcThemes).noquote() << "cannot remove the synced theme:" << error;
    });
}
