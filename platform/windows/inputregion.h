// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where a window takes pointer input. On X11 a window takes clicks over its whole rectangle,
// whatever it shows; an input region limits that to what is painted, so that clicks on clear
// pixels and on windows at alpha 0 reach the window below.

#include <QImage>
#include <QRegion>

class QWindow;

namespace platform::InputRegion {

/// Gives `window` the input region `region` (its own coordinates; empty: no input at all).
void set(QWindow *window, const QRegion &region);

/// The pixels of `image` that are not fully transparent, in points (the image's device pixel ratio
/// applied), moved by `offset`.
[[nodiscard]] QRegion fromImageAlpha(const QImage &image, QPoint offset = {});

} // namespace platform::InputRegion
