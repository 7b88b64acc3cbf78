// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Searching note text the way people expect a find field to: "CAFÉ", "cafe" and the full-width
// "ｃａｆｅ" all find "café".

#include "platform/text/attributedstring.h"

#include <QString>

#include <optional>

namespace KTTextSearch {

/// The first range of `text` (in its own UTF-16 indexes) that matches `needle` ignoring case,
/// diacritics and character width; nothing for an empty needle or no match.
[[nodiscard]] std::optional<platform::TextRange> rangeOfString(const QString &text, const QString &needle);

} // namespace KTTextSearch
