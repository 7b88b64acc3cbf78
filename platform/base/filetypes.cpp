// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/filetypes.h"

#include "platform/base/fileio.h"

#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

#include <sys/stat.h>

namespace platform {

namespace {

// Finds a file's MIME type and an icon for it. fileTypeByContents() lets stat() settle folders and
// special files without opening them, and reads the first bytes only of a regular file that states
// a size; where it cannot read, it falls back to the name through fileTypeByName().
QMimeType named(const char *name)
{
    return QMimeDatabase().mimeTypeForName(QLatin1String(name));
}

} // namespace

QMimeType fileTypeByName(const QString &path, bool isFolder)
{
    if (isFolder)
        return named("inode/directory");
    // MatchExtension goes by the name alone, so the file is not opened and need not exist.
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
}

QMimeType fileTypeByContents(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return fileTypeByName(path, false);
    if (S_ISDIR(st.st_mode))
        return named("inode/directory");
    if (S_ISFIFO(st.st_mode))
        return named("inode/fifo");
    if (S_ISSOCK(st.st_mode))
        return named("inode/socket");
    if (S_ISCHR(st.st_mode))
        return named("inode/chardevice");
    if (S_ISBLK(st.st_mode))
        return named("inode/blockdevice");
    // Files that say they are empty (as the ones under /proc do) are not read: there is nothing
    // to tell the type by, and some of them never stop.
    if (!S_ISREG(st.st_mode) || st.st_size == 0)
        return fileTypeByName(path, false);
    QFile file;
    // The path may have changed since stat(), so the type is checked again on the opened
    // descriptor.
    if (!openRegularFile(file, path))
        return fileTypeByName(path, false);
    const QByteArray head = file.read(kFileTypeProbeBytes);
    return QMimeDatabase().mimeTypeForFileNameAndData(QFileInfo(path).fileName(), head);
}

QIcon iconForFileType(const QMimeType &type)
{
    // The theme is asked for the exact icon, then for the generic one; the provider's plain folder
    // or file icon covers themes that have neither.
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QFileIconProvider().icon(type.name() == u"inode/directory" ? QAbstractFileIconProvider::Folder
                                                                          : QAbstractFileIconProvider::File);
    return icon;
}

} // namespace platform
