// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/itemtracker.h"

#include "platform/base/log.h"
#include "platform/storage/inotifyevents.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QSet>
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

// The one inotify instance of all trackers, and who listens on each of its watches. A watch on an
// inode that several trackers ask for is one watch (inotify answers the same descriptor): it
// carries the union of their masks and goes when the last of them lets it go.
class InotifyHub : public QObject
{
public:
    static InotifyHub *shared()
    {
        static QPointer<InotifyHub> hub;
        if (!hub && QCoreApplication::instance())
            hub = new InotifyHub(QCoreApplication::instance());
        return hub && hub->m_fd >= 0 ? hub.data() : nullptr;
    }

    int addWatch(const QString &path, quint32 mask, ItemTracker *tracker)
    {
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), mask | IN_MASK_ADD);
        if (wd >= 0 && !m_listeners[wd].contains(tracker))
            m_listeners[wd].append(tracker);
        return wd;
    }
    void removeWatch(int wd, ItemTracker *tracker)
    {
        const auto it = m_listeners.find(wd);
        if (it == m_listeners.end())
            return;
        it->removeOne(tracker);
        if (it->isEmpty()) {
            m_listeners.erase(it);
            inotify_rm_watch(m_fd, wd);
        }
    }
private:
    explicit InotifyHub(QObject *parent) : QObject(parent), m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd < 0) {
            qCWarning(lcPlatform) << "no inotify instance for following items:" << errnoText();
            return;
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &InotifyHub::readEvents);
    }
    ~InotifyHub() override
    {
        m_notifier.reset();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    void readEvents()
    {
        readInotifyEvents(m_fd, [this](const inotify_event &event) { dispatch(event.wd, event.mask, event.len > 0); });
    }
    void dispatch(int wd, quint32 mask, bool named)
    {
        if (mask & IN_Q_OVERFLOW) {
            // Events were lost: every tracker looks again.
            QSet<ItemTracker *> all;
            for (const QList<ItemTracker *> &trackers : std::as_const(m_listeners))
                for (ItemTracker *tracker : trackers)
                    all.insert(tracker);
            for (ItemTracker *tracker : std::as_const(all))
                tracker->handleEvent(-1, mask, false);
            return;
        }
        if (mask & IN_IGNORED) {
            // The inode is gone, and its watch with it.
            m_listeners.remove(wd);
            return;
        }
        // A copy: a tracker may stop (and let go of its watches) from inside.
        const QList<ItemTracker *> trackers = m_listeners.value(wd);
        for (ItemTracker *tracker : trackers) {
            if (m_listeners.value(wd).contains(tracker))
                tracker->handleEvent(wd, mask, named);
        }
    }

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QList<ItemTracker *>> m_listeners;
};

} // namespace

ItemTracker::ItemTracker(QObject *parent) : QObject(parent) {}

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
    InotifyHub *hub = InotifyHub::shared();
    if (!hub)
        return fail(QStringLiteral("no inotify"));
    m_itemWatch = hub->addWatch(path, IN_MOVE_SELF | IN_ATTRIB, this);
    if (m_itemWatch < 0)
        return fail(errnoText());
    m_lastPath = currentPath();
    watchAncestors(m_lastPath);
    m_callback = std::move(callback);
    m_latency = latencySeconds;
    m_lastDelivery.reset();
    return true;
}

void ItemTracker::stop()
{
    m_deliveryTimer.stop();
    unwatchAncestors();
    if (m_itemWatch >= 0) {
        if (InotifyHub *hub = InotifyHub::shared())
            hub->removeWatch(m_itemWatch, this);
    }
    if (m_item >= 0)
        ::close(m_item);
    m_item = m_itemWatch = -1;
    m_movePending = m_attributesPending = false;
}

void ItemTracker::unwatchAncestors()
{
    if (InotifyHub *hub = InotifyHub::shared()) {
        for (const int wd : std::as_const(m_ancestorWatches))
            hub->removeWatch(wd, this);
    }
    m_ancestorWatches.clear();
}

void ItemTracker::watchAncestors(const QString &path)
{
    unwatchAncestors();
    InotifyHub *hub = InotifyHub::shared();
    if (!hub)
        return;
    // The root folder cannot move; every other folder on the way can.
    QString folder = QFileInfo(path).absolutePath();
    while (!folder.isEmpty() && folder != u"/") {
        const int wd = hub->addWatch(folder, IN_MOVE_SELF | IN_ONLYDIR, this);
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

void ItemTracker::handleEvent(int wd, quint32 mask, bool named)
{
    if (mask & IN_Q_OVERFLOW) {
        m_movePending = m_attributesPending = true;
    } else if (mask & IN_MOVE_SELF) {
        // The inode itself moved: the item, or a folder on the way to it.
        if (wd != m_itemWatch && !m_ancestorWatches.contains(wd))
            return;
        m_movePending = true;
    } else if ((mask & IN_ATTRIB) && wd == m_itemWatch && !named) {
        // A folder's watch also reports its entries' attributes (with their names): not the item's.
        m_attributesPending = true;
    } else {
        return;
    }
    schedule();
}

void ItemTracker::schedule()
{
    if (m_deliveryTimer.isActive())
        return;
    double delay = kLeadingDelay;
    if (m_lastDelivery) {
        const double since = Clock::current().now() - *m_lastDelivery;
        if (since < m_latency)
            delay = std::max(kLeadingDelay, m_latency - since);
    }
    m_deliveryTimer.start(delay, [this] { deliver(); });
}

void ItemTracker::deliver()
{
    m_lastDelivery = Clock::current().now();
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
