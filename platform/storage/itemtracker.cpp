// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/itemtracker.h"

#include "platform/base/log.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

ItemTracker::ItemTracker(QObject *parent)
    : QObject(parent)
{
    m_latencyTimer.setSingleShot(true);
    connect(&m_latencyTimer, &QTimer::timeout, this, [this] {
        const QString path = currentPath();
        if (m_callback && !path.isEmpty())
            m_callback(path);
    });
}

ItemTracker::~ItemTracker()
{
    stop();
}

bool ItemTracker::start(const QString &path, double latencySeconds, Callback callback, QString *error)
{
    stop();
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        stop();
        return false;
    };
    if (!QFileInfo(path).isDir())
        return fail(QStringLiteral("no folder at %1").arg(path));
    const QByteArray encoded = QFile::encodeName(path);
    m_item = ::open(encoded.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_item < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (inotify_add_watch(m_inotify, encoded.constData(), IN_MOVE_SELF | IN_ONLYDIR) < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    m_callback = std::move(callback);
    m_latencyTimer.setInterval(int(latencySeconds * 1000));
    m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ItemTracker::readEvents);
    return true;
}

void ItemTracker::stop()
{
    m_notifier.reset();
    m_latencyTimer.stop();
    if (m_inotify >= 0)
        ::close(m_inotify);
    if (m_item >= 0)
        ::close(m_item);
    m_inotify = m_item = -1;
}

QString ItemTracker::currentPath() const
{
    if (m_item < 0)
        return {};
    char buffer[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(m_item);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || n >= ssize_t(sizeof buffer))
        return {};
    const QString path = QFile::decodeName(QByteArray(buffer, int(n)));
    // A removed folder reads as "/old/path (deleted)".
    if (!QFileInfo(path).isDir())
        return {};
    return path;
}

void ItemTracker::readEvents()
{
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(m_inotify, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t offset = 0; offset < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_MOVE_SELF)
                changed = true;
        }
    }
    if (changed && !m_latencyTimer.isActive())
        m_latencyTimer.start();
}

} // namespace platform
