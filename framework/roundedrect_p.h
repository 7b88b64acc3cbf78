// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/base/geometry.h"

namespace platform {
class GraphicsContext;
}

namespace corva {

/// Adds a closed rounded rectangle with quarter-ellipse corners ovalWidth x ovalHeight (both
/// non-zero), starting and ending at the middle of the maxX edge, counter-clockwise in y-up space.
void addEllipticalRoundedRect(platform::GraphicsContext &context, const platform::Rect &rect, double ovalWidth,
                              double ovalHeight);

} // namespace corva
