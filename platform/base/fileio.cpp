// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/fileio.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Opens, reads and writes files and puts failures into words. openRegularFile() and
// readRegularFile() share openRegular(), which opens first and then checks the type on the
// descriptor; the former hands the descriptor to a QFile, the latter reads it up to a cap and
// closes it. Both report through this function, which also resets the caller's error to None on
// success. Writing, describing what stands at a path and raising the descriptor limit do not
// depend on that route.
void setError(FileReadError *error, FileReadError::Kind kind, int errnoValue, const QString &message)
{
    if (error)
        *error = {kind, errnoValue, message};
}

// A descriptor of the regular file at `path`, or -1. O_NONBLOCK keeps the open of a FIFO from
// waiting for a writer. It means nothing to a regular file's reads, so it is cleared only for a
// descriptor handed on (`blocking`), where later code may not expect it.
int openRegular(const QString &path, struct stat *st, FileReadError *error, bool blocking)
{
    const QByteArray name = QFile::encodeName(path);
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY keeps a
    // terminal at this path from becoming the controlling one. An open interrupted by a signal is
    // tried again.
    int fd = -1;
    do
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const int saved = errno;
        setError(error, FileReadError::Unreadable, saved, QStringLiteral("cannot read %1: %2").arg(path, systemErrorText(saved)));
        return -1;
    }
    if (::fstat(fd, st) != 0) {
        // Saved before close(), which can overwrite errno.
        const int saved = errno;
        ::close(fd);
        setError(error, FileReadError::Unreadable, saved, QStringLiteral("cannot read %1: %2").arg(path, systemErrorText(saved)));
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        ::close(fd);
        const QString what = S_ISDIR(st->st_mode) ? QStringLiteral("a folder") : QStringLiteral("not a regular file");
        setError(error, FileReadError::NotRegular, S_ISDIR(st->st_mode) ? EISDIR : EINVAL,
                 QStringLiteral("cannot read %1: it is %2").arg(path, what));
        return -1;
    }
    if (blocking) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0)
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace

bool openRegularFile(QFile &file, const QString &path, FileReadError *error)
{
    struct stat st;
    const int fd = openRegular(path, &st, error, true);
    if (fd < 0)
        return false;
    // With AutoCloseHandle the QFile owns the descriptor once this succeeds. After a failure it
    // still belongs to this function, which has to close it.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, FileReadError::Unreadable, 0, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    setError(error, FileReadError::None, 0, {});
    return true;
}

std::optional<QByteArray> readRegularFile(const QString &path, qsizetype cap, FileReadError *error, QDateTime *modified)
{
    struct stat st;
    const int fd = openRegular(path, &st, error, false);
    if (fd < 0)
        return std::nullopt;
    // Whole seconds and nanoseconds are joined to milliseconds: 5 s and 250,000,000 ns give 5250.
    if (modified)
        *modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                                   Qt::UTC);
    const auto tooLarge = [&] {
        ::close(fd);
        setError(error, FileReadError::TooLarge, EFBIG, QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(cap));
        return std::nullopt;
    };
    // A file already known to be too large is refused before any memory is set aside for it.
    if (st.st_size > cap)
        return tooLarge();
    // Sized by the file, with a byte to spare: a read that stops short of the room after the size
    // fstat gave is at the end, so a file that did not change takes one read. One that grew
    // meanwhile is read on to the end and still caught.
    QByteArray data(qsizetype(std::min<qint64>(st.st_size, cap)) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        // A full buffer means the file holds more than fstat said. With a cap of 10,000 and a
        // stated size of 100 the room grows from 101 to 4,096, 8,192 and 10,001. The one byte
        // above the cap tells a file of exactly that size from a larger one.
        if (used == data.size()) {
            if (used > cap)
                return tooLarge();
            data.resize(std::min<qsizetype>(std::max<qsizetype>(used * 2, 4096), cap + 1));
        }
        const ssize_t got = ::read(fd, data.data() + used, size_t(data.size() - used));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int saved = errno;
            ::close(fd);
            setError(error, FileReadError::Unreadable, saved, QStringLiteral("cannot read %1: %2").arg(path, systemErrorText(saved)));
            return std::nullopt;
        }
        if (got == 0)
            break;
        used += got;
        // Saves the extra read that would return 0. A file that states size 0 but has contents
        // never matches here, so it is read until read() reports the end.
        if (used == qsizetype(st.st_size) && used < data.size())
            break;
    }
    ::close(fd);
    if (used > cap)
        return tooLarge();
    // Cuts off the spare room, which was never initialised.
    data.truncate(used);
    setError(error, FileReadError::None, 0, {});
    return data;
}

QString systemErrorText(int errnoValue)
{
    return QString::fromLocal8Bit(std::strerror(errnoValue));
}

QString fileErrorText(const QFileDevice &file, int errnoValue)
{
    return errnoValue != 0 ? systemErrorText(errnoValue) : file.errorString();
}

bool writeFully(QFileDevice &file, const QByteArray &data, bool sync, QString *why)
{
    // Cleared so that a failure that sets no errno does not report an older one; with 0,
    // fileErrorText() falls back to the text of the QFileDevice.
    errno = 0;
    // The order matters: flush() passes Qt's buffer to the system, and fsync() can only sync what
    // has arrived there.
    const bool written = file.write(data) == data.size() && file.flush() && (!sync || ::fsync(file.handle()) == 0);
    if (!written && why)
        *why = fileErrorText(file, errno);
    return written;
}

QString notAFileMessage(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // stat() follows links and so fails on a dangling one. lstat() looks at the link itself
        // and tells that case from a path where nothing stands.
        struct stat link {};
        if (::lstat(QFile::encodeName(path).constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return QStringLiteral("%1 is a link to nothing, not a file").arg(path);
        return QStringLiteral("no file at %1").arg(path);
    }
    const char *what = S_ISDIR(st.st_mode)    ? "a folder"
                       : S_ISFIFO(st.st_mode) ? "a named pipe (FIFO)"
                       : S_ISSOCK(st.st_mode) ? "a socket"
                       : S_ISCHR(st.st_mode)  ? "a character device"
                       : S_ISBLK(st.st_mode)  ? "a block device"
                       : S_ISREG(st.st_mode)  ? "a file"
                                              : "something other than a file";
    return QStringLiteral("%1 is %2, not a file").arg(path, QLatin1String(what));
}

long raiseOpenFileLimit(QString *error)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        if (error)
            *error = qt_error_string(errno);
        return -1;
    }
    // A process may raise its soft limit as far as the hard one without privileges. If that fails,
    // the old limit is still returned, with the reason in error.
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
        else if (error)
            *error = qt_error_string(errno);
    }
    // On Linux RLIM_INFINITY has all bits set and would turn into -1 as a long, the value that
    // reports failure here.
    return limit.rlim_cur == RLIM_INFINITY ? std::numeric_limits<long>::max() : long(limit.rlim_cur);
}

} // namespace platform
