// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/notificationcenter.h"

#include <QMutexLocker>

#include <atomic>

namespace platform {

// Keeps a list of observers and calls the matching ones on the posting thread. m_mutex guards the
// list, the context connections and the id counter. Records are shared, so post() can walk its own
// snapshot while others change the list; each removal path sets the record's removed flag, which
// makes a running post() skip it. A context has one destroyed connection, however many observers
// it owns.
struct NotificationCenter::Observer {
    quint64 id = 0;
    QString name;
    QObject *context = nullptr; // identity only; the connection below tells us when it dies
    QPointer<QObject> sender;
    // A QPointer is null both when no sender was asked for and after the sender has died. This
    // flag tells the two apart, so an observer of a dead sender does not start matching every
    // post.
    bool hasSender = false;
    Callback callback;
    // Atomic because post() reads it without holding the lock.
    std::atomic<bool> removed{false};
};

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    // The connected lambdas capture this, so they must be cut before the centre goes; a context
    // that outlives it would otherwise call into a destroyed object.
    QMutexLocker lock(&m_mutex);
    for (const QMetaObject::Connection &c : std::as_const(m_contextConnections))
        QObject::disconnect(c);
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const QString &name, QObject *context, Callback callback,
                                              QObject *sender)
{
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->context = context;
    observer->sender = sender;
    observer->hasSender = sender != nullptr;
    observer->callback = std::move(callback);

    QMutexLocker lock(&m_mutex);
    // Ids start at 1 and count up, which keeps 0 free for the invalid token.
    observer->id = m_nextId++;
    m_observers.append(observer);
    if (context && !m_contextConnections.contains(context)) {
        // Direct: removal must happen while the object dies, not later on its thread's loop.
        m_contextConnections.insert(context, QObject::connect(context, &QObject::destroyed, context,
                                                              [this, context] { contextDestroyed(context); },
                                                              Qt::DirectConnection));
    }
    return ObserverToken{observer->id};
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    if (!token.isValid())
        return;
    QMutexLocker lock(&m_mutex);
    for (qsizetype i = 0; i < m_observers.size(); ++i) {
        const std::shared_ptr<Observer> &o = m_observers.at(i);
        if (o->id != token.id)
            continue;
        o->removed = true;
        // `o` refers to an element of the list, so the context is read before removeAt() ends that
        // reference.
        QObject *context = o->context;
        m_observers.removeAt(i);
        if (context) {
            // The connection is shared by all observers of the context, so it goes only with the
            // last of them.
            const bool stillUsed = std::any_of(m_observers.cbegin(), m_observers.cend(),
                                               [context](const auto &other) { return other->context == context; });
            if (!stillUsed)
                QObject::disconnect(m_contextConnections.take(context));
        }
        return;
    }
}

void NotificationCenter::removeObservers(QObject *context)
{
    // A null context would otherwise match, and remove, every observer that was added without one.
    if (!context)
        return;
    QMutexLocker lock(&m_mutex);
    m_observers.removeIf([context](const std::shared_ptr<Observer> &o) {
        if (o->context != context)
            return false;
        o->removed = true;
        return true;
    });
    QObject::disconnect(m_contextConnections.take(context));
}

void NotificationCenter::contextDestroyed(QObject *context)
{
    QMutexLocker lock(&m_mutex);
    m_observers.removeIf([context](const std::shared_ptr<Observer> &o) {
        if (o->context != context)
            return false;
        o->removed = true;
        return true;
    });
    // If the entry stayed, a later object at the same address would be taken for already connected
    // and its observers would outlive it.
    m_contextConnections.remove(context);
}

void NotificationCenter::post(const QString &name, QObject *sender, const QVariantMap &userInfo)
{
    post(Notification{name, sender, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    // Deliver to the observers registered when the post began; the lock is not held during the
    // callbacks so they can post and add or remove observers.
    QList<std::shared_ptr<Observer>> snapshot;
    {
        QMutexLocker lock(&m_mutex);
        snapshot = m_observers;
    }
    QObject *sender = notification.sender.data();
    for (const std::shared_ptr<Observer> &o : std::as_const(snapshot)) {
        // Checked just before each call, because an earlier callback in this loop may have removed
        // this observer.
        if (o->removed)
            continue;
        if (!o->name.isEmpty() && o->name != notification.name)
            continue;
        // An observer bound to a sender matches nothing once that sender is gone, not even a post
        // with a null sender.
        if (o->hasSender && (o->sender.isNull() || o->sender.data() != sender))
            continue;
        if (o->callback)
            o->callback(notification);
    }
}

int NotificationCenter::observerCount() const
{
    QMutexLocker lock(&m_mutex);
    return static_cast<int>(m_observers.size());
}

} // namespace platform
