// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One running instance per user. The first start listens on a local socket in the user's runtime
// folder (reachable by this user only); a later start hands its arguments to it and ends, so that
// two processes never edit the same notes.

#include <QObject>
#include <QStringList>

#include <memory>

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

    /// Becomes the running instance and answers true; or, when another instance runs, hands it
    /// `arguments` and answers false.
    bool claim(const QStringList &arguments);
    [[nodiscard]] QString socketPath() const { return m_path; }

    /// The most a second start may send, in bytes; more is dropped unread.
    static constexpr qint64 kMaximumMessage = 64 * 1024;

Q_SIGNALS:
    /// Another start handed over its arguments. They come from anyone who can start the program:
    /// never take them as files, folders or options without checking.
    void activated(const QStringList &arguments);

private:
    void readFrom(QLocalSocket *socket);

    QString m_path;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace platform
