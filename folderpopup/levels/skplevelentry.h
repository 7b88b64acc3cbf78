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
/// listFolder() that also hands `progress` the entries made so far, at sizes that double, so a
/// caller on another thread can show the first of a large folder before the rest is read.
std::optional<SKPItemEntries> listFolder(const QString &folder, const TagColors &tags, QString *error,
                                         const std::function<void(const SKPItemEntries &)> &progress);

/// The bare entries (name and URL) of the folder, for change tracking; empty when it cannot be listed.
[[nodiscard]] SKPItemEntries listNames(const QString &folder);

/// The distinct non-zero colour indexes of the file's tags, from the shared xattr service.
[[nodiscard]] QList<qint64> tagColors(const QUrl &url);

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

/// Whether `path` is `folder` or lies inside it, by whole path components.
[[nodiscard]] bool isInside(const QString &path, const QString &folder);
/// A directory the desktop shows as one item (a note package, a bundle, an application).
[[nodiscard]] bool isPackage(const QString &path);

} // namespace SKPListing
