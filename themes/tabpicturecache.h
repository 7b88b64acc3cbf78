// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tab bitmaps shared between themes: tabs of one character, colour, scale and edge look the same,
// so their bitmap is made once and every such tab holds the same pixels. Bounded by bytes (least
// recently used go first) and emptied when the collections or the tab size change.

#include "edges/ktanchor.h"

#include <QImage>

#include <array>
#include <functional>

namespace TabPictureCache {

/// Everything a tab bitmap is made from: the edge, the scale and the four edge pictures (by
/// QImage::cacheKey(), which no other picture of the process ever has).
struct Key {
    KTAnchor anchor = 0;
    double scale = 1.0;
    std::array<qint64, 4> pictures{};
    friend bool operator==(const Key &, const Key &) = default;
};

/// The bitmap kept for `key`, else `make()`'s, kept when it is not null.
[[nodiscard]] QImage picture(const Key &key, const std::function<QImage()> &make);

/// Drops every kept bitmap.
void clear();

} // namespace TabPictureCache
