// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Typesetting CTAttributedString with QTextLayout: line breaks at a width, typographic bounds, index
// and position conversions, and glyph runs to draw.
//
// The layout text is the string with paragraph ends ("\n", "\r", U+2029) as line separators, so
// lines break there, and each inline cell as a zero-width space stretched to the cell's width, so
// that lines break around cells and hit tests land on them. Lines are at least as high as the cells
// they hold. Indexes are those of the typeset string (0 at its start).

#include "framework/ctattributedstring.h"

#include <QGlyphRun>
#include <QList>
#include <QTextLayout>

#include <memory>

namespace platform {
class GraphicsContext;
}

/// One run of identical attributes in a line, with the colour its glyphs are drawn in.
struct CTRun {
    platform::TextRange stringRange;
    platform::Color color;

    /// The glyphs of the run's characters within `range` (all of them for an empty range), placed
    /// y-down from the line's baseline at (0, 0).
    [[nodiscard]] QList<QGlyphRun> glyphs(platform::TextRange range = {}) const;

    std::shared_ptr<QTextLayout> layout;
    /// The line's baseline in the layout's own coordinates.
    double baselineY = 0;
};

class CTLine
{
public:
    CTLine() = default;

    [[nodiscard]] bool isValid() const { return m_layout != nullptr; }
    /// The characters of the typeset string in this line.
    [[nodiscard]] platform::TextRange stringRange() const { return m_range; }
    [[nodiscard]] double width() const { return m_width; }
    [[nodiscard]] double ascent() const { return m_ascent; }
    [[nodiscard]] double descent() const { return m_descent; }
    [[nodiscard]] double leading() const { return m_leading; }
    /// The x offset of the caret before `index`.
    [[nodiscard]] double offsetForStringIndex(qsizetype index) const;
    /// The index of the caret nearest to x.
    [[nodiscard]] qsizetype stringIndexForPosition(double x) const;
    /// The line's runs in order.
    [[nodiscard]] QList<CTRun> glyphRuns() const;

private:
    friend class CTTypesetter;
    std::shared_ptr<QTextLayout> m_layout;
    std::shared_ptr<const CTAttributedString> m_text;
    int m_lineIndex = -1;
    platform::TextRange m_range;
    double m_width = 0, m_ascent = 0, m_descent = 0, m_leading = 0;
    double m_baselineY = 0;
};

/// Breaks one string into lines; the lines of one typesetter share its layout.
class CTTypesetter
{
public:
    explicit CTTypesetter(const CTAttributedString &text);

    /// Lines of at most `width` from the start to the end of the text (none for an empty text).
    [[nodiscard]] QList<CTLine> linesForWidth(double width) const;
    /// The whole text as one line, paragraph ends included; invalid for an empty text.
    [[nodiscard]] static CTLine singleLine(const CTAttributedString &text);

private:
    [[nodiscard]] QList<CTLine> layOut(double width, bool breakAtParagraphs) const;
    std::shared_ptr<const CTAttributedString> m_text;
};

/// Draws the glyphs of `run` in the characters `range` (all of the run for an empty range) with the
/// line's baseline origin at `origin`, scaled by `scale` about it unless `skipScaling`.
void KTRunDrawWithScaling(const CTRun &run, platform::GraphicsContext *context, platform::TextRange range,
                          bool skipScaling, double scale, platform::Point origin = {});
void KTRunDraw(const CTRun &run, platform::GraphicsContext *context, platform::TextRange range, bool skipScaling,
               platform::Point origin = {});
