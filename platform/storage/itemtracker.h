// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Follows one file or folder itself (not what is inside it): reports when it was moved or given a
// new name, with the path it has now, also when that came from a folder above it being moved or
// renamed. A move to the Trash counts as a move. The tracker holds a path descriptor on the item,
// so the new place is known exactly, whatever folder it went to; the descriptor also keeps a
// removed item's inode alive, so a removal is not reported (the current path then reads as empty).
// Changes of the item's own attributes (tags, labels, permissions) are reported too, apart.
//
// inotify reports only the move of a watched inode itself, so every folder on the way to the item
// is watched for its own move as well (a handful of watches per item, none for what lies inside).
// All trackers share one inotify instance and its watches (folders above several items are
// watched once): the instances a user may open are few (often 128), the items are not.
//
// A change is delivered `leadingDelay` after it when nothing was delivered in the last `latency`,
// else `latency` after the previous delivery: an isolated change shows at once, a burst arrives
// once per latency at most.

#include "platform/base/clock.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

class ItemTracker : public QObject
{
    Q_OBJECT
public:
    /// `currentPath` is the item's path now.
    using Callback = std::function<void(const QString &currentPath)>;
    /// The item's own attributes changed (extended attributes among them).
    using AttributesCallback = std::function<void()>;

    /// The delay of a change that follows a quiet time, in seconds.
    static constexpr double kLeadingDelay = 0.2;

    explicit ItemTracker(QObject *parent = nullptr);
    ~ItemTracker() override;

    /// Follows the file or folder at `path`; stops an earlier one first. False, with the reason in
    /// `error`, when it cannot be followed (missing, no inotify).
    bool start(const QString &path, double latencySeconds, Callback callback, QString *error = nullptr);
    /// Called on changes of the item's own attributes; set before or after start().
    void setAttributesCallback(AttributesCallback callback) { m_attributesCallback = std::move(callback); }
    void stop();
    [[nodiscard]] bool isRunning() const { return m_itemWatch >= 0; }
    /// Where the item is now, from the held descriptor; empty when it is gone or nothing is followed.
    [[nodiscard]] QString currentPath() const;
    /// The inotify watches held: the item and the folders above it (the root excepted).
    [[nodiscard]] int watchCount() const { return int(m_ancestorWatches.size()) + (m_itemWatch >= 0 ? 1 : 0); }

    /// One event of the shared instance on a watch of this tracker (the hub calls it).
    void handleEvent(int wd, quint32 mask, bool named);

private:
    void watchAncestors(const QString &path);
    void unwatchAncestors();
    void schedule();
    void deliver();

    int m_item = -1;
    int m_itemWatch = -1;
    bool m_isFolder = false;
    QList<int> m_ancestorWatches;
    QString m_lastPath;
    Callback m_callback;
    AttributesCallback m_attributesCallback;
    Timer m_deliveryTimer;
    /// When the last delivery ran, on the clock; unset before the first.
    std::optional<double> m_lastDelivery;
    double m_latency = 3.0;
    bool m_movePending = false;
    bool m_attributesPending = false;
};

} // namespace platform
