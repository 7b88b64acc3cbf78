// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The type of a file, and its icon, without ever waiting on the file. Qt's MIME database holds one
// process-wide lock while it reads a file's first bytes, so a file whose read never returns (a
// stalled network or FUSE mount, a FIFO, /proc/kmsg) would stop every thread that asks it anything.
// Here the database is only ever given names and bytes already in memory: the bytes are read
// here, from regular non-empty files only, and only where the caller chose to (a worker thread).

#include <QIcon>
#include <QMimeType>
#include <QString>

namespace platform {

/// The most bytes read to tell a file's type by its contents.
inline constexpr qsizetype kFileTypeProbeBytes = 4096;

/// The type by the file's name alone (a folder when `isFolder`); reads nothing, for the main thread.
[[nodiscard]] QMimeType fileTypeByName(const QString &path, bool isFolder);
/// The type by name and contents: folders, FIFOs, sockets and devices by what they are (their
/// contents are never read), a regular file by its first bytes. May wait on the file: call it
/// off the main thread.
[[nodiscard]] QMimeType fileTypeByContents(const QString &path);
/// The desktop theme's icon for a type, or the generic file (folder) icon.
[[nodiscard]] QIcon iconForFileType(const QMimeType &type);

} // namespace platform
