// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tray icon, drawn from the application's vector icon at whatever pixel size the tray asks for,
// so it stays crisp at every scale. The small form ("KTMiniMenuIcon") draws the same picture at
// about two thirds of the slot, centred, for trays whose icons look crowded at full size.

#include <QByteArray>
#include <QIcon>
#include <QRect>

namespace StatusIcon {

/// Where the picture goes inside a square slot of `slot` pixels.
[[nodiscard]] QRect pictureRect(const QSize &slot, bool mini);
/// The icon from vector data `svg` (empty: the bundle's "skiffpane.svg"); null without any picture.
[[nodiscard]] QIcon make(bool mini, QByteArray svg = {});

} // namespace StatusIcon
