// SPDX-License-Identifier: GPL-3.0-or-later
// A folder item's saved search: the document runs it as a live query and hands it to the popup.

#include "core/documents/documentslog.h"
#include "core/documents/ktdocument.h"
#include "platform/storage/metadataquery.h"

// Runs a saved search file as a live query, swapped into m_query under m_queryLock, and reports
// through one stored completion. The definition is read, its query text parsed, the signals
// connected and the query started; finish() and updated() then pass the query to the completion.
// If reading or parsing fails, m_query stays null, m_smartFolderProblem holds the reason and the
// completion is not called.
void KTDocument::searchSmartFolder(const QUrl &url, SmartFolderCompletion completion)
{
    m_completionBlock = std::move(completion);
    m_smartFolderProblem.clear();
    QString rawQuery;
    QStringList scopes{QStringLiteral("kMDQueryScopeComputer")};
    QStringList scopeProblems;
    QString error;
    if (const std::optional<platform::SavedSearchDefinition> definition = platform::SavedSearch::read(url.toLocalFile(), &error)) {
        rawQuery = definition->rawQuery;
        scopes = definition->scopes;
        scopeProblems = definition->scopeProblems;
    } else {
        m_smartFolderProblem = error;
    }
    const platform::SavedSearch::SortKey sortKey = platform::SavedSearch::sortKeyFor(m_model ? m_model->sortKey() : QString());

    std::unique_ptr<platform::MetadataQuery> old;
    {
        std::lock_guard lock(m_queryLock);
        old = std::move(m_query);
        // A read error skips parsing, so its message stays. A blank query sets its own message,
        // which the later isEmpty() check keeps from being overwritten.
        if (m_smartFolderProblem.isEmpty()) {
            std::optional<platform::SavedSearch> search;
            if (rawQuery.trimmed().isEmpty())
                m_smartFolderProblem = QStringLiteral("the saved search has no query");
            else
                search = platform::SavedSearch::parse(rawQuery, &error);
            if (search) {
                m_query = std::make_unique<platform::MetadataQuery>(*search, scopes, sortKey);
            } else if (m_smartFolderProblem.isEmpty()) {
                m_smartFolderProblem = QStringLiteral("the query cannot be read, %1").arg(error);
            }
        }
        if (m_query) {
            platform::MetadataQuery *query = m_query.get();
            // Notes and connections are in place before start(), so no signal it leads to is
            // missed.
            for (const QString &problem : std::as_const(scopeProblems))
                query->addNote(problem);
            // The first gathering, once; then every change.
            connect(query, &platform::MetadataQuery::didFinishGathering, this, [this, query] { finish(query); },
                    Qt::SingleShotConnection);
            connect(query, &platform::MetadataQuery::didUpdate, this, [this, query] { updated(query); });
            if (!query->start(true))
                qCWarning(lcDocuments) << "Query error";
        }
    }
    // The old query's worker is told to stop; it is never waited for.
    old.reset();
    if (!m_smartFolderProblem.isEmpty())
        qCWarning(lcDocuments).noquote() << QStringLiteral("error %1").arg(m_smartFolderProblem);
}

// Calls come in pairs: true returns with the lock held, false releases it. After the false call a
// new search may destroy the returned query.
platform::MetadataQuery *KTDocument::lockQuery(bool lock)
{
    if (lock)
        m_queryLock.lock();
    platform::MetadataQuery *query = m_query.get();
    if (!lock)
        m_queryLock.unlock();
    return query;
}

void KTDocument::stopSmartFolderSearch()
{
    // Destroyed on return, once the lock is released and the completion cleared.
    std::unique_ptr<platform::MetadataQuery> old;
    {
        std::lock_guard lock(m_queryLock);
        old = std::move(m_query);
    }
    m_completionBlock = {};
}

// A late signal from a replaced query fails the comparison with m_query and is dropped.
void KTDocument::finish(platform::MetadataQuery *query)
{
    if (m_completionBlock && query == m_query.get())
        m_completionBlock(query);
}

void KTDocument::updated(platform::MetadataQuery *query)
{
    if (m_completionBlock && query == m_query.get())
        m_completionBlock(query);
}

// A null string comes back empty but not null, without reaching SavedSearch::escape().
QString KTDocument::escape(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : platform::SavedSearch::escape(text);
}
