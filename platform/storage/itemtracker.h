// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Follows one folder itself (not what is inside it): reports when it was moved or given a new
// name, with the path it has now. A folder moved to the Trash counts as moved. The tracker holds a
// path descriptor on the folder, so the new place is known exactly, whatever folder it went to; the
// descriptor also keeps a removed folder's inode alive, so a removal is not reported (the current
// path then reads as empty).
//
// Changes are delivered `latency` after the first one of a burst, once per burst.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class ItemTracker : public QObject
{
    Q_OBJECT
public:
    /// `currentPath` is the folder's path now.
    using Callback = std::function<void(const QString &currentPath)>;

    explicit ItemTracker(QObject *parent = nullptr);
    ~ItemTracker() override;

    /// Follows the folder at `path`; stops an earlier one first. False, with the reason in `error`,
    /// when it cannot be followed (missing, not a folder, no inotify).
    bool start(const QString &path, double latencySeconds, Callback callback, QString *error = nullptr);
    void stop();
    [[nodiscard]] bool isRunning() const { return m_inotify >= 0; }
    /// Where the folder is now, from the held descriptor; empty when it is gone or nothing is followed.
    [[nodiscard]] QString currentPath() const;

private:
    void readEvents();

    int m_inotify = -1;
    int m_item = -1;
    Callback m_callback;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_latencyTimer;
};

} // namespace platform
