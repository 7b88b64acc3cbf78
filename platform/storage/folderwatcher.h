// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Watches a folder and everything below it (or the folder alone) through inotify and hands changes
// on in batches.
//
// A batch starts with the first change after the previous delivery and is delivered `latency` after
// that change, so a burst of writes arrives as one batch. Each batch lists the folders in which
// something changed (not single files), in the order they first changed, each once. Only changes
// after start() are seen; nothing is replayed.
//
// When the folder itself is removed or moved away, that is reported as a change of the folder, and
// the watch resumes (with a change reported) once a folder of that name is back in its parent.
//
// Delivery waits while a modal dialog, a popup menu or a nested event loop runs, and while a Hold
// is alive: the changes stay queued and arrive as one batch once the way is clear, so callbacks
// never run in the middle of a modal session or a folder move.

#include "platform/base/clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace platform {

class FolderWatcher : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const QStringList &changedFolders)>;
    /// True while delivery must wait (a modal session, a menu, a nested event loop).
    using BusyQuery = std::function<bool()>;

    /// The latency used where no other is given, in seconds.
    static constexpr double kDefaultLatency = 3.0;

    explicit FolderWatcher(QObject *parent = nullptr);
    ~FolderWatcher() override;

    /// Starts watching `folder` (recursively unless set otherwise); each batch goes to `callback`. Stops an earlier watch
    /// first. False, with the reason in `error`, when the folder cannot be watched.
    bool start(const QString &folder, double latencySeconds, Callback callback, QString *error = nullptr);
    /// False: start() watches the folder alone, not its subfolders (one watch, whatever the tree
    /// below holds). Takes effect at the next start().
    void setRecursive(bool recursive) { m_recursive = recursive; }
    /// A change after a quiet time (nothing delivered for `latency`) is delivered `seconds` after
    /// it instead of `latency`; later ones of a burst still wait for the latency since that
    /// delivery. 0 (the default): every batch waits the latency.
    void setLeadingDelay(double seconds) { m_leadingDelay = seconds > 0 ? seconds : 0; }
    [[nodiscard]] bool isRecursive() const { return m_recursive; }
    /// Stops watching and drops changes not yet delivered.
    void stop();
    [[nodiscard]] bool isRunning() const { return m_fd >= 0; }
    [[nodiscard]] QString folder() const { return m_root; }
    [[nodiscard]] double latency() const { return m_latency; }
    /// The folders watched now (the root and its subfolders).
    [[nodiscard]] int watchCount() const;

    /// Replaces the test for "delivery must wait"; an empty function restores the default (a modal
    /// widget, a popup or an event loop nested in the main one).
    void setBusyQuery(BusyQuery query);
    /// The default busy test.
    [[nodiscard]] static bool isEventLoopBusy();

    /// Holds delivery while it lives (nesting allowed); queued changes arrive after the last one ends.
    class Hold
    {
    public:
        explicit Hold(FolderWatcher &watcher);
        ~Hold();
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        QPointer<FolderWatcher> m_watcher;
    };

private:
    struct Watches;
    void readEvents();
    void addWatchesBelow(const QString &folder);
    void noteChange(const QString &folder);
    /// The root was removed or moved away: watch its parent for its return.
    void rootLost();
    void rootReturned();
    void deliver();
    [[nodiscard]] bool mustWait() const;

    int m_fd = -1;
    QString m_root;
    double m_latency = kDefaultLatency;
    bool m_recursive = true;
    double m_leadingDelay = 0;
    /// When the last batch was delivered, on the clock; unset before the first.
    std::optional<double> m_lastDelivery;
    Callback m_callback;
    BusyQuery m_busy;
    int m_holds = 0;
    std::unique_ptr<Watches> m_watches;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QStringList m_pending;
    Timer m_latencyTimer;
    Timer m_retryTimer;
};

} // namespace platform
