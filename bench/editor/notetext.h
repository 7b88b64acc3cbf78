// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The generated notes the editor benchmarks open: styled words in runs of four sizes, bold and red
// here and there, with pictures spread evenly through the text.

#include "platform/text/attributedstring.h"

#include <QSize>

/// About `bytes` characters of styled text with `pictures` PNG pictures of `pictureSize` in it.
[[nodiscard]] platform::AttributedString benchStyledText(qsizetype bytes, int pictures,
                                                         QSize pictureSize = QSize(800, 600));
