// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading and writing files that come from outside: notes in a synced folder, settings, theme
// bundles, granted files. Only a regular file is read. The type is checked on the opened descriptor, which is opened
// without blocking until then, so a FIFO, socket or device (or a link to one) put where a file is
// expected is refused at once instead of hanging the reader, and swapping one in between a check and
// the open changes nothing.
//
// Named for what it does: functions, with the error type they report.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

class QFile;
class QFileDevice;

namespace platform {

struct FileReadError {
    enum Kind {
        None,
        Unreadable, ///< missing, no permission, an I/O error: the system's reason is in the message
        NotRegular, ///< a folder, FIFO, socket or device
        TooLarge,   ///< more bytes than the caller accepts
    };
    Kind kind = None;
    int errnoValue = 0;
    QString message; ///< names the path and says why
};

/// Raises the soft limit on open descriptors to the hard one, so a program that keeps one open per
/// folder item (to follow its folder wherever it moves) does not run out at the usual 1,024.
/// Answers the limit in force afterwards; `error` takes the system's reason when it could not be raised.
long raiseOpenFileLimit(QString *error = nullptr);

/// Opens `path` (a final link is followed) read-only into `file` when it is a regular file.
[[nodiscard]] bool openRegularFile(QFile &file, const QString &path, FileReadError *error = nullptr);

/// The bytes of the regular file at `path`, when it holds at most `cap` of them (a file that grows
/// past the cap while it is read is refused too). One open, one fstat and the reads; `modified`
/// takes the file's modification time (UTC) from that fstat.
[[nodiscard]] std::optional<QByteArray> readRegularFile(const QString &path, qsizetype cap,
                                                        FileReadError *error = nullptr, QDateTime *modified = nullptr);

/// Writes all of `data` to the open `file` and flushes it (and syncs it to the disk when `sync`).
/// On failure `why` has the system's reason ("No space left on device", "Read-only file system"):
/// Qt's own error text stays "Unknown error" after a short write.
[[nodiscard]] bool writeFully(QFileDevice &file, const QByteArray &data, bool sync, QString *why);

/// What stands at `path` where a file was expected, for a message: "no file at PATH" when nothing
/// is there, else what it is ("PATH is a named pipe (FIFO), not a file").
[[nodiscard]] QString notAFileMessage(const QString &path);

/// The system's text for an errno value.
[[nodiscard]] QString systemErrorText(int errnoValue);
/// The system's text for `errnoValue` when it is set, else `file`'s own error text.
[[nodiscard]] QString fileErrorText(const QFileDevice &file, int errnoValue);

} // namespace platform
