// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/levels/skplisting.h"
#include "platform/base/filetypes.h"

#include "core/access/revealinfinder.h"
#include "appsupport/xattr.h"
#include "itemlabels/folderpopuplog.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QSet>

#include <algorithm>

namespace SKPListing {

namespace {

// Guards descriptionCache(), which typeDescription() reads and fills from whatever thread calls
// it. Code that touches the hash has to hold this lock.
QMutex &descriptionMutex()
{
    static QMutex mutex;
    return mutex;
}

// Type name to its description, made on first use and never emptied.
QHash<QString, QString> &descriptionCache()
{
    static QHash<QString, QString> cache;
    return cache;
}

QMimeType mimeTypeOf(const QFileInfo &info)
{
    // By name: listing never reads a file (one may never answer); the icon's load, on a worker,
    // looks at the contents.
    return platform::fileTypeByName(info.filePath(), info.isDir());
}

// Hands `each` the folder's entries as they are read, in the folder's own order, until it answers
// false: the first of a large folder are at hand long before the last is read. False when the
// folder cannot be listed.
bool forEachEntry(const QString &folder, const std::function<bool(const QFileInfo &)> &each)
{
    const QDir dir(folder);
    // This test is the one source of a false result. QDirIterator reports no error of its own, so
    // without it an unreadable folder would look like an empty one.
    if (!dir.exists() || !dir.isReadable())
        return false;
    // System keeps symbolic links whose target is gone in the walk. Hidden also brings in dot
    // files, which listFolder() and listNames() then drop through isSkippedName().
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        if (!each(it.nextFileInfo()))
            break;
    }
    // True as well when the callback stopped the walk early, so a caller that must tell a stop
    // from a full read keeps its own flag, as listFolder() does.
    return true;
}

} // namespace

bool isSkippedName(const QString &name)
{
    // listFolder() and listNames() share this test and must go on doing so: a name kept by one and
    // skipped by the other would show up in refresh() as added or removed.
    return name.startsWith(u'.') || name == QStringLiteral("Icon\r");
}

SKPItemEntryPtr revealInFinderEntry(const QImage &icon)
{
    auto entry = std::make_shared<SKPItemEntry>();
    entry->icon = icon;
    entry->name = QCoreApplication::translate("Localizable", "Reveal in Finder");
    entry->url = RevealInFinder::revealInFinder();
    // Listed entries get 0 here, and sort() puts the smaller number first in both directions, so 1
    // keeps this entry behind them.
    entry->special = 1;
    return entry;
}

std::optional<SKPItemEntries> listFolder(const QString &folder, const TagColors &tags, QString *error)
{
    return listFolder(folder, tags, error, {}, nullptr);
}

std::optional<SKPItemEntries> listFolder(const QString &folder, const TagColors &tags, QString *error,
                                         const std::function<void(const SKPItemEntries &)> &progress,
                                         const std::atomic_bool *cancel)
{
    SKPItemEntries entries;
    // Only entries kept count towards a batch. A folder with 200 of them reports at 64 and at 128,
    // and the full 200 come as the return value.
    qsizetype nextProgress = kFirstBatch;
    bool cancelled = false;
    const bool ok = forEachEntry(folder, [&](const QFileInfo &info) {
        // Looked at once per entry, so a cancel takes effect at the next entry, not within a slow
        // tag or date read. Relaxed order is enough because the flag announces no other data.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            cancelled = true;
            return false;
        }
        const QString name = info.fileName();
        if (isSkippedName(name))
            return true;
        auto entry = std::make_shared<SKPItemEntry>();
        entry->name = name;
        entry->url = QUrl::fromLocalFile(info.filePath());
        if (tags)
            entry->colors = tags(entry->url);
        entry->filetype = typeDescription(info.filePath());
        // An invalid date is not stored, so sort() sees a missing value. The birth time in
        // particular is not recorded by every file system.
        if (const QDateTime modified = info.lastModified(); modified.isValid())
            entry->modDate = modified;
        if (const QDateTime born = info.birthTime(); born.isValid())
            entry->creationDate = born;
        entry->special = 0;
        entries.append(entry);
        if (progress && entries.size() == nextProgress) {
            // The entry objects are shared with whoever copies this list, but they are complete by
            // now: the loop does not write to an entry again after appending it.
            progress(entries);
            nextProgress *= 2;
        }
        return true;
    });
    if (!ok) {
        // A path that names a plain file also ends here: it exists but is no directory, so it gets
        // the "could not be read" text.
        if (error)
            *error = QFileInfo::exists(folder) ? QStringLiteral("The folder “%1” could not be read.").arg(folder)
                                               : QStringLiteral("The folder “%1” does not exist.").arg(folder);
        return std::nullopt;
    }
    // The walk itself succeeded, so `error` stays untouched, which is how a caller tells a cancel
    // from a failure. The part already read is dropped.
    if (cancelled)
        return std::nullopt;
    return entries;
}

// Reads no tags, types or dates, which keeps a tracking pass cheap when nothing has changed.
SKPItemEntries listNames(const QString &folder)
{
    SKPItemEntries entries;
    (void)forEachEntry(folder, [&entries](const QFileInfo &info) {
        if (isSkippedName(info.fileName()))
            return true;
        auto entry = std::make_shared<SKPItemEntry>();
        entry->name = info.fileName();
        entry->url = QUrl::fromLocalFile(info.filePath());
        entries.append(entry);
        return true;
    });
    return entries;
}

namespace {

// Keeps the order in which the colours first occur: tags coloured 6, 0, 2, 6 give 6, 2.
QList<qint64> colorsOf(const QList<XattrTag> &tags)
{
    QList<qint64> colors;
    for (const XattrTag &tag : tags) {
        if (tag.colorIndex() != 0 && !colors.contains(tag.colorIndex()))
            colors.append(tag.colorIndex());
    }
    return colors;
}

} // namespace

QList<qint64> tagColors(const QUrl &url)
{
    return colorsOf(Xattr::sharedXattr().tagsAtURL(url));
}

TagColors tagColorsOffMainThread()
{
    // The tag list is copied into the closure when this runs, so the later calls on a worker don't
    // go through the shared object.
    return [list = Xattr::sharedXattr().finderTags()](const QUrl &url) { return colorsOf(Xattr::tagsAtURL(url, list)); };
}

std::optional<QString> typeDescription(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows a link and is false when its target is gone. The second test lets such a
    // link still be described by its name.
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    const QMimeType type = mimeTypeOf(info);
    if (!type.isValid())
        return std::nullopt;
    // Taken after the type lookup, so threads don't wait on each other for that, and held over
    // both the search and the insert, since QHash allows no reader beside a writer.
    QMutexLocker lock(&descriptionMutex());
    QHash<QString, QString> &cache = descriptionCache();
    if (auto it = cache.constFind(type.name()); it != cache.constEnd())
        return *it;
    // Falls back to the type's name, so a valid type does not end up with an empty description.
    const QString description = type.comment().isEmpty() ? type.name() : type.comment();
    cache.insert(type.name(), description);
    return description;
}

void preloadTypeDescriptions(const QString &folder)
{
    (void)forEachEntry(folder, [](const QFileInfo &info) {
        (void)typeDescription(info.filePath());
        return true;
    });
}

void sort(SKPItemEntries &entries, const QString &key, bool ascending)
{
    const QString k = key.isEmpty() ? QStringLiteral("modDate") : key;
    // -1, 0, 1 for a before, equal, after b, ascending; a missing value is the smallest.
    const auto compareKey = [&k](const SKPItemEntry &a, const SKPItemEntry &b) -> int {
        // With a value only in b this gives -1, so a comes first ascending. Descending, the
        // comparator wants a positive number, and a goes last.
        const auto missing = [](bool hasA, bool hasB) { return hasA == hasB ? 0 : (hasA ? 1 : -1); };
        if (k == u"name")
            return a.name.compare(b.name, Qt::CaseInsensitive);
        if (k == u"filetype") {
            if (!a.filetype || !b.filetype)
                return missing(a.filetype.has_value(), b.filetype.has_value());
            return a.filetype->compare(*b.filetype);
        }
        // Any key other than the ones tested, an unknown one included, ends up comparing
        // modification dates.
        const std::optional<QDateTime> &da = k == u"creationDate" ? a.creationDate : a.modDate;
        const std::optional<QDateTime> &db = k == u"creationDate" ? b.creationDate : b.modDate;
        if (!da || !db)
            return missing(da.has_value(), db.has_value());
        return *da < *db ? -1 : (*db < *da ? 1 : 0);
    };
    // Equal entries answer false in both directions, as a strict ordering requires, so they keep
    // their earlier order. Reversing by negating the ascending result would call equal entries
    // smaller than each other.
    std::stable_sort(entries.begin(), entries.end(), [&](const SKPItemEntryPtr &a, const SKPItemEntryPtr &b) {
        // "special" ascending by plain comparison, whatever the direction: a missing one is the smallest.
        const int sa = a->special.value_or(-1);
        const int sb = b->special.value_or(-1);
        if (sa != sb)
            return sa < sb;
        const int c = compareKey(*a, *b);
        return ascending ? c < 0 : c > 0;
    });
}

// A renamed file has a new URL, so it appears once in removed and once in added. The removed
// pointers are the very ones from `entries`, which refresh() relies on.
Reconciliation reconcile(const SKPItemEntries &entries, const SKPItemEntries &fresh)
{
    // By URL through sets: a folder of thousands of files is compared in one pass each way.
    const auto urls = [](const SKPItemEntries &list) {
        QSet<QUrl> set;
        set.reserve(list.size());
        for (const SKPItemEntryPtr &e : list) {
            if (e->hasURL())
                set.insert(e->url);
        }
        return set;
    };
    const QSet<QUrl> shown = urls(entries);
    const QSet<QUrl> present = urls(fresh);
    Reconciliation result;
    for (const SKPItemEntryPtr &entry : entries) {
        if (entry->isRevealInFinder())
            continue;
        // An entry without a URL can't be matched to a file, so it counts as gone.
        if (!entry->hasURL() || !present.contains(entry->url))
            result.removed.append(entry);
    }
    for (const SKPItemEntryPtr &entry : fresh) {
        if (!shown.contains(entry->url))
            result.added.append(entry);
    }
    return result;
}

Refresh refresh(const SKPItemEntries &shown, const QString &folder, const TagColors &tags, const QString &key,
                bool ascending)
{
    Refresh result;
    result.change = reconcile(shown, listNames(folder));
    if (result.change.added.isEmpty() && result.change.removed.isEmpty()) {
        // Nothing came or went: a tag may have changed.
        result.colors.reserve(shown.size());
        // One list is appended per entry, an empty one where no tags are read, so that index i in
        // colors belongs to index i in `shown`.
        for (const SKPItemEntryPtr &entry : shown)
            result.colors.append(tags && !entry->isRevealInFinder() && entry->hasURL() ? tags(entry->url) : QList<qint64>());
        return result;
    }
    // Matching by pointer works because reconcile() hands back the same shared entries that
    // `shown` holds.
    QSet<const SKPItemEntry *> removed;
    removed.reserve(result.change.removed.size());
    for (const SKPItemEntryPtr &entry : std::as_const(result.change.removed))
        removed.insert(entry.get());
    result.entries.reserve(shown.size() + result.change.added.size());
    for (const SKPItemEntryPtr &entry : shown) {
        if (!removed.contains(entry.get()))
            result.entries.append(entry);
    }
    // Added entries go behind the kept ones before the stable sort, so on a tie a kept entry stays
    // ahead of a new one.
    result.entries.append(result.change.added);
    sort(result.entries, key, ascending);
    return result;
}

bool isInside(const QString &path, const QString &folder)
{
    // cleanPath() resolves "." and ".." in the text alone; symbolic links are not followed.
    const QString p = QDir::cleanPath(path);
    const QString f = QDir::cleanPath(folder);
    // Without this an empty folder would become the prefix "/" below and contain every absolute
    // path.
    if (f.isEmpty())
        return false;
    if (p == f)
        return true;
    // The slash makes the match end at a component: "/a/bc" is not inside "/a/b". The root already
    // ends in one, and "//" would match nothing.
    return p.startsWith(f.endsWith(u'/') ? f : f + u'/');
}

bool isPackage(const QString &path)
{
    static const QStringList kExtensions{QStringLiteral("rtfd"), QStringLiteral("app"), QStringLiteral("bundle"),
                                         QStringLiteral("notesthemebundle")};
    const QFileInfo info(path);
    // Both conditions count: a plain file ending in ".app" is no package, and lowering the suffix
    // lets "Notes.RTFD" match.
    return info.isDir() && kExtensions.contains(info.suffix().toLower());
}

} // namespace SKPListing
