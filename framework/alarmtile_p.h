// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "framework/ctline.h"

namespace corva {

/// `text` as one line, its fonts made one point smaller at a time while the line is wider than
/// `width`; stops when no font can shrink further (all at 6 points or without a font).
[[nodiscard]] CTLine lineFittingWidth(CTAttributedString &text, double width);

} // namespace corva
