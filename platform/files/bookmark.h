// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Bookmarks: opaque data that finds a file or folder again, kept in the user defaults and in
// folder-item files. The data is a binary property list of our own holding a format version, the
// path and the item's device and inode. Bookmark data comes back from files, so it is checked
// before use and never trusted.
//
// Access to a bookmarked item is always granted here; start and stop are counted so that callers
// keep them balanced as the platform expects.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

struct ResolvedBookmark {
    QString path;
    /// The item was found other than where and as the bookmark recorded it: make a new bookmark.
    bool stale = false;
};

class Bookmark
{
public:
    /// The current version written into bookmark data; newer versions are refused.
    static constexpr qint64 kVersion = 1;
    /// Larger data is not a bookmark of ours.
    static constexpr qsizetype kMaxSize = 64 * 1024;

    /// Bookmark data for the existing item at `path` (recorded by its canonical path).
    [[nodiscard]] static std::optional<QByteArray> create(const QString &path, QString *error = nullptr);

    /// While one is open in a thread, create() there works out the canonical path of each folder
    /// holding the items once and keeps it, and looks only at the item itself after that: a folder
    /// of ten thousand notes makes a bookmark of each on opening, and following every link of the
    /// same folder's path again for each costs more than reading the note. Nothing may move or
    /// relink those folders while it is open. Scopes nest.
    class SteadyFolders
    {
    public:
        SteadyFolders();
        ~SteadyFolders();
        SteadyFolders(const SteadyFolders &) = delete;
        SteadyFolders &operator=(const SteadyFolders &) = delete;
    };

    /// Finds the bookmarked item (same device, inode and kind): at its recorded path when it is
    /// still there; else at the first of `candidates` that holds it (stale); else at its recorded
    /// path when an item of the same kind replaced it there, as a save by renaming into place
    /// does (stale).
    /// Nothing, with the reason in `error`, for damaged data or an item that is gone.
    [[nodiscard]] static std::optional<ResolvedBookmark> resolve(const QByteArray &data,
                                                                 const QStringList &candidates = {},
                                                                 QString *error = nullptr);

    /// Starts access to a bookmarked item; always granted.
    static bool startAccessing(const QString &path);
    /// Ends one access started with startAccessing().
    static void stopAccessing(const QString &path);
    /// The number of accesses to `path` now open.
    [[nodiscard]] static int accessCount(const QString &path);
};

} // namespace platform
