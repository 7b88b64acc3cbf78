// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

class QFileDevice;

namespace platform {

/// Writes `data` to `path` atomically: into a file beside it, then renamed into place, so readers
/// see the old or the new content and never a part. False, with the reason in `error`, on failure
/// (the old file is then untouched).
[[nodiscard]] bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

/// Writes all of `data` to the open `file` and flushes it (and syncs it to the disk when `sync`).
/// On failure `why` has the system's reason ("No space left on device", "Read-only file system"):
/// Qt's own error text stays "Unknown error" after a short write.
[[nodiscard]] bool writeFully(QFileDevice &file, const QByteArray &data, bool sync, QString *why);

/// The system's text for an errno value.
[[nodiscard]] QString systemErrorText(int errnoValue);

} // namespace platform
