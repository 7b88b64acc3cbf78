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
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

ItemTracker::ItemTracker(QObject *parent)
    : QObject(parent)
{
    m_deliveryTimer.setSingleShot(true);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &ItemTracker::deliver);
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
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("nothing at %1").arg(path));
    m_isFolder = info.isDir();
    const QByteArray encoded = QFile::encodeName(path);
    m_item = ::open(encoded.constData(), O_PATH | O_CLOEXEC);
    if (m_item < 0)
        return fail(errnoText());
    m_inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_inotify < 0)
        return fail(errnoText());
    m_itemWatch = inotify_add_watch(m_inotify, encoded.constData(), IN_MOVE_SELF | IN_ATTRIB);
    if (m_itemWatch < 0)
        return fail(errnoText());
    m_lastPath = currentPath();
    watchAncestors(m_lastPath);
    m_callback = std::move(callback);
    m_latencyMs = int(latencySeconds * 1000);
    m_sinceDelivery.invalidate();
    m_notifier = std::make_unique<QSocketNotifier>(m_inotify, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ItemTracker::readEvents);
    return true;
}

void ItemTracker::stop()
{
    m_notifier.reset();
    m_deliveryTimer.stop();
    if (m_inotify >= 0)
        ::close(m_inotify); // takes every watch with it
    if (m_item >= 0)
        ::close(m_item);
    m_inotify = m_item = m_itemWatch = -1;
    m_ancestorWatches.clear();
    m_movePending = m_attributesPending = false;
}

void ItemTracker::watchAncestors(const QString &path)
{
    for (const int wd : std::as_const(m_ancestorWatches))
        inotify_rm_watch(m_inotify, wd);
    m_ancestorWatches.clear();
    // The root folder cannot move; every other folder on the way can.
    QString folder = QFileInfo(path).absolutePath();
    while (!folder.isEmpty() && folder != u"/") {
        const int wd = inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), IN_MOVE_SELF | IN_ONLYDIR);
        if (wd >= 0 && wd != m_itemWatch && !m_ancestorWatches.contains(wd))
            m_ancestorWatches.append(wd);
        else if (wd < 0)
            qCWarning(lcPlatform) << "cannot watch" << folder << "for moves:" << errnoText();
        folder = QFileInfo(folder).absolutePath();
    }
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
    // A removed item reads as "/old/path (deleted)"; make sure the path names this very item.
    struct stat atPath {}, held {};
    if (::stat(QFile::encodeName(path).constData(), &atPath) != 0 || ::fstat(m_item, &held) != 0
        || atPath.st_dev != held.st_dev || atPath.st_ino != held.st_ino)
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
            if (event->mask & IN_Q_OVERFLOW) {
                m_movePending = m_attributesPending = changed = true;
            } else if (event->mask & IN_MOVE_SELF) {
                m_movePending = changed = true;
            } else if ((event->mask & IN_ATTRIB) && event->wd == m_itemWatch && event->len == 0) {
                // A folder's watch also reports its entries' attributes (with their names): not the item's.
                m_attributesPending = changed = true;
            }
        }
    }
    if (changed)
        schedule();
}

void ItemTracker::schedule()
{
    if (m_deliveryTimer.isActive())
        return;
    const int leading = int(kLeadingDelay * 1000);
    int delay = leading;
    if (m_sinceDelivery.isValid() && m_sinceDelivery.elapsed() < m_latencyMs)
        delay = std::max(leading, int(m_latencyMs - m_sinceDelivery.elapsed()));
    m_deliveryTimer.start(delay);
}

void ItemTracker::deliver()
{
    m_sinceDelivery.start();
    const bool moved = std::exchange(m_movePending, false);
    const bool attributes = std::exchange(m_attributesPending, false);
    if (moved) {
        const QString path = currentPath();
        if (!path.isEmpty() && path != m_lastPath) {
            m_lastPath = path;
            // The folders above are others now: watch the new way to the item.
            watchAncestors(path);
            // Kept for the call: the callback may well restart or end this tracker.
            const Callback callback = m_callback;
            if (callback)
                callback(path);
            return;
        }
    }
    if (attributes && m_attributesCallback) {
        const AttributesCallback callback = m_attributesCallback;
        callback();
    }
}

} // namespace platform
