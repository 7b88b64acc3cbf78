// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Saved searches (".savedSearch" property lists): their raw query and scopes, and the query
// language, evaluated here over files (Linux has no metadata index that answers it).
//
//   logic        && || ! and parentheses; true and false; a bare * is true
//   comparisons  attribute op value, op one of == = != < > <= >=; InRange(attribute, low, high)
//                (both ends included)
//   values       "text" or 'text' with the wildcards * and ? (a backslash escapes), followed by
//                modifiers in any combination, or with them in brackets after the operator (==[cd]):
//                c ignores case, d ignores accents, w matches from the start of any word (words
//                split at spaces, punctuation and case changes); s is accepted and changes nothing.
//                Numbers (decimal, exponent, 0x hex). Dates: $time.now, $time.today,
//                $time.yesterday, $time.this_week, $time.this_month, $time.this_year, each with an
//                optional offset in its unit ($time.this_week(-1)); $time.iso(2024-05-01T10:00:00Z);
//                or plain seconds since 2001-01-01 00:00 UTC. Times are in the local time zone,
//                weeks start on the locale's first day.
//   attributes   see MetadataAttribute; * and ** compare every text attribute, the text content
//                included. An attribute the evaluator does not know makes its comparison false
//                (unknownAttributes() names it).
//
// The query is data: it is parsed here and never handed to a shell or another query engine. Its
// size and nesting are capped, and patterns match without backtracking.

#include "platform/storage/metadataitem.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

struct SavedSearchDefinition {
    QString rawQuery;
    /// Absolute folders to search below, and named scopes (SavedSearch::isScopeName), which the
    /// query expands when it runs.
    QStringList scopes;
    /// What was wrong with scopes that were dropped, for the user.
    QStringList scopeProblems;
};

struct SavedSearchResult {
    /// Empty for an access-denied result (a scope that cannot be read).
    QString path;
    QString displayName;
};

class SavedSearch
{
public:
    /// Larger saved-search files are not read.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;
    /// Longer queries are refused, as are queries nested deeper or with more comparisons.
    static constexpr int kMaxQueryLength = 64 * 1024;
    static constexpr int kMaxDepth = 100;
    static constexpr int kMaxComparisons = 4096;
    /// Seconds between 1970 and the reference date that plain date numbers count from.
    static constexpr double kReferenceDateOffset = 978307200.0;

    /// Reads the query and scopes of the saved search at `path`: the "FXScopeArrayOfPaths" of
    /// "SearchCriteria", else the "SearchScopes" of "RawQueryDict", else the computer. Nothing,
    /// with the reason, for a file that is no saved search.
    [[nodiscard]] static std::optional<SavedSearchDefinition> read(const QString &path, QString *error = nullptr);
    /// Expands a named scope (kMDQueryScopeHome, kMDQueryScopeComputer, kMDQueryScopeNetwork and
    /// their indexed forms) into folders; a path ("~" for home) gives itself; nothing otherwise.
    [[nodiscard]] static std::optional<QStringList> expandScope(const QString &scope);
    /// Whether `scope` is one of the named scopes.
    [[nodiscard]] static bool isScopeName(const QString &scope);

    /// The query parsed; nothing, with the reason and where it is, for a query that cannot be.
    [[nodiscard]] static std::optional<SavedSearch> parse(const QString &rawQuery, QString *error = nullptr);

    /// The attribute names in the query that are not understood here, each once, in order.
    [[nodiscard]] QStringList unknownAttributes() const;
    /// Whether evaluating may read file contents.
    [[nodiscard]] bool readsTextContent() const;

    /// The query's $time values resolved at `now` (local time): one pass of evaluation uses one.
    [[nodiscard]] std::vector<double> resolveTimes(const QDateTime &now) const;
    /// When the calendar times the query names ($time.today, .yesterday, .this_week, ...) next
    /// move on, after `now`: the coming local midnight. Nothing when it names none (times counted
    /// from $time.now move every second and are resolved again on each change instead).
    [[nodiscard]] std::optional<QDateTime> nextCalendarChange(const QDateTime &now) const;
    /// Whether the item matches, with times resolved by resolveTimes().
    [[nodiscard]] bool matches(MetadataItem &item, const std::vector<double> &times) const;
    /// Whether the file at `path` matches now.
    [[nodiscard]] bool matches(const QString &path) const;

    /// The order of results, from a folder item's sort key: "filetype" the kind, "modDate" the
    /// content change date, "creationDate" the creation date, anything else the display name.
    enum class SortKey { Name, CreationDate, ModificationDate, Type };
    [[nodiscard]] static SortKey sortKeyFor(const QString &modelSortKey);

    /// A copy of `text` with a backslash before every double quote and asterisk, to put text
    /// into a quoted query value.
    [[nodiscard]] static QString escape(const QString &text);

    struct Node;
    struct TimeValue;

private:
    std::shared_ptr<const Node> m_root;
    std::shared_ptr<const std::vector<TimeValue>> m_times;
    QStringList m_unknown;
    bool m_readsText = false;
};

} // namespace platform
