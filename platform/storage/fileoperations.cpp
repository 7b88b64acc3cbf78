// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/fileoperations.h"

#include "platform/base/log.h"
#include "platform/text/filewrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace platform::FileOperations {

namespace {

// Moves, copies, replaces and removes files and package folders with Linux calls, reporting
// failure as false plus a reason. A copy is built by copyTree in a hidden temporary folder beside
// the target, so the last step is a rename inside one file system: putInPlace refuses an existing
// target, swapInPlace trades places with it. moveItem tries a plain rename first and falls back to
// copying and removing only when the two paths lie on different file systems.
constexpr int kMaxDepth = 64;

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// The default argument is evaluated at each call, so it picks up errno at that moment; call it
// before anything else can change errno.
QString reason(int code = errno)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Best effort: a lost attribute is logged and the copy still counts as made. Names outside "user."
// are passed over.
void copyUserAttributes(const QByteArray &from, const QByteArray &to)
{
    const ssize_t size = ::llistxattr(from.constData(), nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    const ssize_t got = ::llistxattr(from.constData(), names.data(), names.size());
    // The names lie end to end, each closed by a zero byte: "user.a" and "user.bc" take 7 + 8 = 15
    // bytes, so i goes 0, 7, 15 and the loop ends. A failed second listing gives a negative count
    // and skips the loop.
    for (qsizetype i = 0; got > 0 && i < got;) {
        const char *name = names.constData() + i;
        i += qsizetype(std::strlen(name)) + 1;
        if (std::strncmp(name, "user.", 5) != 0)
            continue;
        const ssize_t valueSize = ::lgetxattr(from.constData(), name, nullptr, 0);
        if (valueSize < 0)
            continue;
        QByteArray value(valueSize, '\0');
        const ssize_t valueGot = ::lgetxattr(from.constData(), name, value.data(), value.size());
        if (valueGot >= 0 && ::lsetxattr(to.constData(), name, value.constData(), size_t(valueGot), 0) != 0)
            qCDebug(lcPlatform).noquote() << "the copy" << QFile::decodeName(to) << "lost the attribute" << name << reason();
    }
}

// The mask strips the file type bits: a mode of 0100644 becomes 0644. Failures here do not fail
// the copy.
void copyMetadata(const QByteArray &to, const struct stat &st, const QByteArray &from)
{
    ::chmod(to.constData(), st.st_mode & 07777);
    copyUserAttributes(from, to);
    // `st` was taken before the item was read, so the access time is the one from before the copy.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, to.constData(), times, AT_SYMLINK_NOFOLLOW);
}

// Calls itself for each subfolder and stops at the first error. What was copied by then stays in
// `to`, to go with stagedCopy's temporary folder.
bool copyTree(const QByteArray &from, const QByteArray &to, int depth, QString *error)
{
    struct stat st {};
    // lstat does not follow links, so a link given as the item itself ends in the error at the
    // bottom, while links met inside a folder are skipped.
    if (::lstat(from.constData(), &st) != 0)
        return fail(error, QStringLiteral("cannot read %1: %2").arg(QFile::decodeName(from), reason()));
    if (S_ISREG(st.st_mode)) {
        if (!QFile::copy(QFile::decodeName(from), QFile::decodeName(to)))
            return fail(error, QStringLiteral("cannot copy %1 to %2").arg(QFile::decodeName(from), QFile::decodeName(to)));
    } else if (S_ISDIR(st.st_mode)) {
        // The item itself has depth 0, so a folder 64 levels below it is still copied and one at
        // 65 fails the whole copy.
        if (depth > kMaxDepth)
            return fail(error, QStringLiteral("%1 is nested too deeply").arg(QFile::decodeName(from)));
        // Writable for the owner whatever the original's mode is, because the contents must still
        // go in; copyMetadata sets the real mode at the end.
        if (::mkdir(to.constData(), 0700) != 0)
            return fail(error, QStringLiteral("cannot create %1: %2").arg(QFile::decodeName(to), reason()));
        DIR *dir = ::opendir(from.constData());
        if (!dir)
            return fail(error, QStringLiteral("cannot list %1: %2").arg(QFile::decodeName(from), reason()));
        bool ok = true;
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == "..")
                continue;
            struct stat child {};
            const QByteArray childFrom = from + '/' + name;
            if (::lstat(childFrom.constData(), &child) != 0 || !(S_ISREG(child.st_mode) || S_ISDIR(child.st_mode))) {
                qCDebug(lcPlatform).noquote() << "not copied (a link or special file):" << QFile::decodeName(childFrom);
                continue;
            }
            // Leaves the loop rather than the function, so that the directory handle is closed
            // first.
            if (!copyTree(childFrom, to + '/' + name, depth + 1, error)) {
                ok = false;
                break;
            }
        }
        ::closedir(dir);
        if (!ok)
            return false;
    } else {
        return fail(error, QStringLiteral("%1 is not a file or folder").arg(QFile::decodeName(from)));
    }
    // Must come after the children: adding entries would change a folder's modification date
    // again, and a read-only mode would keep them out.
    copyMetadata(to, st, from);
    return true;
}

bool putInPlace(const QString &staged, const QString &target, QString *error)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    // The kernel checks and renames in one step, so an item that appears at the target at the last
    // moment makes this fail instead of being overwritten.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the no-replace flag: check first (a narrow window, but never a loss).
        struct stat st {};
        if (::lstat(to.constData(), &st) == 0)
            return fail(error, QStringLiteral("%1 exists already").arg(target));
        if (::rename(from.constData(), to.constData()) == 0)
            return true;
    }
    return fail(error, QStringLiteral("cannot move %1 into place: %2").arg(target, reason()));
}

bool swapInPlace(const QString &staged, const QString &target, QString *error)
{
    const QByteArray from = QFile::encodeName(staged);
    const QByteArray to = QFile::encodeName(target);
    struct stat st {};
    // With nothing to replace, this is an ordinary placement that still refuses an item appearing
    // meanwhile.
    if (::lstat(to.constData(), &st) != 0)
        return putInPlace(staged, target, error);
    // The two names trade items at once, so the target path is at no moment empty.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        removeItem(staged); // now the old item
        return true;
    }
    // Without exchange: the old item aside, the new one in, the old one back if that fails.
    const QByteArray aside = from + ".old";
    // The old item waits in the staging folder as "item.old", beside the staged "item".
    if (::rename(to.constData(), aside.constData()) != 0)
        return fail(error, QStringLiteral("cannot replace %1: %2").arg(target, reason()));
    if (::rename(from.constData(), to.constData()) != 0) {
        // Taken before the rename back, which could change errno.
        const QString why = reason();
        ::rename(aside.constData(), to.constData());
        return fail(error, QStringLiteral("cannot replace %1: %2").arg(target, why));
    }
    removeItem(QFile::decodeName(aside));
    return true;
}

/// Copies `from` into a hidden folder beside `to` and hands it to `place`.
template<typename Place>
bool stagedCopy(const QString &from, const QString &to, Place place, QString *error)
{
    const QFileInfo target(to);
    // Hidden and ending in ".tmp": folder scans and sync services pass it by.
    QTemporaryDir stage(FileWrapper::stagingTemplate(to));
    if (!stage.isValid())
        return fail(error, QStringLiteral("cannot write beside %1: %2").arg(to, stage.errorString()));
    // The staging folder is new and used by this call alone, so a fixed name cannot clash.
    const QString staged = stage.path() + QStringLiteral("/item");
    // `place` runs only after a complete copy, so a failed one never touches the target. The
    // staging folder is removed on return with whatever is left in it.
    return copyTree(QFile::encodeName(from), QFile::encodeName(staged), 0, error) && place(staged, target.absoluteFilePath(), error);
}

} // namespace

// An existing target is noticed only by the final rename, after the whole copy has been made.
bool copyItem(const QString &from, const QString &to, QString *error)
{
    return stagedCopy(from, to, putInPlace, error);
}

bool replaceItemWithCopy(const QString &from, const QString &to, QString *error)
{
    return stagedCopy(from, to, swapInPlace, error);
}

bool moveItem(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    const int code = errno;
    // The flag may be unsupported, but EINVAL also means moving a folder into itself; putInPlace
    // then tries a plain rename, which fails and gives the reason.
    if (code == EINVAL || code == ENOSYS)
        return putInPlace(from, to, error);
    if (code != EXDEV)
        return fail(error, QStringLiteral("cannot move %1 to %2: %3").arg(from, to, reason(code)));
    if (!copyItem(from, to, error))
        return false;
    // Kept apart from `error`, since a failed removal does not always mean a failed move.
    QString removal;
    if (!removeItem(from, &removal)) {
        if (QFileInfo(from).isFile() && !QFileInfo(from).isSymLink()) {
            // The original is whole: keep one copy only, where it was.
            removeItem(to);
            return fail(error, removal);
        }
        // A folder may have lost part of its contents before the removal failed, so the copy is
        // kept and the move counts as done.
        qCWarning(lcPlatform).noquote() << "moved" << from << "to" << to << "but the original is partly left:" << removal;
    }
    return true;
}

bool removeItem(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return fail(error, QStringLiteral("cannot remove %1: %2").arg(path, reason()));
    // lstat reports a link to a folder as a link, so it goes to unlink below and the folder behind
    // it is left alone.
    if (S_ISDIR(st.st_mode)) {
        if (!QDir(path).removeRecursively())
            return fail(error, QStringLiteral("cannot remove the folder %1").arg(path));
        return true;
    }
    if (::unlink(name.constData()) != 0)
        return fail(error, QStringLiteral("cannot remove %1: %2").arg(path, reason()));
    return true;
}

QDateTime modificationDate(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    // Nanoseconds are cut to whole milliseconds: 5 s and 123456789 ns give 5123.
    return QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000, Qt::UTC);
}

} // namespace platform::FileOperations
