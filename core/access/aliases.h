// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Links and readability of the items folder items list, with the fall back to folders the user
// granted. Aliases here are symbolic links: there are no alias files on this system.

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace Aliases {

/// True when `path` is a symbolic link (to anything but itself) or an alias file.
[[nodiscard]] bool isAlias(const QString &path);
/// True when the process may read the item (the POSIX read-access test).
[[nodiscard]] bool isAccessible(const QString &path);
/// The target of an alias file; never one here, where such files do not exist.
[[nodiscard]] std::optional<QString> getAliasPath(const QString &path);
/// The path unchanged.
[[nodiscard]] QString aliasResolved(const QString &path);

/// The item to use for `url`: a symbolic link is followed one step (a relative destination from
/// the link's folder). A readable item gives its own file URL. An unreadable one gives its own
/// file URL too, and when a grant covers it and still exists, the grant's URL through `bookmark`.
/// Uncovered and `showAlert`: the user is asked (through the shared prompts) to grant access, and
/// the answer is an empty URL.
[[nodiscard]] QUrl aliasResolvedTest(const QUrl &url, QUrl *bookmark, bool showAlert);

/// Test seam: the read-access test. An empty function restores the real one.
void setAccessTest(std::function<bool(const QString &path)> test);

} // namespace Aliases
