// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One entry of a folder level, and the listing, sorting and reconciling of a folder's entries.
// Nothing here needs a widget: the level (skpviewcontroller.h) shows what these make.
//
// Entries (skpitementry.h) are shared: an icon load in flight fills the entry it was asked for, and
// a level that dropped the entry meanwhile simply no longer shows it.

#include "folderpopup/views/skpitementry.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

/// The entries of a level, in display order.
using SKPItemEntries = QList<SKPItemEntryPtr>;

namespace SKPListing {

/// Names a listing skips: dot files and the custom-icon file "Icon\r".
[[nodiscard]] bool isSkippedName(const QString &name);

/// The Reveal in Finder pseudo entry, with `icon`.
[[nodiscard]] SKPItemEntryPtr revealInFinderEntry(const QImage &icon);

/// The folder's entries, in listing order, with names, URLs, tag colours, type descriptions and
/// dates; false, with the reason, when the folder cannot be listed (nothing at all is listed then).
/// `tags` answers the colour indexes of a file.
using TagColors = std::function<QList<qint64>(const QUrl &url)>;
[[nodiscard]] std::optional<SKPItemEntries> listFolder(const QString &folder, const TagColors &tags,
                                                        QString *error = nullptr);
/// The first batch listFolder() hands over; each later one holds twice as many entries.
inline constexpr qsizetype kFirstBatch = 64;
/// listFolder() reading the folder entry by entry, that also hands `progress` the entries made so
/// far, once there are kFirstBatch and again each time their count doubles, so a caller on another
/// thread can show the first of a large folder before the rest is read. Gives up (none, and no
/// error) once `cancel` is set.
std::optional<SKPItemEntries> listFolder(const QString &folder, const TagColors &tags, QString *error,
                                         const std::function<void(const SKPItemEntries &)> &progress,
                                         const std::atomic_bool *cancel);

/// The bare entries (name and URL) of the folder, for change tracking; empty when it cannot be listed.
[[nodiscard]] SKPItemEntries listNames(const QString &folder);

/// The distinct non-zero colour indexes of the file's tags, from the shared xattr service.
[[nodiscard]] QList<qint64> tagColors(const QUrl &url);
/// tagColors() for a worker, made on the main thread: it colours from the tag list as it is now.
[[nodiscard]] TagColors tagColorsOffMainThread();

/// The localized description of the type of the file, cached per type for the whole process; none
/// when the type cannot be read. Safe on any thread.
[[nodiscard]] std::optional<QString> typeDescription(const QString &path);
/// Fills the description cache with the types of the folder's files.
void preloadTypeDescriptions(const QString &folder);

/// Orders `entries` in place: "special" ascending first (Reveal in Finder last), then `key`
/// ("name" ignoring case, "creationDate", "modDate", "filetype"; none means "modDate") in the
/// direction given. An entry without a value orders first ascending and last descending. Stable.
void sort(SKPItemEntries &entries, const QString &key, bool ascending);

/// What changed between `entries` and a fresh listing, compared by URL (never by name).
struct Reconciliation {
    SKPItemEntries removed;
    SKPItemEntries added;
};
/// Reveal in Finder never counts as removed.
[[nodiscard]] Reconciliation reconcile(const SKPItemEntries &entries, const SKPItemEntries &fresh);

/// A change-tracking pass over a level's entries `shown`, made off the main thread (it lists the
/// folder, and reads every file's tags): what came and went; when something did, the entries to
/// show (`shown` less the removed, with the added, sorted by `key`); when nothing did, each shown
/// entry's tag colours afresh, in the order of `shown` (empty for Reveal in Finder). It only reads
/// the entries of `shown`.
struct Refresh {
    Reconciliation change;
    SKPItemEntries entries;
    QList<QList<qint64>> colors;
};
[[nodiscard]] Refresh refresh(const SKPItemEntries &shown, const QString &folder, const TagColors &tags,
                              const QString &key, bool ascending);

/// Whether `path` is `folder` or lies inside it, by whole path components.
[[nodiscard]] bool isInside(const QString &path, const QString &folder);
/// A directory the desktop shows as one item (a note package, a bundle, an application).
[[nodiscard]] bool isPackage(const QString &path);

} // namespace SKPListing
