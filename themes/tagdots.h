// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The colour dots of an item's tags on its drawn tab, drawn by the tag service into the tab's
// context: up to three overlapping dots, the first entry rightmost, in their label colours.

#include "platform/base/geometry.h"

#include <QList>

namespace platform {
class GraphicsContext;
}

namespace TagDots {

/// 0 for no tags, 13 for one, 18 for two, 23 for three or more.
[[nodiscard]] double widthForTags(qsizetype count);
/// Draws the dots of the last three colour numbers at `point` (the lower left of the row).
void drawTags(platform::GraphicsContext &context, const QList<int> &colorIndexes, platform::Point point);

} // namespace TagDots
