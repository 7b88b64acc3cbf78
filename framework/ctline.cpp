// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ctline.h"

#include "framework/ktattachmentcell.h"
#include "platform/graphics/graphicscontext.h"
#include "framework/frameworklog.h"

#include <QFontMetricsF>
#include <QTextCharFormat>

#include <algorithm>
#include <limits>

using platform::TextRange;

namespace {

// Turns an attributed string into measured lines and draws their glyph runs. The typesetter
// converts the string into layout text and formats, runs one QTextLayout over them and copies each
// line's range and bounds into a CTLine. Lines, and the runs cut from them, hold that layout by
// shared pointer, so they outlive the typesetter. Characters are replaced one for one, so string,
// formats and lines share the same indexes.
constexpr char16_t kZeroWidthSpace = 0x200B;
/// A width no line reaches, for the single-line measure.
constexpr double kUnlimitedWidth = 1e7;

// Swaps single UTF-16 units in place and never inserts or removes one; a change of length would
// shift every format range and line index.
QString layoutTextOf(const CTAttributedString &text, bool breakAtParagraphs)
{
    QString result = text.string();
    for (QChar &c : result) {
        const char16_t u = c.unicode();
        if (u == platform::AttachmentCharacter)
            c = QChar(kZeroWidthSpace);
        else if (u == u'\n' || u == u'\r' || u == 0x2029 || u == 0x2028)
            c = breakAtParagraphs ? QChar(QChar::LineSeparator) : QChar(kZeroWidthSpace);
    }
    return result;
}

QList<QTextLayout::FormatRange> formatsOf(const CTAttributedString &text)
{
    QList<QTextLayout::FormatRange> formats;
    for (const auto &run : text.runs()) {
        const CTAttributes &a = run.attributes;
        QTextCharFormat format;
        // The font goes in first: FontPropertiesAll also writes underline and letter spacing,
        // which the later steps must be able to override.
        if (a.font)
            format.setFont(a.font->qfont(), QTextCharFormat::FontPropertiesAll);
        if (a.foregroundColor)
            format.setForeground(a.foregroundColor->toQColor());
        if (a.underlineStyle && *a.underlineStyle != 0)
            format.setFontUnderline(true);
        // Just the sign counts: 1 and 2 both give the same superscript.
        if (a.superscript && *a.superscript != 0)
            format.setVerticalAlignment(*a.superscript > 0 ? QTextCharFormat::AlignSuperScript
                                                           : QTextCharFormat::AlignSubScript);
        // A cell's width replaces the kerning instead of adding to it: kern 2 with a cell 40 wide
        // gives a spacing of 40 after the zero-width space.
        double spacing = a.kern.value_or(0);
        if (auto cell = attachmentCellOf(a.attachment))
            spacing = cell->width();
        if (spacing != 0) {
            format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            format.setFontLetterSpacing(spacing);
        }
        formats.append({int(run.range.location), int(run.range.length), format});
    }
    return formats;
}

} // namespace

CTTypesetter::CTTypesetter(const CTAttributedString &text) : m_text(std::make_shared<CTAttributedString>(text)) {}

QList<CTLine> CTTypesetter::linesForWidth(double width) const
{
    return layOut(width, true);
}

// The returned line keeps the temporary typesetter's layout and text alive through its shared
// pointers.
CTLine CTTypesetter::singleLine(const CTAttributedString &text)
{
    const QList<CTLine> lines = CTTypesetter(text).layOut(kUnlimitedWidth, false);
    return lines.isEmpty() ? CTLine() : lines.constFirst();
}

QList<CTLine> CTTypesetter::layOut(double width, bool breakAtParagraphs) const
{
    QList<CTLine> lines;
    if (m_text->length() == 0)
        return lines;
    auto layout = std::make_shared<QTextLayout>(layoutTextOf(*m_text, breakAtParagraphs));
    // The first character's font is the base for runs that carry no font of their own.
    QFont base = m_text->attributesAt(0).font ? m_text->attributesAt(0).font->qfont() : QFont();
    layout->setFont(base);
    layout->setFormats(formatsOf(*m_text));
    QTextOption option;
    // A word wider than the line is split inside instead of running past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    // Keeps the shaped text after endLayout, as the lines go on asking the layout for carets and
    // glyphs.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        // Setting the width is what fills the line with text, so it must come before any range or
        // metric is read. A negative width counts as 0.
        line.setLineWidth(std::max(width, 0.0));
        // After a final line separator the layout offers one more, empty line; stopping here keeps
        // "a\n" at one line.
        if (line.textLength() == 0)
            break;
        CTLine result;
        result.m_lineIndex = line.lineNumber();
        result.m_range = {line.textStart(), line.textLength()};
        result.m_width = line.horizontalAdvance();
        result.m_ascent = line.ascent();
        result.m_descent = line.descent();
        result.m_leading = line.leading();
        // Uses the layout's own ascent, not the one raised for cells below, because glyph
        // positions come from the layout. With a text ascent of 12 and a cell ascent of 30,
        // m_ascent becomes 30 while the baseline stays at 12.
        result.m_baselineY = line.y() + line.ascent();
        // Cells stand on the baseline: the line is as high as its highest cell.
        for (qsizetype i = result.m_range.location; i < result.m_range.end(); ++i) {
            // Looks in the source text, since in the layout text a zero-width space may also stand
            // for a paragraph end.
            if (m_text->string().at(i) != QChar(platform::AttachmentCharacter))
                continue;
            if (auto cell = attachmentCellOf(m_text->attributesAt(i).attachment)) {
                result.m_ascent = std::max(result.m_ascent, cell->ascent());
                result.m_descent = std::max(result.m_descent, cell->descent());
            }
        }
        lines.append(result);
    }
    layout->endLayout();
    for (CTLine &line : lines) {
        line.m_layout = layout;
        line.m_text = m_text;
    }
    return lines;
}

// The index counts from the start of the whole text, not of the line. Clamping comes before the
// cast, so a huge index cannot overflow int.
double CTLine::offsetForStringIndex(qsizetype index) const
{
    if (!m_layout)
        return 0;
    return m_layout->lineAt(m_lineIndex).cursorToX(int(std::clamp<qsizetype>(index, 0, m_layout->text().size())));
}

qsizetype CTLine::stringIndexForPosition(double x) const
{
    if (!m_layout)
        return 0;
    return m_layout->lineAt(m_lineIndex).xToCursor(x);
}

// Intersects the text's attribute runs with the line: runs 0–5 and 5–12 in a line covering 4–9
// give {4, 1} and {5, 4}.
QList<CTRun> CTLine::glyphRuns() const
{
    QList<CTRun> runs;
    if (!m_layout)
        return runs;
    for (const auto &textRun : m_text->runs()) {
        const qsizetype start = std::max(textRun.range.location, m_range.location);
        const qsizetype end = std::min(textRun.range.end(), m_range.end());
        if (start >= end)
            continue;
        CTRun run;
        run.stringRange = {start, end - start};
        run.color = textRun.attributes.foregroundColor.value_or(platform::Color::deviceRGB(0, 0, 0, 1));
        run.layout = m_layout;
        run.baselineY = m_baselineY;
        runs.append(run);
    }
    return runs;
}

QList<QGlyphRun> CTRun::glyphs(TextRange range) const
{
    if (!layout)
        return {};
    qsizetype from = stringRange.location, to = stringRange.end();
    // A range of length 0 means the whole run, whatever its location. Otherwise the overlap
    // counts: run 5–9 with range {7, 10} gives 7–9.
    if (range.length > 0) {
        from = std::max(from, range.location);
        to = std::min(to, range.end());
    }
    if (from >= to)
        return {};
    QList<QGlyphRun> result = layout->glyphRuns(int(from), int(to - from));
    for (QGlyphRun &run : result) {
        // Only y is shifted; x still counts from the line's start, so runs drawn at one origin
        // fall side by side.
        QList<QPointF> positions = run.positions();
        for (QPointF &p : positions)
            p.ry() -= baselineY;
        run.setPositions(positions);
    }
    return result;
}

void KTRunDrawWithScaling(const CTRun &run, platform::GraphicsContext *context, TextRange range, bool skipScaling,
                          double scale, platform::Point origin)
{
    if (!context) {
        qCWarning(lcFramework) << "*** context is nil ***";
        return;
    }
    context->saveGState();
    // Moving before scaling keeps the origin unscaled: with origin x 10 and scale 2, a glyph at x
    // 5 lands at 20.
    context->translateCTM(origin.x, origin.y);
    if (!skipScaling)
        context->scaleCTM(scale, scale);
    for (const QGlyphRun &glyphs : run.glyphs(range))
        context->drawGlyphRun(glyphs, run.color, {0, 0});
    context->restoreGState();
}

// With a scale of 1.0, skipScaling makes no difference to the result.
void KTRunDraw(const CTRun &run, platform::GraphicsContext *context, TextRange range, bool skipScaling,
               platform::Point origin)
{
    KTRunDrawWithScaling(run, context, range, skipScaling, 1.0, origin);
}
