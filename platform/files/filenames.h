// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// File names as the file system holds them: bytes, which are usually but not always UTF-8 text.

#include <QByteArray>
#include <QString>

namespace platform {

/// True when `name` decodes to a QString that encodes back to the same bytes, so that Qt can
/// address the file by it. A name that is not valid text would open another name, or none.
[[nodiscard]] bool isAddressableFileName(const QByteArray &name);

/// `name` for a message: printable ASCII as it is, every other byte as \xNN (a backslash as \\).
[[nodiscard]] QString escapedFileName(const QByteArray &name);

/// The item a write to `path` replaces: for a symbolic link, what the chain of links ends at, so
/// that the new contents go through the link and the link itself stays; otherwise `path` itself
/// (also for a loop of links, which no write can follow).
[[nodiscard]] QString writeTargetOf(const QString &path);

} // namespace platform
