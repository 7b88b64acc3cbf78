// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/singleinstance.h"

#include "platform/base/log.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>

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

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim(const QStringList &arguments)
{
    // Two starts at once must not both become the running instance.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    lock.setStaleLockTime(kTimeoutMs * 4);
    if (!lock.tryLock(kTimeoutMs * 2))
        qCWarning(lcPlatform) << "single instance: the start lock" << lock.fileName() << "stays taken; going on";
    if (handOver(m_path, arguments))
        return false;
    // Nothing answers: a socket left by a process that ended is removed.
    QLocalServer::removeServer(m_path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_path)) {
        qCWarning(lcPlatform).noquote() << "single instance: cannot listen on" << m_path << ":" << m_server->errorString();
        return true;
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
            readFrom(socket);
        }
    });
    return true;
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
