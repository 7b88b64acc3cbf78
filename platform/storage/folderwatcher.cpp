// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/folderwatcher.h"

#include "platform/base/log.h"
#include "platform/storage/inotifyevents.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QSocketNotifier>
#include <QThread>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// Turns inotify events into batches of changed folder paths. start() opens the descriptor and
// watches the root and its subfolders; a socket notifier then calls readEvents, which maps each
// watch back to its path, keeps the watch tables in step with folders that come and go, and passes
// the path to noteChange. That queues it and starts a timer, whose deliver() hands the queue to
// the callback or, while delivery must wait, leaves it queued. If the root disappears, one watch
// on its parent replaces all others until the root is back.
constexpr uint32_t kMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
                           | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// Notes are flat files or one-level packages; deeper trees are watched only this far.
constexpr int kMaxDepth = 8;
// How often a held batch looks again whether it may be delivered.
constexpr double kRetryDelay = 0.1;

// Paths serve as table keys and are compared as text, so "/a/b/" and "/a/b" must come out the
// same. Links are not resolved.
QString cleanFolder(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    return clean;
}

} // namespace

// The two tables mirror each other: events arrive by descriptor, while scans and moved folders are
// looked up by path. Change both together.
struct FolderWatcher::Watches {
    QHash<int, QString> byDescriptor;
    QHash<QString, int> byPath;
    /// The watch on the root's parent while the root is gone; -1 otherwise.
    int parentOfLostRoot = -1;
    bool warnedAboutLimit = false;
};

FolderWatcher::FolderWatcher(QObject *parent) : QObject(parent), m_watches(std::make_unique<Watches>()) {}

FolderWatcher::~FolderWatcher()
{
    stop();
}

// Nothing is stored until the root's watch exists, so after a failure isRunning() is false and the
// earlier watch is gone.
bool FolderWatcher::start(const QString &folder, double latencySeconds, Callback callback, QString *error)
{
    stop();
    const QString root = cleanFolder(folder);
    // Non-blocking is what ends readInotifyEvents: reading an empty queue fails at once instead of
    // stalling the thread.
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("inotify: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The mask carries IN_ONLYDIR and IN_DONT_FOLLOW, so a plain file or a symbolic link as the
    // root is refused here.
    const int wd = inotify_add_watch(fd, QFile::encodeName(root).constData(), kMask);
    if (wd < 0) {
        if (error)
            *error = QStringLiteral("cannot watch %1: %2").arg(root, QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_root = root;
    m_latency = latencySeconds > 0 ? latencySeconds : 0;
    m_callback = std::move(callback);
    m_watches->byDescriptor.insert(wd, root);
    m_watches->byPath.insert(root, wd);
    // Needs m_fd, and runs after the root's watch is in place: a subfolder created meanwhile is
    // found by the scan or reported as an event.
    addWatchesBelow(root);
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    return true;
}

// Holds, the busy query, the recursion setting and the leading delay survive a stop; the callback
// does not.
void FolderWatcher::stop()
{
    m_latencyTimer.stop();
    m_retryTimer.stop();
    m_pending.clear();
    m_lastDelivery.reset();
    // Must go before the descriptor is closed, since it still listens on that number.
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd); // removes every watch with it
    m_fd = -1;
    m_watches->byDescriptor.clear();
    m_watches->byPath.clear();
    m_watches->parentOfLostRoot = -1;
    m_watches->warnedAboutLimit = false;
    m_callback = {};
}

// Is 0 while the root is lost, as the parent's watch is not in the table.
int FolderWatcher::watchCount() const
{
    return int(m_watches->byDescriptor.size());
}

void FolderWatcher::setBusyQuery(BusyQuery query)
{
    m_busy = std::move(query);
}

bool FolderWatcher::isEventLoopBusy()
{
    // The widget queries make sense only with a QApplication; under a plain QCoreApplication just
    // the loop level counts.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())
        && (QApplication::activeModalWidget() || QApplication::activePopupWidget()))
        return true;
    // The main loop is level 1; a menu, dialog or drag running exec() nests another.
    QThread *main = QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
    return main && main->loopLevel() > 1;
}

void FolderWatcher::addWatchesBelow(const QString &folder)
{
    if (!m_recursive)
        return;
    // Depth is the difference in slashes: below "/a/notes" (2), "/a/notes/x/y" (4) has depth 2. It
    // counts from the folder passed in, which for a later arrival is that folder and not the root.
    const int baseDepth = int(folder.count(u'/'));
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = cleanFolder(it.next());
        if (path.count(u'/') - baseDepth > kMaxDepth || m_watches->byPath.contains(path))
            continue;
        const int wd = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), kMask);
        if (wd < 0) {
            // One warning per start, as a reached watch limit would otherwise log a line for each
            // folder. The scan goes on with the rest.
            if (!m_watches->warnedAboutLimit)
                qCWarning(lcPlatform) << "cannot watch" << path << ":" << std::strerror(errno)
                                      << "(changes below it are seen only when its parent changes)";
            m_watches->warnedAboutLimit = true;
            continue;
        }
        m_watches->byDescriptor.insert(wd, path);
        m_watches->byPath.insert(path, wd);
    }
}

void FolderWatcher::readEvents()
{
    readInotifyEvents(m_fd, [this](const inotify_event &ev) {
        const inotify_event *event = &ev;
        // Must be tested first: an overflow event carries descriptor -1, which is also the value
        // of parentOfLostRoot while the root is present, so the next test would swallow it.
        if (event->mask & IN_Q_OVERFLOW) {
            noteChange(m_root); // events were lost: the whole folder must be looked at
            return;
        }
        if (event->wd == m_watches->parentOfLostRoot) {
            if ((event->mask & IN_ISDIR) && event->len && QFile::decodeName(event->name) == m_root.section(u'/', -1))
                rootReturned();
            return;
        }
        const QString folder = m_watches->byDescriptor.value(event->wd);
        // Events queued before a watch was dropped still arrive; their descriptor is no longer
        // known.
        if (folder.isEmpty())
            return;
        if (event->mask & IN_IGNORED) {
            m_watches->byDescriptor.remove(event->wd);
            // The path may have a newer watch already: if the folder was recreated and now has
            // watch 7, the end of old watch 3 must not remove that entry.
            if (m_watches->byPath.value(folder) == event->wd)
                m_watches->byPath.remove(folder);
            return;
        }
        const QString name = event->len ? QFile::decodeName(event->name) : QString();
        if ((event->mask & IN_ISDIR) && !name.isEmpty()) {
            const QString child = folder + u'/' + name;
            if (!m_recursive) {
                // A subfolder's arrival or leaving is a change of this folder, seen below.
            } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                // Watch first, then scan, so that subfolders created before the watch took hold
                // are found too.
                const int wd = inotify_add_watch(m_fd, QFile::encodeName(child).constData(), kMask);
                if (wd >= 0) {
                    m_watches->byDescriptor.insert(wd, child);
                    m_watches->byPath.insert(child, wd);
                    addWatchesBelow(child);
                }
            } else if (event->mask & IN_MOVED_FROM) {
                // The moved tree's watches now name old paths: drop them, its new place adds its own.
                const QString prefix = child + u'/';
                for (auto i = m_watches->byPath.begin(); i != m_watches->byPath.end();) {
                    // The slash in the prefix keeps a move of "a" from dropping the watches of
                    // "ab".
                    if (i.key() == child || i.key().startsWith(prefix)) {
                        inotify_rm_watch(m_fd, i.value());
                        m_watches->byDescriptor.remove(i.value());
                        i = m_watches->byPath.erase(i);
                    } else {
                        ++i;
                    }
                }
            }
        }
        // A subfolder that is gone is reported as a change of its parent: "/n/a/b" gives "/n/a".
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            if (folder == m_root)
                rootLost();
            else
                noteChange(folder.section(u'/', 0, -2));
            return;
        }
        noteChange(folder);
    });
}

void FolderWatcher::rootLost()
{
    qCWarning(lcPlatform) << "the watched folder" << m_root << "was removed or moved; waiting for it to come back";
    // A moved folder's watches would report its new place under the old paths: drop them all.
    for (auto it = m_watches->byDescriptor.cbegin(); it != m_watches->byDescriptor.cend(); ++it)
        inotify_rm_watch(m_fd, it.key());
    // Removing a watch queues a last event for it; with the tables empty, readEvents ignores
    // those.
    m_watches->byDescriptor.clear();
    m_watches->byPath.clear();
    const QString parent = m_root.section(u'/', 0, -2);
    m_watches->parentOfLostRoot = inotify_add_watch(m_fd, QFile::encodeName(parent.isEmpty() ? QStringLiteral("/") : parent).constData(),
                                                    IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
    noteChange(m_root);
}

void FolderWatcher::rootReturned()
{
    // The root is watched before the parent's watch is given up, so a failure leaves the wait for
    // its return intact.
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(m_root).constData(), kMask);
    if (wd < 0)
        return; // gone again already: the parent's watch stays
    inotify_rm_watch(m_fd, m_watches->parentOfLostRoot);
    m_watches->parentOfLostRoot = -1;
    m_watches->byDescriptor.insert(wd, m_root);
    m_watches->byPath.insert(m_root, wd);
    addWatchesBelow(m_root);
    qCInfo(lcPlatform) << "the watched folder" << m_root << "is back";
    noteChange(m_root);
}

void FolderWatcher::noteChange(const QString &folder)
{
    if (!m_pending.contains(folder))
        m_pending.append(folder);
    // A running timer is not restarted, so steady writing cannot put off delivery forever; the
    // folder just joins the waiting batch.
    if (m_latencyTimer.isActive() || m_retryTimer.isActive())
        return;
    const auto deliverLater = [this](double delay) { m_latencyTimer.start(delay, [this] { deliver(); }); };
    if (m_leadingDelay <= 0) {
        deliverLater(m_latency);
        return;
    }
    // No earlier delivery counts as a quiet time. With a latency of 3 and a leading delay of 0.5,
    // a change 1 s after a delivery waits 2 s, one after 2.8 s waits 0.5 s, and one after 4 s
    // waits 0.5 s.
    const double since = m_lastDelivery ? Clock::current().now() - *m_lastDelivery : m_latency;
    deliverLater(since >= m_latency ? m_leadingDelay : std::max(m_leadingDelay, m_latency - since));
}

bool FolderWatcher::mustWait() const
{
    if (m_holds > 0)
        return true;
    // A query that was set replaces the default test and is not added to it.
    return m_busy ? m_busy() : isEventLoopBusy();
}

void FolderWatcher::deliver()
{
    if (m_pending.isEmpty())
        return;
    if (mustWait()) {
        // Nothing signals the end of a menu or dialog, so that case is polled.
        if (m_holds == 0) // a hold ends with its own delivery
            m_retryTimer.start(kRetryDelay, [this] { deliver(); });
        return;
    }
    // Emptied before the callback runs, so changes noted during it start a new batch.
    const QStringList batch = std::exchange(m_pending, {});
    m_lastDelivery = Clock::current().now();
    const Callback callback = m_callback; // the callback may restart this watcher
    if (callback)
        callback(batch);
}

FolderWatcher::Hold::Hold(FolderWatcher &watcher) : m_watcher(&watcher)
{
    ++watcher.m_holds;
}

FolderWatcher::Hold::~Hold()
{
    if (!m_watcher)
        return;
    // Only the last of nested holds triggers delivery. A running latency timer is left to deliver
    // at its own time.
    if (--m_watcher->m_holds == 0 && !m_watcher->m_pending.isEmpty() && !m_watcher->m_latencyTimer.isActive())
        m_watcher->m_retryTimer.start(0, [watcher = m_watcher.data()] { watcher->deliver(); });
}

} // namespace platform
