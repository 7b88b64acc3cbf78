// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Shared by the two directions of TextDocumentConverter: the values kept in user properties, the
// groups of Qt properties compared on the way back, and small mappings.

#include "platform/text/textdocumentconverter.h"

#include <QImage>
#include <QMetaType>
#include <QTextFormat>
#include <QTextListFormat>

#include <optional>
#include <span>

namespace platform::detail {

// Values kept in user properties. Equality is by value so that Qt's format collection merges equal
// formats, and so that a copy of a format still compares equal to the original.
struct KeptAttributes {
    AttributesPtr value;
    friend bool operator==(const KeptAttributes &a, const KeptAttributes &b)
    {
        return a.value == b.value || (a.value && b.value && *a.value == *b.value);
    }
};

struct KeptParagraphStyle {
    std::shared_ptr<const ParagraphStyle> value;
    friend bool operator==(const KeptParagraphStyle &a, const KeptParagraphStyle &b)
    {
        return a.value == b.value || (a.value && b.value && *a.value == *b.value);
    }
};

} // namespace platform::detail

Q_DECLARE_METATYPE(platform::detail::KeptAttributes)
Q_DECLARE_METATYPE(platform::detail::KeptParagraphStyle)

namespace platform::detail {

using ParagraphStylePtr = std::shared_ptr<const ParagraphStyle>;
using PropertyGroup = std::span<const int>;

// Char format properties in the groups the editor changes one at a time.
inline constexpr int FamilyGroup[] = {QTextFormat::FontFamilies, QTextFormat::FontFamily, QTextFormat::FontStyleHint};
inline constexpr int SizeGroup[] = {QTextFormat::FontPointSize, QTextFormat::FontPixelSize};
inline constexpr int WeightGroup[] = {QTextFormat::FontWeight};
inline constexpr int ItalicGroup[] = {QTextFormat::FontItalic};
inline constexpr int ForegroundGroup[] = {QTextFormat::ForegroundBrush};
inline constexpr int BackgroundGroup[] = {QTextFormat::BackgroundBrush};
inline constexpr int UnderlineGroup[] = {QTextFormat::TextUnderlineStyle, QTextFormat::FontUnderline};
inline constexpr int UnderlineColorGroup[] = {QTextFormat::TextUnderlineColor};
inline constexpr int StrikeGroup[] = {QTextFormat::FontStrikeOut};
inline constexpr int OutlineGroup[] = {QTextFormat::TextOutline};
inline constexpr int BaselineGroup[] = {QTextFormat::TextVerticalAlignment, QTextFormat::TextBaselineOffset};
inline constexpr int KernGroup[]
    = {QTextFormat::FontLetterSpacing, QTextFormat::FontLetterSpacingType, QTextFormat::FontKerning};
inline constexpr int StretchGroup[] = {QTextFormat::FontStretch};
inline constexpr int LinkGroup[] = {QTextFormat::IsAnchor, QTextFormat::AnchorHref};
inline constexpr int ImageSizeGroup[] = {QTextFormat::ImageWidth, QTextFormat::ImageHeight};
inline constexpr PropertyGroup AllCharGroups[]
    = {FamilyGroup,         SizeGroup,   WeightGroup,  ItalicGroup,   ForegroundGroup, BackgroundGroup, UnderlineGroup,
       UnderlineColorGroup, StrikeGroup, OutlineGroup, BaselineGroup, KernGroup,       StretchGroup,    LinkGroup};

inline constexpr int AlignmentGroup[] = {QTextFormat::BlockAlignment};
inline constexpr int IndentGroup[]
    = {QTextFormat::BlockLeftMargin, QTextFormat::TextIndent, QTextFormat::BlockRightMargin};
inline constexpr int TabGroup[] = {QTextFormat::TabPositions};
inline constexpr int LineHeightGroup[] = {QTextFormat::LineHeight, QTextFormat::LineHeightType};
inline constexpr int SpacingGroup[] = {QTextFormat::BlockTopMargin, QTextFormat::BlockBottomMargin};
inline constexpr int DirectionGroup[] = {QTextFormat::LayoutDirection};
inline constexpr PropertyGroup AllBlockGroups[]
    = {AlignmentGroup, IndentGroup, TabGroup, LineHeightGroup, SpacingGroup, DirectionGroup};

inline constexpr int ListGroup[] = {QTextFormat::ListStyle,        QTextFormat::ListNumberPrefix,
                                   QTextFormat::ListNumberSuffix, QTextFormat::ListIndent,
                                   TextDocumentConverter::ListLevelProperty, TextDocumentConverter::ListStartProperty};

/// The indent per nesting level, in points, of a paragraph that comes in a list without one of its
/// own (pasted HTML); the first line hangs this far out for the marker, as the notes' lists do.
inline constexpr double ListIndentPoints = 36;

/// The list format that shows the innermost of `lists` (not empty). Qt's indent stays 0: the
/// paragraph's own head indent places the text, and the marker is drawn before it.
[[nodiscard]] QTextListFormat listFormat(const QList<TextList> &lists);
/// The nesting level a list format shows, 0 outermost.
[[nodiscard]] int listLevelOf(const QTextListFormat &format);
/// The text list a list format shows: marker from Qt's style, prefix and suffix, and start number.
[[nodiscard]] TextList textListOf(const QTextListFormat &format);

/// True when `a` and `b` agree on every property of `group` (absent counts as a value).
[[nodiscard]] bool sameGroup(const QTextFormat &a, const QTextFormat &b, PropertyGroup group);
[[nodiscard]] bool hasAny(const QTextFormat &f, PropertyGroup group);

/// Characters QTextCursor::insertText turns into block separators.
[[nodiscard]] bool isParagraphSeparator(QChar c);
/// A kept separator text that may be restored ("\r\n" or one separator character).
[[nodiscard]] bool isValidSeparatorText(const QString &s);

/// `name` with its PostScript style suffix changed to say the traits, when it says others.
[[nodiscard]] QString nameWithTraits(const QString &name, bool bold, bool italic);
/// The font size that relative lengths (baseline offset, stroke width) refer to.
[[nodiscard]] double pointSizeOf(const TextAttributes &a);
[[nodiscard]] std::optional<int> underlineMask(QTextCharFormat::UnderlineStyle style);
[[nodiscard]] std::optional<Color> colorOf(const QTextFormat &f, int property);
[[nodiscard]] TextAlignment alignmentOf(Qt::Alignment a);
/// The picture in a regular file wrapper, or a null image.
[[nodiscard]] QImage pictureOf(const FileWrapper &wrapper);

} // namespace platform::detail
