// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Saved searches (".savedSearch" property lists): their raw query and scopes, and a search of our
// own that evaluates the query over the files below the scopes. Linux has no metadata index that
// answers these queries, so the search walks the scope folders itself and understands a subset of
// the query language:
//
//   comparisons  attribute op value, op one of = == != < > <= >=
//   attributes   kMDItemFSName, kMDItemDisplayName (the file name), kMDItemFSSize (bytes),
//                kMDItemContentType and kMDItemContentTypeTree (a few common type identifiers,
//                matched through the file's MIME type), kMDItemKind (the MIME type's description)
//   values       "text" with the wildcards * and ?, followed by the modifiers c (ignore case),
//                d (ignore accents) and w (match at the start of a word); numbers; the bare *
//   logic        && || ! and parentheses; "true" and "false"
//
// A query outside that subset is refused (no results, with the reason), never guessed at. The
// query is data: it is parsed here and never handed to a shell or another query engine. The
// scopes "kMDQueryScopeHome" and "kMDQueryScopeComputer" both mean the home folder: the whole
// file system is never walked.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace platform {

struct SavedSearchDefinition {
    QString rawQuery;
    /// Absolute folders to search below.
    QStringList scopes;
};

struct SavedSearchResult {
    QString path;
    QString displayName;
};

class SavedSearch
{
public:
    /// Larger saved-search files are not read.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;
    /// A search stops after this many matches, and after visiting this many items.
    static constexpr int kMaxResults = 10000;
    static constexpr int kMaxVisited = 200000;

    /// Reads the query and scopes of the saved search at `path`; nothing, with the reason, for a
    /// file that is no saved search.
    [[nodiscard]] static std::optional<SavedSearchDefinition> read(const QString &path, QString *error = nullptr);

    /// The query parsed; nothing, with the reason, for a query outside the subset above.
    [[nodiscard]] static std::optional<SavedSearch> parse(const QString &rawQuery, QString *error = nullptr);

    /// Whether the item at `path` matches.
    [[nodiscard]] bool matches(const QString &path) const;

    enum class SortKey { Name, CreationDate, ModificationDate, Type };
    /// The matches below `scopes`, sorted ascending by `key`. Runs on the calling thread (a worker);
    /// stops early, with what it found, once `cancelled` is set.
    [[nodiscard]] QList<SavedSearchResult> run(const QStringList &scopes, SortKey key,
                                               const std::atomic_bool *cancelled = nullptr) const;

    struct Node;

private:
    std::shared_ptr<const Node> m_root;
};

} // namespace platform
