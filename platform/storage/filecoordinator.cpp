// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/filecoordinator.h"

#include <QRecursiveMutex>

#include <atomic>

namespace platform {

namespace {

// One lock for the process: an accessor may coordinate again on the same thread (a save that
// reads before it writes) without waiting for itself.
QRecursiveMutex &coordinationLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// Counts running accessors, nested ones included: a read inside a write makes 2. Atomic because
// activeAccessorCount() reads it without the lock.
std::atomic<int> s_active{0};

bool checkURL(const QUrl &url, QString *error)
{
    if (url.isLocalFile() && !url.toLocalFile().isEmpty())
        return true;
    if (error)
        *error = QStringLiteral("not a file URL: %1").arg(url.toString());
    return false;
}

template<typename Body>
void runLocked(const Body &body)
{
    QMutexLocker locker(&coordinationLock());
    ++s_active;
    // Destroyed before the locker, so the count falls while the lock is still held, even when the
    // body throws.
    struct Leave {
        ~Leave() { --s_active; }
    } leave;
    body();
}

} // namespace

bool FileCoordinator::coordinateReading(const QUrl &url, ReadingOption, const Accessor &accessor, QString *error)
{
    if (!checkURL(url, error))
        return false;
    // Readers take the same exclusive lock as writers, whatever the option. The body runs before
    // runLocked() returns, so capturing by reference holds.
    runLocked([&] {
        if (accessor)
            accessor(url);
    });
    // Tells that the URL was accepted, not that the accessor succeeded or was set at all.
    return true;
}

bool FileCoordinator::coordinateWriting(const QUrl &url, WritingOption, const Accessor &accessor, QString *error)
{
    if (!checkURL(url, error))
        return false;
    runLocked([&] {
        if (accessor)
            accessor(url);
    });
    return true;
}

bool FileCoordinator::coordinateMoving(const QUrl &from, const QUrl &to, const MoveAccessor &accessor, QString *error)
{
    // Both ends are checked before locking; the first bad one is reported.
    if (!checkURL(from, error) || !checkURL(to, error))
        return false;
    runLocked([&] {
        if (accessor)
            accessor(from, to);
    });
    return true;
}

int FileCoordinator::activeAccessorCount()
{
    return s_active.load();
}

} // namespace platform
