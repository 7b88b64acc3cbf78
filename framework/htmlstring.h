// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Escaping text for HTML and removing the simple formatting tags that notes carry.

#include "framework/stringrange.h"

#include <QString>

namespace HTML {

/// Line feeds become "<br/>"; double quotes, ampersands, less-than and greater-than signs become
/// entities. Apostrophes and all other characters stay.
[[nodiscard]] QString htmlString(const QString &string);
/// `string` without its paired <b>, <i>, <u> and <mark> tags (any letter case), keeping the text
/// between them; a null string for a null string.
[[nodiscard]] QString stripHTMLTags(const QString &string);
/// True when `string` holds `tag` and, after the end of its first occurrence, `closeTag` (both
/// found ignoring case); the two ranges are then stored, otherwise left untouched.
[[nodiscard]] bool rangesOfTag(const QString &tag, const QString &closeTag, const QString &string,
                               StringRange *tagRange, StringRange *closeTagRange);

} // namespace HTML
