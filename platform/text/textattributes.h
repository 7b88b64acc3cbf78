// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The attributes of a run of rich text.
//
// A TextAttributes is a small value: every member is optional, and an absent member is an attribute
// the run does not have (as a key missing from an attribute dictionary). Runs of an AttributedString
// share immutable sets through AttributesPtr.

#include "platform/base/color.h"
#include "platform/base/geometry.h"
#include "platform/text/filewrapper.h"
#include "platform/text/paragraphstyle.h"

#include <QString>

#include <memory>
#include <optional>

namespace platform {

/// The font family class of an RTF font table entry (\fnil, \froman ...).
enum class FontFamilyClass { Nil, Roman, Swiss, Modern, Script, Decor, Tech, Bidi };

/// A font as the text names it. `name` is the font's own name as stored (a PostScript name such as
/// "Helvetica-Bold" or "Menlo-Regular", or a family name from another program); it is kept even when
/// no such font is installed here, so writing the text back never changes it.
struct Font {
    QString name = QStringLiteral("Helvetica");
    double pointSize = 12;
    bool bold = false;
    bool italic = false;
    FontFamilyClass familyClass = FontFamilyClass::Nil;
    /// The RTF \fcharset of the font table entry (0: ANSI).
    int charset = 0;

    friend bool operator==(const Font &, const Font &) = default;
};

/// Underline and strikethrough styles: a line style, optionally with a pattern and by-word flag.
namespace LineStyle {
inline constexpr int None = 0x00;
inline constexpr int Single = 0x01;
inline constexpr int Thick = 0x02;
inline constexpr int Double = 0x09;
inline constexpr int PatternDot = 0x0100;
inline constexpr int PatternDash = 0x0200;
inline constexpr int PatternDashDot = 0x0300;
inline constexpr int PatternDashDotDot = 0x0400;
inline constexpr int ByWord = 0x8000;
inline constexpr int LineMask = 0x00ff;
inline constexpr int PatternMask = 0x0f00;
} // namespace LineStyle

struct TextShadow {
    double offsetX = 0;
    double offsetY = 0;
    double blurRadius = 0;

    friend bool operator==(const TextShadow &, const TextShadow &) = default;
};

/// An attachment: a file wrapper shown in the text as one U+FFFC character. Attachments are shared by
/// pointer and compared by identity, as a text system's attachment objects are; subclasses may add
/// what the editor needs (cells), the text layer only keeps the file and its size.
class TextAttachment
{
public:
    explicit TextAttachment(FileWrapper fileWrapper = {}, std::optional<Size> bounds = std::nullopt)
        : m_fileWrapper(std::move(fileWrapper)), m_bounds(bounds)
    {}
    virtual ~TextAttachment() = default;

    [[nodiscard]] const FileWrapper &fileWrapper() const { return m_fileWrapper; }
    /// Size in points as stored in the text (\widthN \heightN), when known.
    [[nodiscard]] std::optional<Size> bounds() const { return m_bounds; }

private:
    FileWrapper m_fileWrapper;
    std::optional<Size> m_bounds;
};
using AttachmentPtr = std::shared_ptr<const TextAttachment>;

/// The character that stands for an attachment in the text.
inline constexpr char16_t AttachmentCharacter = 0xFFFC;

enum class AttributeKey {
    Font,
    ForegroundColor,
    BackgroundColor,
    UnderlineStyle,
    UnderlineColor,
    StrikethroughStyle,
    StrikethroughColor,
    StrokeWidth,
    StrokeColor,
    BaselineOffset,
    Superscript,
    Kern,
    Ligature,
    Obliqueness,
    Expansion,
    Shadow,
    Link,
    ParagraphStyle,
    Attachment,
};

struct TextAttributes {
    std::optional<platform::Font> font;
    std::optional<Color> foregroundColor;
    std::optional<Color> backgroundColor;
    /// A LineStyle mask.
    std::optional<int> underlineStyle;
    std::optional<Color> underlineColor;
    std::optional<int> strikethroughStyle;
    std::optional<Color> strikethroughColor;
    /// Percent of the font size; negative strokes and fills, positive strokes only.
    std::optional<double> strokeWidth;
    std::optional<Color> strokeColor;
    /// Points above the baseline.
    std::optional<double> baselineOffset;
    /// Superscript level: 1 superscript, -1 subscript.
    std::optional<int> superscript;
    /// Extra space after each character, in points.
    std::optional<double> kern;
    /// 0 none, 1 standard, 2 all.
    std::optional<int> ligature;
    std::optional<double> obliqueness;
    /// Log of the horizontal stretch factor.
    std::optional<double> expansion;
    std::optional<TextShadow> shadow;
    std::optional<QString> link;
    std::shared_ptr<const platform::ParagraphStyle> paragraphStyle;
    AttachmentPtr attachment;

    /// Deep comparison; paragraph styles by value, attachments by identity.
    friend bool operator==(const TextAttributes &a, const TextAttributes &b);

    [[nodiscard]] bool isEmpty() const { return *this == TextAttributes{}; }
    [[nodiscard]] bool has(AttributeKey key) const;
    /// Clears one attribute.
    void remove(AttributeKey key);
    /// Copies every attribute that `overlay` has, leaving the others.
    void merge(const TextAttributes &overlay);

    void setParagraphStyle(const platform::ParagraphStyle &style)
    {
        paragraphStyle = std::make_shared<const platform::ParagraphStyle>(style);
    }
};
using AttributesPtr = std::shared_ptr<const TextAttributes>;

/// The shared empty attribute set.
[[nodiscard]] const AttributesPtr &emptyAttributes();

} // namespace platform
