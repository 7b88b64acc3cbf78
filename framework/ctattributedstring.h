// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Rich text in the vocabulary of the framework's own layout: resolved fonts (CTFont), colours,
// paragraph settings by specifier number and inline cells. Text views use platform::AttributedString
// instead; AttributedStringSerialization converts between the two.
//
// CTAttributedString keeps its runs normal (no empty run, no two equal neighbours), so a run is the
// longest stretch of identical attributes. Indexes count UTF-16 code units; ranges past the text are
// clipped to it.

#include "framework/ktctfontutils.h"
#include "platform/base/color.h"
#include "platform/text/attributedstring.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

/// "Not found" for index answers.
inline constexpr qsizetype NSNotFound = std::numeric_limits<qsizetype>::max();

/// Paragraph settings by specifier number, as far as a style carries them.
class CTParagraphStyle
{
public:
    enum Specifier {
        Alignment = 0,
        FirstLineHeadIndent = 1,
        HeadIndent = 2,
        TailIndent = 3,
        TabStops = 4, ///< never carried here
        DefaultTabInterval = 5,
        LineBreakMode = 6,
        LineHeightMultiple = 7,
        MaximumLineHeight = 8,
        MinimumLineHeight = 9,
        LineSpacing = 10,
        ParagraphSpacing = 11,
        ParagraphSpacingBefore = 12,
        BaseWritingDirection = 13,
    };
    static constexpr int kSpecifierCount = 14;

    /// True for the settings held in one signed byte (alignment, line break mode, writing direction).
    [[nodiscard]] static constexpr bool isByteSetting(int specifier)
    {
        return specifier == Alignment || specifier == LineBreakMode || specifier == BaseWritingDirection;
    }
    /// True for the thirteen settings a style can carry (every specifier but the tab stops).
    [[nodiscard]] static constexpr bool isSetting(int specifier)
    {
        return specifier >= 0 && specifier < kSpecifierCount && specifier != TabStops;
    }

    /// The setting, when the style carries it (a byte setting as its signed byte value).
    [[nodiscard]] std::optional<double> value(int specifier) const;
    /// Sets a setting; a byte setting keeps the low byte of the number, read as signed.
    void setValue(int specifier, double value);

    friend bool operator==(const CTParagraphStyle &, const CTParagraphStyle &) = default;

private:
    std::array<std::optional<double>, kSpecifierCount> m_values{};
};

struct CTAttributes {
    std::optional<CTFont> font;
    std::optional<platform::Color> foregroundColor;
    std::optional<platform::Color> strokeColor;
    std::optional<platform::Color> underlineColor;
    std::optional<CTParagraphStyle> paragraphStyle;
    std::optional<double> kern;
    std::optional<double> strokeWidth;
    std::optional<int> characterShape;
    std::optional<int> ligature;
    std::optional<int> superscript;
    std::optional<int> underlineStyle;
    std::optional<bool> verticalForms;
    std::optional<bool> foregroundColorFromContext;
    /// Shared by identity, as in text views (a cell attachment carries its KTAttachmentCell).
    platform::AttachmentPtr attachment;

    friend bool operator==(const CTAttributes &, const CTAttributes &) = default;
};

class CTAttributedString
{
public:
    struct Run {
        platform::TextRange range;
        CTAttributes attributes;
    };

    CTAttributedString() = default;
    explicit CTAttributedString(const QString &text, const CTAttributes &attributes = {});

    [[nodiscard]] const QString &string() const { return m_text; }
    [[nodiscard]] qsizetype length() const { return m_text.size(); }
    [[nodiscard]] const QList<Run> &runs() const { return m_runs; }

    /// The attributes at `index` and their run; empty attributes and range outside the text.
    [[nodiscard]] const CTAttributes &attributesAt(qsizetype index, platform::TextRange *effectiveRange = nullptr) const;
    void setAttributes(const CTAttributes &attributes, platform::TextRange range);
    /// Calls `change` once for each run's attributes within `range`.
    void modifyAttributes(platform::TextRange range, const std::function<void(CTAttributes &)> &change);
    /// New characters take the attributes of the first replaced one, or of the one before (after at 0).
    void replaceCharacters(platform::TextRange range, const QString &text);
    void replaceCharacters(platform::TextRange range, const CTAttributedString &text);
    [[nodiscard]] CTAttributedString attributedSubstring(platform::TextRange range) const;
    /// Adds `text` with `attributes` at the end (extending the last run when they are equal).
    void append(const QString &text, const CTAttributes &attributes);

    /// One font size step over `range`: every font above 6 points one point smaller. Answers whether
    /// a font changed.
    bool makeSmallerInRange(platform::TextRange range);
    /// Every font below 60 points one point larger.
    bool makeBiggerInRange(platform::TextRange range);

    friend bool operator==(const CTAttributedString &, const CTAttributedString &) = default;

private:
    [[nodiscard]] platform::TextRange clipped(platform::TextRange range) const;
    void splitAt(qsizetype index);
    void normalize();
    void shiftRuns(qsizetype from, qsizetype delta);

    QString m_text;
    QList<Run> m_runs;
};
