// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

/// Writes `data` to `path` atomically: into a file beside it, then renamed into place, so readers
/// see the old or the new content and never a part. False, with the reason in `error`, on failure
/// (the old file is then untouched).
[[nodiscard]] bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error = nullptr);

} // namespace platform
