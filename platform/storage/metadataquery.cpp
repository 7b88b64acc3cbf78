// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/metadataquery.h"

#include "platform/base/log.h"
#include "platform/storage/wildcardpattern.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <limits>
#include <optional>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>

namespace platform {

// Runs one saved search on a detached thread and hands its results to the owner through a shared
// State. start() builds a fresh State and a Worker; the Worker collects matches in its own
// m_found, and publish() turns them into a sorted list that it swaps into State under the mutex
// before it posts a signal. After gathering, a live Worker turns inotify events into
// re-evaluations and publishes again. stop() clears the receiver, sets the cancel flag and wakes
// the poll, without joining the thread. Both sides hold State by shared_ptr, so it outlives
// whichever of them ends first.
struct MetadataQuery::State {
    std::mutex mutex;
    MetadataQuery *receiver = nullptr; ///< nulled by the owner, under `mutex`, before it goes
    Results results = std::make_shared<const QList<SavedSearchResult>>();
    QStringList notes;
    // Seconds on the worker's clock. Negative means "not yet": evaluate() tests for that to record
    // just the first match.
    double firstResult = -1;
    double gathered = -1;
    // Set by a stop and never cleared, which is why start() needs a new State for each run.
    std::atomic_bool cancel{false};
    std::atomic_bool running{false};
    std::atomic_bool gathering{false};
    std::atomic_int watches{0};
    // Polled by liveLoop() beside inotify. It is -1 when eventfd() failed, and start() then
    // refuses to run, because a worker asleep in poll() could not be woken.
    int wakeFd = -1;
    std::condition_variable ended;

    State() { wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
    ~State()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }
    // An eventfd adds up its writes, so several wakes before the worker reads merge into one. The
    // result of the write can be ignored: it would block only when the counter is full, and then a
    // wake is already pending.
    void wake() const
    {
        if (wakeFd >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(wakeFd, &one, sizeof one);
        }
    }
    // The flag is set before the write, so a worker woken by the descriptor finds it set and
    // leaves its loop.
    void cancelAndWake()
    {
        cancel.store(true);
        wake();
    }
};

namespace {

// IN_CLOSE_WRITE stands in for IN_MODIFY: a file is looked at again when its writer closes it, not
// at each write. IN_EXCL_UNLINK silences files that are already deleted but still held open.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_CLOSE_WRITE
                                | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

std::mutex &registryMutex()
{
    static std::mutex m;
    return m;
}

// Holds weak pointers, so being listed does not keep a State alive; expired entries are swept out
// by start(). Access it only with registryMutex() held.
std::vector<std::weak_ptr<MetadataQuery::State>> &registry()
{
    static std::vector<std::weak_ptr<MetadataQuery::State>> r;
    return r;
}

// File systems of the kernel's own (processes, devices, control files): never searched.
QString pseudoFileSystemName(int fd, const QString &path)
{
    // /dev is decided by its path alone, before the file system type is asked for.
    if (path == u"/dev" || path.startsWith(u"/dev/"))
        return QStringLiteral("dev");
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0)
        return {};
    // f_type is signed on some platforms, and some of these constants have the top bit of 32 set;
    // without the cast they could fail to compare equal.
    switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC: return QStringLiteral("proc");
    case SYSFS_MAGIC: return QStringLiteral("sysfs");
    case DEVPTS_SUPER_MAGIC: return QStringLiteral("devpts");
    case DEBUGFS_MAGIC: return QStringLiteral("debugfs");
    case TRACEFS_MAGIC: return QStringLiteral("tracefs");
    case CGROUP_SUPER_MAGIC: return QStringLiteral("cgroup");
    case CGROUP2_SUPER_MAGIC: return QStringLiteral("cgroup2");
    case SECURITYFS_MAGIC: return QStringLiteral("securityfs");
    case BPF_FS_MAGIC: return QStringLiteral("bpf");
    case PSTOREFS_MAGIC: return QStringLiteral("pstore");
    case 0x62656570: return QStringLiteral("configfs");
    case 0x65735543: return QStringLiteral("fusectl");
    case 0x19800202: return QStringLiteral("mqueue");
    case 0x42494e4d: return QStringLiteral("binfmt_misc");
    case SELINUX_MAGIC: return QStringLiteral("selinuxfs");
    case EFIVARFS_MAGIC: return QStringLiteral("efivarfs");
    default: return {};
    }
}

// Takes half of the user's limit, which all of the user's programs share. A limit of 8192 gives
// 4096, and 524288 gives 262144, which is cut to kMaxWatches (65536). Text that is not a number
// reads as 0 and gives the minimum of 16.
int watchLimit()
{
    QFile file(QStringLiteral("/proc/sys/fs/inotify/max_user_watches"));
    int limit = 8192;
    if (file.open(QIODevice::ReadOnly))
        limit = QString::fromLatin1(file.read(32)).trimmed().toInt();
    return std::clamp(limit / 2, 16, MetadataQuery::kMaxWatches);
}

// An empty function means that checkScope() uses access(). The worker thread reads this without a
// lock, so it has to be set before a query starts.
std::function<bool(const QString &)> &accessCheck()
{
    static std::function<bool(const QString &)> check;
    return check;
}

double secondsSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// Lives on its own thread from run() onwards. Its own members therefore need no lock; what the
// owner can also see goes through m_state, under the mutex or as an atomic.
class Worker
{
public:
    Worker(std::shared_ptr<MetadataQuery::State> state, SavedSearch search, QStringList scopes,
           SavedSearch::SortKey sortKey, bool live)
        : m_state(std::move(state)), m_search(std::move(search)), m_scopes(std::move(scopes)), m_sortKey(sortKey),
          m_live(live)
    {
    }

    void run()
    {
        m_clock.start();
        m_watchCap = watchLimit();
        if (m_live) {
            // Opened before gathering, so that walk() can place watches as it goes. Events that
            // come in meanwhile wait in the kernel's queue until liveLoop() reads them.
            m_inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_inotify < 0)
                note(QStringLiteral("Changes cannot be followed (inotify: %1); the results are those of the moment the popup opened.")
                         .arg(QString::fromLocal8Bit(std::strerror(errno))));
        }
        gatherAll();
        {
            std::lock_guard lock(m_state->mutex);
            m_state->gathered = secondsSince(m_clock);
        }
        // Cleared before the signal is posted, so a slot for didFinishGathering() already sees
        // isGathering() as false.
        m_state->gathering.store(false);
        publish(&MetadataQuery::didFinishGathering);
        if (m_live && m_inotify >= 0)
            liveLoop();
        if (m_inotify >= 0)
            ::close(m_inotify);
        m_state->watches.store(0);
    }

private:
    struct Found {
        QString name;
        QString nameKey; ///< the name folded: case and accents do not order

        // The date and the type are filled only when they are the sort key; otherwise they stay 0
        // and empty, and play no part in evaluate()'s comparison.
        double date = 0;
        QString type;
    };

    // Relaxed order is enough: the flag announces no other data, and results travel under the
    // mutex.
    [[nodiscard]] bool cancelled() const { return m_state->cancel.load(std::memory_order_relaxed); }

    // The inner block releases the mutex before post() takes it again; std::mutex is not
    // recursive, so one lock around both would deadlock.
    void note(const QString &text)
    {
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->notes.contains(text))
                return;
            m_state->notes.append(text);
        }
        qCWarning(lcPlatform).noquote() << "saved search:" << text;
        post(&MetadataQuery::notesChanged);
    }

    // The mutex is held across the call because the owner clears `receiver` under the same mutex:
    // the object cannot go between the test and the call. The queued connection runs the slot
    // later in the receiver's thread, so no slot runs while the mutex is held here.
    void post(void (MetadataQuery::*signal)())
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->receiver)
            QMetaObject::invokeMethod(m_state->receiver, signal, Qt::QueuedConnection);
    }

    void publish(void (MetadataQuery::*signal)())
    {
        // Sorts pointers into m_found rather than copies. They hold because m_found is not touched
        // until the list is built.
        QList<std::pair<const QString *, const Found *>> items;
        items.reserve(m_found.size());
        for (auto it = m_found.cbegin(); it != m_found.cend(); ++it)
            items.append({&it.key(), &it.value()});
        const SavedSearch::SortKey key = m_sortKey;
        // m_found iterates in path order and the sort is stable, so items equal in type and folded
        // name stay ordered by path. The other keys compare the path themselves: of two items with
        // the same folded name, /a/x comes before /b/x.
        std::stable_sort(items.begin(), items.end(), [key](const auto &a, const auto &b) {
            switch (key) {
            case SavedSearch::SortKey::Name: {
                const int c = a.second->nameKey.compare(b.second->nameKey);
                return c != 0 ? c < 0 : *a.first < *b.first;
            }
            case SavedSearch::SortKey::Type:
                if (a.second->type != b.second->type)
                    return a.second->type < b.second->type;
                return a.second->nameKey.compare(b.second->nameKey) < 0;
            case SavedSearch::SortKey::CreationDate:
            case SavedSearch::SortKey::ModificationDate:
                if (a.second->date != b.second->date)
                    return a.second->date < b.second->date;
                return *a.first < *b.first;
            }
            return false;
        });
        // A new list is built outside the lock and only the pointer is swapped under it. Callers
        // that still hold the previous list keep it unchanged.
        auto results = std::make_shared<QList<SavedSearchResult>>();
        results->reserve(items.size() + m_denied.size());
        for (const auto &[path, found] : std::as_const(items))
            results->append(SavedSearchResult{*path, found->name});
        // A scope that cannot be read is one result without a path (shown as access denied).
        for (qsizetype i = 0; i < m_denied.size(); ++i)
            results->append(SavedSearchResult{});
        {
            std::lock_guard lock(m_state->mutex);
            m_state->results = std::move(results);
        }
        post(signal);
    }

    // ---- Gathering

    void gatherAll()
    {
        // Relative times are fixed once for the whole gathering, so the first and the last item
        // are weighed against the same moment.
        m_times = m_search.resolveTimes(QDateTime::currentDateTime());
        m_found.clear();
        m_denied.clear();
        m_visitedFolders.clear();
        m_visited = 0;
        // Named scopes are expanded here: listing the mounted volumes may wait on a network mount.
        QStringList folders;
        for (const QString &scope : std::as_const(m_scopes)) {
            if (SavedSearch::isScopeName(scope))
                folders += SavedSearch::expandScope(scope).value_or(QStringList());
            else
                folders.append(scope);
        }
        // Named scopes may expand to a folder that is also listed by itself; the same text is
        // checked only once.
        folders.removeDuplicates();
        for (const QString &scope : std::as_const(folders)) {
            if (cancelled())
                return;
            const std::optional<QString> folder = checkScope(scope);
            if (folder)
                walk(*folder);
        }
    }

    /// The folder to walk for a scope, or nothing (with the reason in the notes).
    std::optional<QString> checkScope(const QString &scope)
    {
        const QByteArray encoded = QFile::encodeName(scope);
        struct stat st {};
        // lstat() looks at the scope itself, so a link is seen as a link and can be told apart
        // from a missing path.
        if (::lstat(encoded.constData(), &st) != 0) {
            if (errno == EACCES)
                return denied(scope);
            note(QStringLiteral("The scope %1 does not exist; it is not searched.").arg(scope));
            return std::nullopt;
        }
        QString folder = scope;
        if (S_ISLNK(st.st_mode)) {
            char *real = ::realpath(encoded.constData(), nullptr);
            if (!real) {
                note(errno == ELOOP ? QStringLiteral("The scope %1 is a link that leads round in a loop; it is not searched.").arg(scope)
                                    : QStringLiteral("The scope %1 is a link to nothing; it is not searched.").arg(scope));
                return std::nullopt;
            }
            // The resolved folder is walked in place of the link: walk() opens with O_NOFOLLOW and
            // would fail on the link itself. `st` is then refilled so that the folder test below
            // judges the target.
            folder = QFile::decodeName(real);
            ::free(real);
            if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
                note(QStringLiteral("The scope %1 cannot be reached; it is not searched.").arg(scope));
                return std::nullopt;
            }
        }
        if (!S_ISDIR(st.st_mode)) {
            const QString what = S_ISFIFO(st.st_mode)                      ? QStringLiteral("a FIFO")
                                 : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QStringLiteral("a device")
                                 : S_ISSOCK(st.st_mode)                     ? QStringLiteral("a socket")
                                                                            : QStringLiteral("a file");
            note(QStringLiteral("The scope %1 is %2, not a folder; it is not searched.").arg(scope, what));
            return std::nullopt;
        }
        // Reading lists the names and searching reaches the items, so a scope needs both rights.
        // The replacement check, when set, decides instead of access().
        if (accessCheck() ? !accessCheck()(folder) : ::access(QFile::encodeName(folder).constData(), R_OK | X_OK) != 0)
            return denied(scope);
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return errno == EACCES ? denied(scope) : std::nullopt;
        const QString pseudo = pseudoFileSystemName(fd, folder);
        ::close(fd);
        if (!pseudo.isEmpty()) {
            note(QStringLiteral("The scope %1 is a system folder (%2), not one of files; it is not searched.").arg(scope, pseudo));
            return std::nullopt;
        }
        return folder;
    }

    // Each denied scope is kept once, since publish() adds one result without a path per entry. It
    // returns nothing so that checkScope() can end with this call.
    std::optional<QString> denied(const QString &scope)
    {
        if (!m_denied.contains(scope))
            m_denied.append(scope);
        note(QStringLiteral("The scope %1 cannot be read: permission denied.").arg(scope));
        return std::nullopt;
    }

    void addWatch(const QString &folder)
    {
        // Without live updates m_inotify stays -1 and this returns at once. A second gathering
        // meets folders that still have their watch and leaves them alone.
        if (m_inotify < 0 || m_watchByPath.contains(folder))
            return;
        if (int(m_watchByPath.size()) >= m_watchCap) {
            noteWatchCap();
            return;
        }
        const int wd = ::inotify_add_watch(m_inotify, QFile::encodeName(folder).constData(), kWatchMask);
        if (wd < 0) {
            // ENOSPC means that the user's limit is used up, perhaps by other programs, before
            // m_watchCap is reached. Other failures leave just this folder unwatched.
            if (errno == ENOSPC)
                noteWatchCap();
            return;
        }
        m_pathByWatch.insert(wd, folder);
        m_watchByPath.insert(folder, wd);
        m_state->watches.store(int(m_watchByPath.size()));
    }

    void noteWatchCap()
    {
        // Past the cap this is called for every further folder; the flag spares building the text
        // and taking the lock each time.
        if (m_watchCapNoted)
            return;
        m_watchCapNoted = true;
        note(QStringLiteral("There are more folders than can be followed (%1); changes below the others show when the popup opens again.")
                 .arg(m_watchCap));
    }

    void walk(const QString &root)
    {
        // A list of folders still to do replaces recursion, so a deep tree cannot exhaust the
        // thread's stack. The last folder found is walked first.
        std::vector<std::pair<QString, dev_t>> stack{{root, 0}};
        while (!stack.empty() && !cancelled()) {
            const auto [folder, parentDevice] = std::move(stack.back());
            stack.pop_back();
            const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                continue; // unreadable subfolders are skipped, as the file manager does
            struct stat st {};
            // Folders are known by device and inode, so one reached twice, through overlapping
            // scopes or a bind mount, is listed once. With the scopes /a and /a/b, in that order,
            // the walk of /a/b ends here.
            if (::fstat(fd, &st) != 0 || m_visitedFolders.contains({st.st_dev, st.st_ino})) {
                ::close(fd);
                continue;
            }
            m_visitedFolders.insert({st.st_dev, st.st_ino});
            // Another file system can only begin where the device number changes, so fstatfs() is
            // spared for ordinary subfolders. The folder a walk starts from carries 0 and skips
            // this test.
            if (parentDevice != 0 && st.st_dev != parentDevice) {
                const QString pseudo = pseudoFileSystemName(fd, folder);
                if (!pseudo.isEmpty()) {
                    ::close(fd);
                    continue;
                }
            }
            // The watch comes before the listing: an item created while the folder is being read
            // then raises an event, instead of falling between the two.
            addWatch(folder);
            // On success the stream owns fd and closedir() closes it, so fd is closed by hand only
            // when this fails. It stays usable for fstatat() during the loop.
            DIR *dir = ::fdopendir(fd);
            if (!dir) {
                ::close(fd);
                continue;
            }
            while (const dirent *entry = ::readdir(dir)) {
                if (cancelled())
                    break;
                const char *raw = entry->d_name;
                // Hidden items, and everything in hidden folders, are not searched.
                if (raw[0] == '.')
                    continue;
                if (++m_visited > MetadataQuery::kMaxVisited) {
                    note(QStringLiteral("The scopes hold more than %1 items; the search stopped there.").arg(MetadataQuery::kMaxVisited));
                    // Clearing the stack ends the walk as well as this folder.
                    stack.clear();
                    break;
                }
                const QString path = folder + u'/' + QFile::decodeName(raw);
                struct stat entryStatus {};
                bool haveStatus = false;
                bool isFolder = entry->d_type == DT_DIR;
                // Some file systems do not give the type in readdir(), and only then is a stat
                // needed. Links are not followed, so a link to a folder is weighed as an item but
                // not entered.
                if (entry->d_type == DT_UNKNOWN) {
                    haveStatus = ::fstatat(fd, raw, &entryStatus, AT_SYMLINK_NOFOLLOW) == 0;
                    isFolder = haveStatus && S_ISDIR(entryStatus.st_mode);
                }
                // A null status tells the item that nothing was read here; a status already
                // fetched is passed on.
                evaluate(path, haveStatus ? &entryStatus : nullptr);
                if (isFolder)
                    stack.emplace_back(path, st.st_dev);
            }
            ::closedir(dir);
        }
    }

    /// Re-evaluates one item; true when the results changed.
    bool evaluate(const QString &path, const struct stat *status)
    {
        MetadataItem item(path, status, &m_state->cancel);
        const bool match = m_search.matches(item, m_times);
        auto it = m_found.find(path);
        if (!match) {
            if (it == m_found.end())
                return false;
            m_found.erase(it);
            return true;
        }
        // The limit stops only new items: one already in the results can still be updated or
        // removed.
        if (it == m_found.end() && m_found.size() >= MetadataQuery::kMaxResults) {
            note(QStringLiteral("More than %1 items match; only the first are shown.").arg(MetadataQuery::kMaxResults));
            return false;
        }
        Found found;
        found.name = item.displayName();
        found.nameKey = FoldedText::fold(found.name, {true, true}, false).text;
        if (m_sortKey == SavedSearch::SortKey::ModificationDate)
            found.date = item.date(MetadataAttribute::FSContentChangeDate);
        else if (m_sortKey == SavedSearch::SortKey::CreationDate)
            found.date = item.date(MetadataAttribute::FSCreationDate);
        else if (m_sortKey == SavedSearch::SortKey::Type)
            found.type = item.kind();
        // m_found has not changed since find(), so the iterator still holds for the test and for
        // the assignment below.
        if (it == m_found.end()) {
            m_found.insert(path, std::move(found));
            std::lock_guard lock(m_state->mutex);
            if (m_state->firstResult < 0)
                m_state->firstResult = secondsSince(m_clock);
            return true;
        }
        // Only what can be seen or sorted counts as a change, so a touched file whose name and
        // sort value are the same does not cause an update.
        const bool changed = it->name != found.name || it->date != found.date || it->type != found.type;
        *it = std::move(found);
        return changed;
    }

    // ---- Live

    void liveLoop()
    {
        // The masks of all events in the current burst, by path, so an item that changed ten times
        // is evaluated once.
        QHash<QString, uint32_t> pending;
        bool overflow = false;
        // True while a batch waits for `deadline`; when false, the loop sleeps without that time
        // limit.
        bool armed = false;
        std::chrono::steady_clock::time_point deadline{};
        // Events are read in place through a cast, so the buffer needs the alignment of
        // inotify_event.
        alignas(inotify_event) char buffer[64 * 1024];
        // "Today" and its kin move at midnight: the results are looked at again then, and only then.
        std::optional<QDateTime> dayTurns = m_search.nextCalendarChange(QDateTime::currentDateTime());
        while (!cancelled()) {
            int timeout = -1;
            if (armed) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                timeout = int(std::max<long long>(0, left.count()));
            }
            if (dayTurns) {
                // Rounded up to a whole second past midnight, so the wake-up is never early.
                const qint64 untilMidnight = std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(*dayTurns)) + 1000;
                // With midnight 10 s away this gives 11000 ms; a batch due in 300 ms wins, and the
                // timeout is 300. The cap keeps the value within poll()'s int, and a shortened
                // wait merely goes round the loop again.
                const int capped = int(std::min<qint64>(untilMidnight, std::numeric_limits<int>::max()));
                timeout = timeout < 0 ? capped : std::min(timeout, capped);
            }
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_state->wakeFd, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (ready < 0 && errno != EINTR)
                break;
            if (cancelled())
                break;
            // Reading resets the counter; otherwise the descriptor would stay readable and poll()
            // would return at once every time.
            if (fds[1].revents & POLLIN) {
                std::uint64_t drained = 0;
                (void)!::read(m_state->wakeFd, &drained, sizeof drained);
            }
            if (fds[0].revents & POLLIN) {
                // Reads until the non-blocking descriptor has no more to give, so one wake-up
                // takes in the whole queue.
                for (;;) {
                    const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
                    if (length <= 0)
                        break;
                    for (ssize_t offset = 0; offset < length;) {
                        const auto *event = reinterpret_cast<const inotify_event *>(buffer + offset);
                        // Events vary in length: a 16-byte header with 16 bytes of padded name
                        // moves the offset by 32.
                        offset += ssize_t(sizeof(inotify_event) + event->len);
                        if (event->mask & IN_Q_OVERFLOW) {
                            overflow = true;
                            continue;
                        }
                        // A watch already forgotten, as after reconsider() removed it, can still
                        // have events in the queue; they are skipped.
                        const auto folder = m_pathByWatch.constFind(event->wd);
                        if (folder == m_pathByWatch.constEnd())
                            continue;
                        // The kernel has dropped this watch, so both maps must forget it.
                        // Otherwise addWatch() would take a new folder at the same path for
                        // watched.
                        if (event->mask & IN_IGNORED) {
                            m_watchByPath.remove(*folder);
                            m_pathByWatch.erase(folder);
                            m_state->watches.store(int(m_watchByPath.size()));
                            continue;
                        }
                        // An event without a name concerns the watched folder itself.
                        const QString path = event->len ? *folder + u'/' + QFile::decodeName(event->name) : *folder;
                        pending[path] |= event->mask;
                    }
                }
                // Only the first event of a burst sets the deadline, so a steady stream cannot put
                // off the update. Events at 0, 0.2 and 0.6 s give one batch at 0.5 s, and the
                // third opens the next.
                if ((!pending.isEmpty() || overflow) && !armed) {
                    armed = true;
                    deadline = std::chrono::steady_clock::now()
                               + std::chrono::milliseconds(int(MetadataQuery::kLatency * 1000));
                }
            }
            if (dayTurns && QDateTime::currentDateTime() >= *dayTurns) {
                dayTurns = m_search.nextCalendarChange(QDateTime::currentDateTime());
                overflow = true; // every item is weighed again against the new day
                armed = true;
                // Due at once, so the block below gathers again in this same pass.
                deadline = std::chrono::steady_clock::now();
            }
            if (armed && std::chrono::steady_clock::now() >= deadline) {
                armed = false;
                const QHash<QString, uint32_t> batch = std::exchange(pending, {});
                bool changed = false;
                // Times relative to now have moved since the last batch, so reconsider() needs
                // them resolved afresh.
                m_times = m_search.resolveTimes(QDateTime::currentDateTime());
                // Lost events leave no list of what changed, so everything is gathered again and
                // the batch is dropped as already covered. The published results stay in place
                // until publish() replaces them.
                if (std::exchange(overflow, false)) {
                    gatherAll();
                    changed = true;
                } else {
                    for (auto it = batch.cbegin(); it != batch.cend() && !cancelled(); ++it)
                        changed |= reconsider(it.key(), it.value());
                }
                if (changed && !cancelled())
                    publish(&MetadataQuery::didUpdate);
            }
        }
    }

    bool reconsider(const QString &path, uint32_t mask)
    {
        // The last part of the path is enough to tell a hidden item, because walk() does not enter
        // hidden folders.
        const QString name = path.section(u'/', -1);
        if (name.startsWith(u'.'))
            return false;
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            // Gone (deleted or moved away): it and everything below it leave the results.
            bool changed = m_found.remove(path) > 0;
            // The slash keeps neighbours out: for /a/b the prefix /a/b/ removes /a/b/c but leaves
            // /a/bc. Keys with the prefix lie together in the sorted map, so the loop can start at
            // the lower bound and end at the first that differs.
            const QString prefix = path + u'/';
            for (auto it = m_found.lowerBound(prefix); it != m_found.end() && it.key().startsWith(prefix);) {
                it = m_found.erase(it);
                changed = true;
            }
            // A watch follows the folder, not its path: one that was moved away would go on
            // reporting under its old name. This map is a hash, so all of it has to be searched.
            for (auto it = m_watchByPath.begin(); it != m_watchByPath.end();) {
                if (it.key() == path || it.key().startsWith(prefix)) {
                    ::inotify_rm_watch(m_inotify, it.value());
                    m_pathByWatch.remove(it.value());
                    it = m_watchByPath.erase(it);
                } else {
                    ++it;
                }
            }
            m_state->watches.store(int(m_watchByPath.size()));
            return changed;
        }
        bool changed = evaluate(path, &st);
        // evaluate() weighs just the folder itself, so its contents need a walk, which also adds
        // the watch. Its entry must leave m_visitedFolders first, or walk() would skip it as
        // already done.
        if (S_ISDIR(st.st_mode) && ((mask & (IN_CREATE | IN_MOVED_TO)) || !m_watchByPath.contains(path))) {
            // A folder that arrived: everything in it is new.
            m_visitedFolders.remove({st.st_dev, st.st_ino});
            const qsizetype before = m_found.size();
            walk(path);
            changed |= m_found.size() != before;
        }
        return changed;
    }

    std::shared_ptr<MetadataQuery::State> m_state;
    SavedSearch m_search;
    QStringList m_scopes;
    SavedSearch::SortKey m_sortKey;
    bool m_live;
    QElapsedTimer m_clock;
    std::vector<double> m_times;
    // Current matches by full path. The sorted order serves the removal of a whole subtree and
    // breaks ties in publish().
    QMap<QString, Found> m_found;
    QStringList m_denied;
    QSet<std::pair<dev_t, ino_t>> m_visitedFolders;
    qint64 m_visited = 0;
    int m_inotify = -1;
    int m_watchCap = 0;
    bool m_watchCapNoted = false;
    // The two maps mirror each other, and each change must touch both: events arrive by watch
    // number, while adding and removing go by path.
    QHash<int, QString> m_pathByWatch;
    QHash<QString, int> m_watchByPath;
};

} // namespace

MetadataQuery::MetadataQuery(SavedSearch search, QStringList scopes, SavedSearch::SortKey sortKey, QObject *parent)
    : QObject(parent), m_state(std::make_shared<State>()), m_search(std::move(search)), m_scopes(std::move(scopes)),
      m_sortKey(sortKey)
{
    // No worker shares this State yet, so the notes are written without the lock. start() copies
    // them into the State of the run.
    for (const QString &attribute : m_search.unknownAttributes())
        m_state->notes.append(QStringLiteral("The query asks for %1, which cannot be searched here; that condition counts as false.")
                                  .arg(attribute));
}

MetadataQuery::~MetadataQuery()
{
    // Clears the receiver before QObject's destructor runs, so a worker that is still busy can no
    // longer post to this object.
    stop();
}

bool MetadataQuery::start(bool live)
{
    stop();
    auto state = std::make_shared<State>();
    // Carries over the notes made before the start; results and timings begin empty in the new
    // State.
    state->notes = m_state->notes;
    if (state->wakeFd < 0) {
        qCWarning(lcPlatform) << "saved search: no wake-up descriptor:" << std::strerror(errno);
        return false;
    }
    state->receiver = this;
    state->running.store(true);
    state->gathering.store(true);
    m_state = state;
    {
        std::lock_guard lock(registryMutex());
        auto &r = registry();
        r.erase(std::remove_if(r.begin(), r.end(), [](const auto &w) { return w.expired(); }), r.end());
        r.push_back(state);
    }
    // A static, so the connection is made once however many queries start. It relies on the
    // application object existing at the first start.
    static const bool quitHooked = [] {
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, &MetadataQuery::stopAll);
        return true;
    }();
    (void)quitHooked;
    auto worker = std::make_shared<Worker>(state, m_search, m_scopes, m_sortKey, live);
    try {
        // The lambda holds the State and the Worker, so both live until the detached thread ends,
        // even when the query is long gone.
        std::thread([state, worker] {
            worker->run();
            // The flag changes under the mutex, so stopAll() cannot miss the notification between
            // testing the flag and going to sleep.
            std::lock_guard lock(state->mutex);
            state->running.store(false);
            state->ended.notify_all();
        }).detach();
    } catch (const std::system_error &e) {
        qCWarning(lcPlatform) << "saved search: the worker could not start:" << e.what();
        // No thread will ever clear these, so they are reset here; otherwise the query would look
        // busy for good.
        state->running.store(false);
        state->gathering.store(false);
        return false;
    }
    return true;
}

// Returns without waiting, so isRunning() can stay true for a while afterwards. It may be called
// repeatedly, and before any start.
void MetadataQuery::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->receiver = nullptr;
    }
    m_state->cancelAndWake();
}

bool MetadataQuery::isRunning() const
{
    return m_state->running.load();
}

bool MetadataQuery::isGathering() const
{
    return m_state->gathering.load();
}

// Hands out the shared list, not a copy; the worker replaces the list rather than editing it, so
// the caller can read it without the lock.
MetadataQuery::Results MetadataQuery::results() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->results;
}

int MetadataQuery::resultCount() const
{
    std::lock_guard lock(m_state->mutex);
    // Counts the entries without a path as well: three matches and one denied scope give 4.
    return int(m_state->results->size());
}

QStringList MetadataQuery::notes() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->notes;
}

void MetadataQuery::addNote(const QString &note)
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->notes.contains(note))
        m_state->notes.append(note);
}

double MetadataQuery::firstResultSeconds() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->firstResult;
}

double MetadataQuery::gatheringSeconds() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->gathered;
}

int MetadataQuery::watchCount() const
{
    return m_state->watches.load();
}

void MetadataQuery::stopAll()
{
    // Collected first, so that registryMutex() is not held while waiting; the shared pointers keep
    // each State alive until the end.
    std::vector<std::shared_ptr<State>> states;
    {
        std::lock_guard lock(registryMutex());
        for (const std::weak_ptr<State> &w : registry()) {
            if (std::shared_ptr<State> s = w.lock())
                states.push_back(std::move(s));
        }
        registry().clear();
    }
    for (const std::shared_ptr<State> &s : states) {
        {
            std::lock_guard lock(s->mutex);
            s->receiver = nullptr;
        }
        s->cancelAndWake();
    }
    // A worker checks its flag between items: give them a moment to end before the process's
    // caches go, but never wait on one stuck in the file system.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // All workers share one deadline: with five of them stuck, the total wait is still about 300
    // ms. All were told to stop beforehand, so they wind down side by side.
    for (const std::shared_ptr<State> &s : states) {
        std::unique_lock lock(s->mutex);
        s->ended.wait_until(lock, until, [&s] { return !s->running.load(); });
    }
}

void setMetadataQueryAccessCheckForTesting(std::function<bool(const QString &)> check)
{
    accessCheck() = std::move(check);
}

} // namespace platform
