// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/extendedattributes.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/xattr.h>

namespace platform {

namespace {

// Reads, writes, removes and probes user extended attributes through the Linux calls that follow a
// final symbolic link. The get, set and remove functions prefix the name with systemName(), encode
// the path for the system, and finish in fail() or succeed(), so an XattrError passed in never
// keeps an older result. xattrsSupported() is built from setXattr() and removeXattr().
QByteArray systemName(const QString &name)
{
    return QByteArrayLiteral("user.") + name.toUtf8();
}

// Returns false whether or not `error` is null, so a bool function can end with `return
// fail(...)`; getXattr() ignores the result.
bool fail(XattrError *error, int err, const QString &path, const QString &name)
{
    if (!error)
        return false;
    error->errnoValue = err;
    switch (err) {
    case ENODATA:
        error->kind = XattrError::Absent;
        break;
    case ENOTSUP:
        error->kind = XattrError::Unsupported;
        break;
    case ENOENT:
    case ENOTDIR:
        error->kind = XattrError::NoFile;
        break;
    case EACCES:
    case EPERM:
        error->kind = XattrError::Denied;
        break;
    case ERANGE:
    case E2BIG:
    case ENOSPC:
        error->kind = XattrError::TooLarge;
        break;
    default:
        error->kind = XattrError::Other;
        break;
    }
    if (err == ENOTSUP)
        error->message = QStringLiteral("the file system of %1 does not support extended attributes").arg(path);
    else
        error->message =
            QStringLiteral("attribute %1 of %2: %3").arg(name, path, QString::fromLocal8Bit(strerror(err)));
    return false;
}

void succeed(XattrError *error)
{
    if (error)
        *error = XattrError();
}

} // namespace

std::optional<QByteArray> getXattr(const QString &path, const QString &name, XattrError *error)
{
    const QByteArray file = QFile::encodeName(path);
    const QByteArray attr = systemName(name);
    // The value may grow between asking its size and reading it: ask again on ERANGE.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // A null buffer of size 0 asks for the current length without copying anything.
        const ssize_t size = ::getxattr(file.constData(), attr.constData(), nullptr, 0);
        if (size < 0) {
            fail(error, errno, path, name);
            return std::nullopt;
        }
        // No system call failed here: E2BIG is supplied by hand so that the caller sees TooLarge,
        // before memory is taken for the value.
        if (size > kMaxXattrSize) {
            fail(error, E2BIG, path, name);
            return std::nullopt;
        }
        QByteArray value(qsizetype(size), Qt::Uninitialized);
        // An empty value needs no second call, and a size of 0 would only ask for the length
        // again.
        const ssize_t got = size == 0 ? 0 : ::getxattr(file.constData(), attr.constData(), value.data(), size_t(size));
        if (got >= 0) {
            // The value may also have shrunk since it was measured: 10 bytes asked for and 6 read
            // leaves 6.
            value.truncate(qsizetype(got));
            succeed(error);
            return value;
        }
        if (errno != ERANGE) {
            fail(error, errno, path, name);
            return std::nullopt;
        }
    }
    // The value outgrew its buffer four times running; ERANGE is reported as TooLarge.
    fail(error, ERANGE, path, name);
    return std::nullopt;
}

bool setXattr(const QString &path, const QString &name, const QByteArray &value, XattrError *error)
{
    if (value.size() > kMaxXattrSize)
        return fail(error, E2BIG, path, name);
    const QByteArray file = QFile::encodeName(path);
    if (::setxattr(file.constData(), systemName(name).constData(), value.constData(), size_t(value.size()), 0) != 0)
        return fail(error, errno, path, name);
    succeed(error);
    return true;
}

bool removeXattr(const QString &path, const QString &name, XattrError *error)
{
    const QByteArray file = QFile::encodeName(path);
    // ENODATA means the attribute is already gone, which is the state asked for.
    if (::removexattr(file.constData(), systemName(name).constData()) != 0 && errno != ENODATA)
        return fail(error, errno, path, name);
    succeed(error);
    return true;
}

bool xattrsSupported(const QString &path)
{
    const QString probe = QStringLiteral("app.skiffpane.probe");
    // A failure of either step gives false, a missing file or a denied write included.
    if (!setXattr(path, probe, QByteArrayLiteral("1")))
        return false;
    return removeXattr(path, probe);
}

} // namespace platform
