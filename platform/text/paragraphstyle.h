// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Paragraph style of rich text: alignment, indents, tabs, spacing and lists.
//
// All lengths are in points. A paragraph's style is the style of its characters; the RTF writer
// takes it from the first character of each paragraph.

#include <QList>
#include <QString>

namespace platform {

/// Numbered as the text system's own alignments, so archived values keep their meaning.
enum class TextAlignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

enum class WritingDirection { Natural = -1, LeftToRight = 0, RightToLeft = 1 };

enum class LineBreakMode {
    WordWrapping = 0,
    CharWrapping,
    Clipping,
    TruncatingHead,
    TruncatingTail,
    TruncatingMiddle,
};

struct TextTab {
    enum class Kind { Left, Center, Right, Decimal };
    Kind kind = Kind::Left;
    double location = 0;

    friend bool operator==(const TextTab &, const TextTab &) = default;
};

/// One level of a list. The marker format names the marker in braces with optional literal text
/// around it: "{disc}", "{hyphen}", "{decimal}.", "({lower-alpha})"; known names are disc, circle,
/// square, hyphen, check, diamond, box, decimal, decimal-leading-zero, lower-alpha, upper-alpha,
/// lower-latin, upper-latin, lower-roman, upper-roman, lower-hexadecimal, upper-hexadecimal, octal.
struct TextList {
    QString markerFormat = QStringLiteral("{disc}");
    int startingItemNumber = 1;

    friend bool operator==(const TextList &, const TextList &) = default;

    /// The marker shown for item `itemNumber` ("•", "3.", "(c)").
    [[nodiscard]] QString marker(int itemNumber) const;
    /// True for formats that count (decimal, alpha, roman...), false for bullets.
    [[nodiscard]] bool isOrdered() const;
    /// Whether code point `c` begins an item's text, whose font the item's marker takes: a
    /// pictograph (a checkbox mark, an emoji), a mark or a space before it, or a picture, does not.
    [[nodiscard]] static bool beginsItemText(char32_t c);
};

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::Natural;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    /// Positive: from the leading margin; zero or negative: from the trailing margin.
    double tailIndent = 0;
    QList<TextTab> tabStops;
    /// Spacing of the implicit tab stops past the last explicit one; 0 for the default.
    double defaultTabInterval = 0;
    /// Extra space between lines of the paragraph (leading).
    double lineSpacing = 0;
    /// Line height as a multiple of the natural height; 0 for none.
    double lineHeightMultiple = 0;
    /// 0 for no limit.
    double minimumLineHeight = 0;
    double maximumLineHeight = 0;
    /// Space after the paragraph.
    double paragraphSpacing = 0;
    double paragraphSpacingBefore = 0;
    WritingDirection baseWritingDirection = WritingDirection::Natural;
    LineBreakMode lineBreakMode = LineBreakMode::WordWrapping;
    /// The lists the paragraph belongs to, outermost first; its nesting level is size() - 1.
    QList<TextList> textLists;

    friend bool operator==(const ParagraphStyle &, const ParagraphStyle &) = default;
};

} // namespace platform
