// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Named notifications delivered synchronously to observers.
//
// post() calls every matching observer on the posting thread before it returns, in the order they
// were added. An observer removed while a notification is being delivered (by itself, by another
// observer, or by its context object dying) is not called afterwards. Callbacks may post, add and
// remove observers.

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace platform {

struct Notification {
    QString name;
    /// The object that posted it (may be null); not owned.
    QPointer<QObject> sender;
    QVariantMap userInfo;
};

/// Identifies one observer for removeObserver(). A default token identifies nothing.
struct ObserverToken {
    quint64 id = 0;
    [[nodiscard]] bool isValid() const { return id != 0; }
    friend bool operator==(const ObserverToken &, const ObserverToken &) = default;
};

class NotificationCenter
{
public:
    using Callback = std::function<void(const Notification &)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    /// The process's centre.
    [[nodiscard]] static NotificationCenter &defaultCenter();

    /// Calls `callback` for each notification named `name` (every name when empty) whose sender is
    /// `sender` (any sender when null). The observer goes away by itself when `context` is
    /// destroyed; a null context lives until removeObserver().
    ObserverToken addObserver(const QString &name, QObject *context, Callback callback, QObject *sender = nullptr);
    /// Removes the observer; an unknown or already removed token is ignored.
    void removeObserver(ObserverToken token);
    /// Removes every observer added with `context`.
    void removeObservers(QObject *context);
    /// Delivers a notification to the matching observers before returning.
    void post(const QString &name, QObject *sender = nullptr, const QVariantMap &userInfo = {});
    void post(const Notification &notification);

    /// The number of observers now registered (for tests and diagnostics).
    [[nodiscard]] int observerCount() const;

private:
    struct Observer;
    void contextDestroyed(QObject *context);

    mutable QMutex m_mutex;
    QList<std::shared_ptr<Observer>> m_observers;
    QHash<QObject *, QMetaObject::Connection> m_contextConnections;
    quint64 m_nextId = 1;
};

} // namespace platform
