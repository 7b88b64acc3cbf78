// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Cursors made from the bundle's images, with the hot spot given from the image's top left.

#include <QCursor>
#include <QPoint>
#include <QString>

#include <optional>

namespace platform {

/// The cursor of the bundle image `name` (PNG) with its hot spot at `hotSpot`, in points; nothing
/// when the bundle has no such image.
[[nodiscard]] std::optional<QCursor> cursorNamed(const QString &name, QPoint hotSpot);

} // namespace platform
