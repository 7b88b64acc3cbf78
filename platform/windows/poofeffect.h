// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The disappearing-item animation: a puff of smoke that plays once over the place where something
// was taken away, then calls its completion. Its window takes no input and no focus; its frames
// are drawn here, and it runs on the platform clock, so tests step it in virtual time.

#include "platform/base/geometry.h"

#include <QImage>
#include <QPointer>

#include <functional>

namespace platform {

class EdgeWindow;

namespace PoofEffect {

/// The whole animation, in seconds, and the frames it shows in that time.
inline constexpr double kDuration = 0.3;
inline constexpr int kFrameCount = 5;

/// The side of the square the puff fills over `frame`: the smaller of its width and height, each
/// taken as at least 100 points.
[[nodiscard]] double sideFor(const Rect &frame);
/// That square, centred on `frame`.
[[nodiscard]] Rect squareFor(const Rect &frame);

/// Plays the puff over `frame` (global, y-up) and calls `completion` once, when it ends. Where no
/// window can show (no widget application) the completion runs at once. Answers the puff's window
/// while it plays (it deletes itself at the end), else null.
QPointer<EdgeWindow> show(const Rect &frame, std::function<void()> completion);

/// Frame `index` (0 to kFrameCount - 1) of the puff, `side` pixels square, transparent around it.
[[nodiscard]] QImage frameImage(int index, int side);

} // namespace PoofEffect
} // namespace platform
