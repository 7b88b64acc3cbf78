// SPDX-License-Identifier: GPL-3.0-or-later
// A level's change tracking: the folder's events, the listing compared again on a worker, and the
// merge of what changed on the main thread.
#include "folderpopup/levels/skpviewcontroller.h"

#include "itemlabels/folderpopuplog.h"
#include "platform/storage/folderwatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <algorithm>

// ---- Change tracking

void SKPViewController::updateEventStream()
{
    m_stream.reset();
    const QString path = folderPath();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        qCWarning(lcFolderPopup) << "*** not found ***";
        return;
    }
    // A saved search watches nothing here: it searches anew at every listing.
    if (isSmartFolder() || !m_watches)
        return;
    m_stream = std::make_unique<platform::FolderWatcher>();
    // A level lists one folder: watching the tree below it would cost a watch per subfolder (a
    // whole home folder) for changes it never shows.
    m_stream->setRecursive(false);
    // A lone change (a file saved, a tag set) shows at once; bursts still come once per latency.
    m_stream->setLeadingDelay(std::min(kEventLeadingDelay, eventLatency()));
    QPointer<SKPViewController> guard(this);
    QString error;
    // One reconciliation per batch: the changed paths are not used, so one listing covers them all.
    if (!m_stream->start(path, eventLatency(), [guard](const QStringList &) {
            if (!guard)
                return;
            guard->fileModifiedAtPath();
            ++guard->m_lastEventId;
            emit guard->folderChangedOnDisk();
        }, &error)) {
        qCWarning(lcFolderPopup).noquote() << QStringLiteral("*** not watched: %1 ***").arg(error);
        m_stream.reset();
    }
}

bool SKPViewController::isWatching() const
{
    return m_stream && m_stream->isRunning();
}

int SKPViewController::watchCount() const
{
    return m_stream ? m_stream->watchCount() : 0;
}

void SKPViewController::fileModifiedAtPath(const QString &path)
{
    (void)path;
    if (m_folderURL.isEmpty())
        return;
    if (isSmartFolder()) {
        sort();
        return;
    }
    if (std::shared_ptr<SKPIconCache> cache = m_iconCache.lock())
        cache->removeAllObjects();
    // A part-listed level would take the rest as new files, and one reconcile at a time is enough:
    // the next one, once this ends, sees every change made meanwhile.
    if (m_listing || m_reconciling) {
        m_reconcileAgain = true;
        return;
    }
    startReconcile();
}

void SKPViewController::startReconcile()
{
    m_reconciling = true;
    m_reconcileAgain = false;
    m_addedWithoutIcon.clear();
    const quint64 version = m_entriesVersion;
    QPointer<SKPViewController> guard(this);
    // Listing the folder and reading every file's tags take a second on a large folder: a worker
    // does both and only the merge is left here.
    SKPIconLoader::iconLoadingQueue().start([guard, version, shown = m_images, folder = folderPath(), key = sortKey(),
                                             up = ascending(), tags = SKPListing::tagColorsOffMainThread()]() mutable {
        SKPListing::Refresh refresh = SKPListing::refresh(shown, folder, tags, key, up);
        shown.clear();
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [guard, version, refresh = std::move(refresh)]() mutable {
            if (guard)
                guard->reconcileArrived(version, std::move(refresh));
        }, Qt::QueuedConnection);
    });
}

void SKPViewController::reconcileArrived(quint64 version, SKPListing::Refresh refresh)
{
    if (version != m_entriesVersion) {
        // The entries were listed or reordered meanwhile: compare those.
        m_reconciling = false;
        if (!m_listing)
            startReconcile();
        else
            m_reconcileAgain = true;
        return;
    }
    if (refresh.change.added.isEmpty() && refresh.change.removed.isEmpty()) {
        // Mostly nothing differs: compare first, the cheapest test.
        for (qsizetype i = 0; i < m_images.size() && i < refresh.colors.size(); ++i) {
            const SKPItemEntryPtr &entry = m_images.at(i);
            if (entry->colors != refresh.colors.at(i) && !entry->isRevealInFinder() && entry->hasURL())
                entry->colors = refresh.colors.at(i);
        }
        reloadCollection();
        reconcileEnded();
        return;
    }
    ++m_entriesVersion;
    m_images = std::move(refresh.entries);
    m_addedWithoutIcon = std::move(refresh.change.added);
    // The first new files show an icon with the grid's reload; a burst of thousands gets its icons
    // a slice at a time, so the main thread is never held for long.
    iconsForAddedEntries(m_entriesVersion);
    reloadCollection();
}

void SKPViewController::iconsForAddedEntries(quint64 version)
{
    if (version != m_entriesVersion) {
        m_addedWithoutIcon.clear();
        reconcileEnded();
        return;
    }
    constexpr qsizetype kSlice = 128;
    const int side = iconWidth();
    QPointer<SKPViewController> guard(this);
    const qsizetype count = std::min(kSlice, m_addedWithoutIcon.size());
    for (qsizetype i = 0; i < count; ++i) {
        const SKPItemEntryPtr &entry = m_addedWithoutIcon.at(i);
        if (!entry->icon.isNull() || SKPIconLoader::isLoading(entry))
            continue;
        entry->icon = SKPIconLoader::workspaceIcon(entry->url.toLocalFile(), side);
        // Shown at once with the desktop's icon, the thumbnail follows.
        SKPIconLoader::loadIconAsynchronously(entry->url, side, entry, this, m_iconCache, [guard] {
            if (guard)
                guard->scheduleReload();
        });
    }
    m_addedWithoutIcon.remove(0, count);
    if (m_addedWithoutIcon.isEmpty()) {
        reconcileEnded();
        return;
    }
    scheduleReload();
    onMainThread([version](SKPViewController &level) { level.iconsForAddedEntries(version); });
}

void SKPViewController::reconcileEnded()
{
    m_reconciling = false;
    if (m_reconcileAgain && !m_listing)
        startReconcile();
}

void SKPViewController::checkContentsValidity()
{
    if (isSmartFolder())
        return;
    SKPItemEntryPtr first;
    for (const SKPItemEntryPtr &entry : std::as_const(m_images)) {
        if (!entry->isRevealInFinder() && entry->url.isLocalFile()) {
            first = entry;
            break;
        }
    }
    if (!first || SKPListing::isInside(first->url.toLocalFile(), folderPath()))
        return;
    qCWarning(lcFolderPopup) << "*** changed ***";
    // New entries in place of the old: a worker may be reading the old ones' URLs.
    ++m_entriesVersion;
    for (SKPItemEntryPtr &entry : m_images) {
        if (entry->isRevealInFinder() || !entry->hasURL())
            continue;
        auto moved = std::make_shared<SKPItemEntry>(*entry);
        moved->url = QUrl::fromLocalFile(QDir(folderPath()).filePath(QFileInfo(entry->url.path()).fileName()));
        entry = std::move(moved);
    }
    emit contentsMoved();
}
