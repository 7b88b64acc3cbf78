// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One entry of a folder level, and the listing, sorting and reconciling of a folder's entries.
// Nothing here needs a widget: the level (skpviewcontroller.h) shows what these make.
//
// Entries are shared: an icon load in flight fills the entry it was asked for, and a level that
// dropped the entry meanwhile simply no longer shows it.

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

struct SKPLevelEntryData {
    /// The file's last path component; "Reveal in Finder", "Access Denied" or "Loading" for the
    /// pseudo entries and saved-search placeholders.
    QString name;
    /// The file; the Reveal in Finder marker; "accessdenied:"; empty on a placeholder.
    QUrl url;
    /// The icon or thumbnail; null until loaded.
    QImage icon;
    /// Colour indexes of the file's tags, distinct and non-zero, in first-seen order.
    QList<qint64> colors;
    std::optional<QString> filetype;
    std::optional<QDateTime> modDate;
    std::optional<QDateTime> creationDate;
    /// 1 for Reveal in Finder, 0 for listed files; none on results and on entries added by change tracking.
    std::optional<int> special;
    /// Saved-search results while dimming is on.
    std::optional<bool> inaccessible;
    /// A load for this entry is in flight: the next cell request does not queue another.
    bool loading = false;

    [[nodiscard]] bool hasURL() const { return !url.isEmpty(); }
    [[nodiscard]] bool isRevealInFinder() const;
    [[nodiscard]] bool isAccessDenied() const { return url == QUrl(QStringLiteral("accessdenied:")); }
};
using SKPLevelEntry = std::shared_ptr<SKPLevelEntryData>;
using SKPLevelEntries = QList<SKPLevelEntry>;

namespace SKPListing {

/// Names a listing skips: dot files and the custom-icon file "Icon\r".
[[nodiscard]] bool isSkippedName(const QString &name);

/// The Reveal in Finder pseudo entry, with `icon`.
[[nodiscard]] SKPLevelEntry revealInFinderEntry(const QImage &icon);

/// The folder's entries, in listing order, with names, URLs, tag colours, type descriptions and
/// dates; false, with the reason, when the folder cannot be listed (nothing at all is listed then).
/// `tags` answers the colour indexes of a file.
using TagColors = std::function<QList<qint64>(const QUrl &url)>;
[[nodiscard]] std::optional<SKPLevelEntries> listFolder(const QString &folder, const TagColors &tags,
                                                        QString *error = nullptr);

/// The bare entries (name and URL) of the folder, for change tracking; empty when it cannot be listed.
[[nodiscard]] SKPLevelEntries listNames(const QString &folder);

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
void sort(SKPLevelEntries &entries, const QString &key, bool ascending);

/// What changed between `entries` and a fresh listing, compared by URL (never by name).
struct Reconciliation {
    SKPLevelEntries removed;
    SKPLevelEntries added;
};
/// Reveal in Finder never counts as removed.
[[nodiscard]] Reconciliation reconcile(const SKPLevelEntries &entries, const SKPLevelEntries &fresh);

/// Whether `path` is `folder` or lies inside it, by whole path components.
[[nodiscard]] bool isInside(const QString &path, const QString &folder);
/// A directory the desktop shows as one item (a note package, a bundle, an application).
[[nodiscard]] bool isPackage(const QString &path);

} // namespace SKPListing
