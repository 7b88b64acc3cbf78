// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shortening a string to a width, with an ellipsis at the head, in the middle or at the tail. One
// composed character sequence is dropped at a time and the whole remaining text is measured again,
// with blanks, full stops and ideographic spaces trimmed next to the cut.

#include <QFont>
#include <QString>

namespace Truncate {

/// The style numbers are line-break modes: 3 head, 4 tail, 5 middle.
enum Style : unsigned {
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

/// `string` fitted into `width` points when drawn in `font` (the attribute that sets its width);
/// unchanged when it fits or for an unknown style; a null string stays null.
[[nodiscard]] QString truncateWithAttributes(const QString &string, const QFont &font, double width, unsigned style);

/// Without leading and trailing blanks (U+0020), full stops and ideographic spaces (U+3000).
[[nodiscard]] QString omitSpacesAndDotsAtBothEnds(const QString &string);

} // namespace Truncate
