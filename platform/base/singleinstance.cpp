// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/singleinstance.h"

#include "platform/base/clock.h"
#include "platform/base/log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace platform {

namespace {
constexpr int kTimeoutMs = 2000;

bool handOver(const QString &path, const QStringList &arguments)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kTimeoutMs))
        return false;
    QByteArray message = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    message.append('\n');
    socket.write(message);
    if (!socket.waitForBytesWritten(kTimeoutMs))
        return false;
    // The running instance closes once it has the message; that is the receipt.
    socket.waitForDisconnected(kTimeoutMs);
    return true;
}
} // namespace

SingleInstance::SingleInstance(const QString &name, const QString &folder)
{
    const QString dir = folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) : folder;
    m_path = QDir(dir).filePath(name);
}

SingleInstance::~SingleInstance()
{
    // The connections go while the counts they update are still there.
    m_server.reset();
}

SingleInstance::Claim SingleInstance::claim(const QStringList &arguments)
{
    // Two starts at once must not both become the running instance.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kTimeoutMs * 4);
    if (!lock.tryLock(kTimeoutMs * 2))
        qCWarning(lcPlatform) << "single instance: the start lock" << lock.fileName() << "stays taken; going on";
    if (handOver(m_path, arguments))
        return Claim::HandedOver;
    // Only a socket may be taken away: one left by a process that ended. Anything else there was
    // put by someone, and removing it, or running beside it, is not ours to decide.
    struct stat st {};
    if (::lstat(QFile::encodeName(m_path).constData(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
        const char *what = S_ISDIR(st.st_mode) ? "a folder" : S_ISLNK(st.st_mode) ? "a symbolic link"
                           : S_ISREG(st.st_mode) ? "a file" : "something other than a socket";
        m_refusal = QStringLiteral("%1 is %2, not the socket by which Skiffpane tells whether it runs already; "
                                   "remove it and start again")
                        .arg(m_path, QLatin1String(what));
        qCCritical(lcPlatform).noquote() << "single instance:" << m_refusal;
        return Claim::Refused;
    }
    QLocalServer::removeServer(m_path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qCWarning(lcPlatform).noquote() << "single instance: cannot listen on" << m_path << ":" << m_server->errorString();
        return Claim::Running;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection())
            accept(socket);
    });
    return Claim::Running;
}

void SingleInstance::accept(QLocalSocket *socket)
{
    const double now = Clock::current().now();
    while (!m_recent.isEmpty() && now - m_recent.first() >= 1.0)
        m_recent.removeFirst();
    // Any program of this user can connect: a flood is turned away at the door, unread.
    if (m_open >= kMaximumConnections || m_recent.size() >= kMaximumConnectionsPerSecond) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_recent.append(now);
    ++m_open;
    connect(socket, &QObject::destroyed, this, [this, socket] {
        --m_open;
        m_idle.erase(socket);
    });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
    // A connection that sends nothing is not held open.
    auto idle = std::make_unique<Timer>();
    idle->start(kIdleTimeout, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    m_idle[socket] = std::move(idle);
    readFrom(socket);
}

void SingleInstance::readFrom(QLocalSocket *socket)
{
    if (socket->bytesAvailable() > kMaximumMessage) {
        qCWarning(lcPlatform) << "single instance: dropped an oversized message from another start";
        socket->abort();
        return;
    }
    if (!socket->canReadLine())
        return;
    const QByteArray line = socket->readLine(kMaximumMessage);
    // One message per connection: the rest is not read.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->disconnectFromServer();
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    QStringList arguments;
    for (const QJsonValue &v : doc.array()) {
        if (v.isString())
            arguments.append(v.toString());
    }
    Q_EMIT activated(arguments);
}

} // namespace platform
