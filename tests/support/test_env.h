// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace skptest {

/// The temporary home folder of the running test; its XDG folders are inside it:
/// .config (XDG_CONFIG_HOME), .local/share (XDG_DATA_HOME), .cache (XDG_CACHE_HOME).
[[nodiscard]] QString homePath();
[[nodiscard]] QString configHome();
[[nodiscard]] QString dataHome();

/// A fixture file from tests/fixtures.
[[nodiscard]] QString fixturePath(const QString &relative);

/// Writes `data` to `path`, creating its folders; fails the test on error.
void writeFile(const QString &path, const QByteArray &data);
[[nodiscard]] QByteArray readFile(const QString &path);

} // namespace skptest
