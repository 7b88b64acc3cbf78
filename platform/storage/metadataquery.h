// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A live saved-search query: a worker thread walks the scopes, evaluates the query on every item,
// then follows the scopes' folders through inotify and re-evaluates what changed, until stopped.
// The owner (main thread) hears didFinishGathering() once and didUpdate() after every change, each
// within kLatency of the change; it reads the results from any thread.
//
// While live the worker sleeps in poll() on inotify and a wake-up descriptor: no CPU while idle.
// Watches are capped (half the system's inotify limit, at most kMaxWatches); past the cap the
// query says so in its notes and what lies beyond is seen only by a new query. A stop never
// waits for a worker stuck in the file system: the worker is left to end on its own.

#include "platform/storage/savedsearch.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

class MetadataQuery : public QObject
{
    Q_OBJECT
public:
    /// Changes arrive this long after the first of a burst (seconds).
    static constexpr double kLatency = 0.5;
    static constexpr int kMaxWatches = 65536;
    /// The walk stops after this many items, the results after this many matches (said in the notes).
    static constexpr int kMaxVisited = 2'000'000;
    static constexpr int kMaxResults = 200'000;

    using Results = std::shared_ptr<const QList<SavedSearchResult>>;

    MetadataQuery(SavedSearch search, QStringList scopes, SavedSearch::SortKey sortKey = SavedSearch::SortKey::Name,
                  QObject *parent = nullptr);
    ~MetadataQuery() override;

    /// Starts gathering (and then live updates when `live`). False when the worker cannot start.
    bool start(bool live = true);
    /// Stops the worker; results stay as they were.
    void stop();
    [[nodiscard]] bool isRunning() const;
    [[nodiscard]] bool isGathering() const;

    /// The results now, sorted by the sort key (any thread).
    [[nodiscard]] Results results() const;
    [[nodiscard]] int resultCount() const;
    /// Messages for the user (scopes not searched, the watch cap, limits), each once (any thread).
    [[nodiscard]] QStringList notes() const;
    /// Adds a message for the user (before start(), from the main thread).
    void addNote(const QString &note);
    /// Seconds from start() to the first match, and to the end of gathering; negative until then.
    [[nodiscard]] double firstResultSeconds() const;
    [[nodiscard]] double gatheringSeconds() const;
    /// Folders watched now.
    [[nodiscard]] int watchCount() const;

    /// Stops every running query (at quit, before the application's objects go).
    static void stopAll();

    struct State;

signals:
    void didFinishGathering();
    void didUpdate();
    void notesChanged();

private:
    std::shared_ptr<State> m_state;
    SavedSearch m_search;
    QStringList m_scopes;
    SavedSearch::SortKey m_sortKey;
};

} // namespace platform

#include <functional>

namespace platform {
/// Replaces the test for "the user can read this scope" (tests run as root); empty restores it.
void setMetadataQueryAccessCheckForTesting(std::function<bool(const QString &)> check);
}
