// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One running instance per user. The first start listens on a local socket in the user's runtime
// folder (reachable by this user only); a later start hands its arguments to it and ends, so that
// two processes never edit the same notes.

#include "platform/base/clock.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <unordered_map>

class QLocalServer;
class QLocalSocket;

namespace platform {

class SingleInstance : public QObject
{
    Q_OBJECT
public:
    /// `name` names the socket inside the runtime folder; `folder` replaces that folder (tests).
    explicit SingleInstance(const QString &name, const QString &folder = {});
    ~SingleInstance() override;

    enum class Claim {
        /// This process is the running instance now.
        Running,
        /// Another instance runs and has this start's arguments.
        HandedOver,
        /// Something other than a socket is at the socket's path: with it there, no start could
        /// tell whether another runs, so none goes on. refusal() says what is there.
        Refused,
    };
    /// Becomes the running instance, or hands `arguments` to the one that runs.
    Claim claim(const QStringList &arguments);
    [[nodiscard]] QString socketPath() const { return m_path; }
    /// Why claim() refused, for the user.
    [[nodiscard]] QString refusal() const { return m_refusal; }

    /// The most a second start may send, in bytes; more is dropped unread.
    static constexpr qint64 kMaximumMessage = 64 * 1024;
    /// Connections served at once; more are closed at once.
    static constexpr int kMaximumConnections = 8;
    /// Connections accepted per second; more are closed at once.
    static constexpr int kMaximumConnectionsPerSecond = 10;
    /// Seconds a connection may take to send its message before it is closed.
    static constexpr double kIdleTimeout = 2.0;

Q_SIGNALS:
    /// Another start handed over its arguments. They come from anyone who can start the program:
    /// never take them as files, folders or options without checking.
    void activated(const QStringList &arguments);

private:
    void readFrom(QLocalSocket *socket);
    void accept(QLocalSocket *socket);

    QString m_path;
    QString m_refusal;
    int m_open = 0;
    /// When each of the last connections came, oldest first (seconds on the clock).
    QList<double> m_recent;
    /// The wait of each open connection for its message; it goes with the connection.
    std::unordered_map<QLocalSocket *, std::unique_ptr<Timer>> m_idle;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace platform
