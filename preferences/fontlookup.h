// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Installed fonts by the names settings store: a family ("DejaVu Sans") or a font name that
// joins family and style ("DejaVuSans-Bold").

#include <QFont>
#include <QString>

#include <optional>

namespace FontLookup {

/// The installed font of that family or font name at `pointSize`; nothing when none is installed.
[[nodiscard]] std::optional<QFont> fontNamed(const QString &name, double pointSize);

} // namespace FontLookup
