// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading files that come from outside: notes in a synced folder, settings, theme bundles, granted
// files. Only a regular file is read. The type is checked on the opened descriptor, which is opened
// without blocking until then, so a FIFO, socket or device (or a link to one) put where a file is
// expected is refused at once instead of hanging the reader, and swapping one in between a check and
// the open changes nothing.

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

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

/// Opens `path` (a final link is followed) read-only into `file` when it is a regular file.
[[nodiscard]] bool openRegularFile(QFile &file, const QString &path, FileReadError *error = nullptr);

/// The bytes of the regular file at `path`, when it holds at most `cap` of them (a file that grows
/// past the cap while it is read is refused too).
[[nodiscard]] std::optional<QByteArray> readRegularFile(const QString &path, qsizetype cap,
                                                        FileReadError *error = nullptr);

} // namespace platform
