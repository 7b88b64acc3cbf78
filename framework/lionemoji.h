// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Replacing the characters of the older emoji collections by their newer forms, and counting
// composed character sequences (a base character with its marks, a surrogate pair, an emoji
// sequence: one grapheme cluster each).

#include <QString>

#include <cstdint>

namespace LionEmoji {

/// The value answered by kt_indexOfComposedStringAtIndex when there is no such sequence.
inline constexpr qint64 NotFound = INT64_MAX;

/// A copy with every character of the "Emoji" table's four collections replaced by its replacement
/// text from that table. A collection the table lacks is empty, so a missing table changes nothing.
[[nodiscard]] QString convertedToLionEmoji(const QString &string);
/// The number of composed character sequences.
[[nodiscard]] qint64 kt_composedLength(const QString &string);
/// The UTF-16 index at which sequence n (from 0) begins; 0 for n = 0, NotFound past the end.
[[nodiscard]] qint64 kt_indexOfComposedStringAtIndex(const QString &string, std::uint64_t n);

} // namespace LionEmoji
