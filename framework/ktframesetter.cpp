// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktframesetter.h"

#include "framework/frameworklog.h"


using platform::Point;
using platform::Rect;
using platform::TextRange;

namespace {

bool isParagraphSeparator(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar(0x2029);
}

/// The paragraph holding `index`, its separator included.
TextRange paragraphRange(const QString &text, qsizetype index)
{
    // For "ab\r\ncd", indices 0 to 3 give {0, 4} and index 4 gives {4, 2}. On the \n the backward
    // walk stops at once, because the \r before it counts as a separator; the recursion from the
    // \r then finds the real start. An index equal to the text's length gives the last paragraph,
    // or an empty range after a final separator.
    qsizetype start = index;
    while (start > 0 && !isParagraphSeparator(text.at(start - 1)))
        --start;
    // "\r\n" ends one paragraph.
    if (start > 0 && start < text.size() && text.at(start - 1) == u'\r' && text.at(start) == u'\n' && start == index)
        start = paragraphRange(text, start - 1).location;
    qsizetype end = index;
    while (end < text.size() && !isParagraphSeparator(text.at(end)))
        ++end;
    if (end < text.size()) {
        ++end;
        if (text.at(end - 1) == u'\r' && end < text.size() && text.at(end) == u'\n')
            ++end;
    }
    return {start, end - start};
}

double setting(const CTAttributedString &text, qsizetype index, int specifier)
{
    const auto &style = text.attributesAt(index).paragraphStyle;
    return style ? style->value(specifier).value_or(0) : 0;
}

} // namespace

// --- KTLine. ---

KTLine::~KTLine()
{
    parentFrame = nullptr;
    m_previous = nullptr;
    m_next = nullptr;
}

void KTLine::setPreviousLine(KTLine *line)
{
    m_previous = line;
    // The check ends the mutual calls: the other line sets its own side, finds this side already
    // set and stops. A null argument clears only this side.
    if (line && line->m_next != this)
        line->setNextLine(this);
}

void KTLine::setNextLine(KTLine *line)
{
    m_next = line;
    if (line && line->m_previous != this)
        line->setPreviousLine(this);
}

TextRange KTLine::stringRange() const
{
    // The typeset line counts from the string it was made from. A line at 12 of a substring taken
    // from 100 lies at 112 in the whole text.
    const TextRange r = ctLine.stringRange();
    return {r.location + baseLocation, r.length};
}

double KTLine::offsetForStringIndex(qsizetype index) const
{
    const double s = parentFrame ? parentFrame->documentScaling : 1.0;
    return s * ctLine.offsetForStringIndex(index - baseLocation);
}

qsizetype KTLine::CTLineGetStringIndexForPosition(Point point) const
{
    const double s = parentFrame && parentFrame->documentScaling != 0 ? parentFrame->documentScaling : 1.0;
    return baseLocation + ctLine.stringIndexForPosition(point.x / s);
}

Rect KTLine::typographicFrame() const
{
    return Rect(origin.x, origin.y - descent - lineSpacing + paragraphSpacingBefore + paragraphSpacingAfter, width,
                ascent + leading + descent);
}

Rect KTLine::occupiedFrame() const
{
    // Starts one point after the end of the line above. With descent 3, line spacing 2, ascent 12
    // and nothing else, the first baseline is at 6 and the frame covers 1 to 18. insertLines()
    // continues from this lower edge, so the sum has to match the steps in typeset().
    return Rect(origin.x, origin.y - descent - lineSpacing, width,
                lineSpacing + paragraphSpacingBefore + paragraphSpacingAfter + descent + ascent + leading);
}

void KTLine::adjustTextAlignmentForWidth(double containerWidth, const std::optional<CTParagraphStyle> &style)
{
    const auto alignment = style ? style->value(CTParagraphStyle::Alignment) : std::nullopt;
    if (!alignment || !parentFrame)
        return;
    // The stored width is unscaled, so it is multiplied here. At scaling 2, a width of 100 in a
    // container of 300 starts at 50 when centred and at 100 when right-aligned.
    const double s = parentFrame->documentScaling;
    if (*alignment == 2)
        origin.x = (containerWidth - s * width) * 0.5;
    else if (*alignment == 1)
        origin.x = containerWidth - s * width;
}

QString KTLine::description() const
{
    return QString::number(lineNumber);
}

// --- KTLineEnumerator. ---

KTLine *KTLineEnumerator::nextObject()
{
    KTLine *line = m_line;
    if (m_line)
        m_line = m_line->nextLine();
    return line;
}

QList<KTLine *> KTLineEnumerator::allObjects()
{
    QList<KTLine *> lines;
    while (KTLine *line = nextObject())
        lines.append(line);
    return lines;
}

// --- KTFramesetter. ---

KTFramesetter::KTFramesetter(std::shared_ptr<CTAttributedString> text) : m_text(std::move(text)) {}

KTFramesetter::~KTFramesetter() = default;

void KTFramesetter::invalidateLayout()
{
    // The top line must go too, since layoutUsingTypesetter() keeps one that is already set. Line
    // pointers and enumerators obtained before this call own nothing and must not be used after
    // it.
    m_frames.clear();
    m_topLine.reset();
    layoutUsingTypesetter();
}

KTFramesetter::Typeset KTFramesetter::typeset(const CTAttributedString &text, qsizetype location,
                                              qsizetype firstNumber, KTFrame *frame)
{
    Typeset result;
    const double w = m_containerSize.width;
    const double s = m_scaling;
    const QString &whole = m_text->string();
    // An empty range at -1 makes the first line always enter the paragraph branch below.
    TextRange paragraph{-1, 0};
    double y = 0;
    qsizetype number = firstNumber;
    KTLine *previous = nullptr;
    // At scaling 2 a container of 300 breaks at 150; a scaling of 0 uses the full width instead of
    // dividing.
    for (const CTLine &typesetLine : CTTypesetter(text).linesForWidth(s != 0 ? w / s : w)) {
        const qsizetype i = typesetLine.stringRange().location;
        const qsizetype c = typesetLine.stringRange().length;
        const qsizetype a = i + location;
        double ls = setting(text, i, CTParagraphStyle::LineSpacing);
        double before = 0, after = 0;
        if (a < paragraph.location || a >= paragraph.end()) {
            before = setting(text, i, CTParagraphStyle::ParagraphSpacingBefore);
            // Looked up in the whole text, because the given text may be a substring, and the
            // paragraph before it, whose trailing spacing is needed, then lies outside.
            paragraph = paragraphRange(whole, a);
            // The spacing after a paragraph goes to the first line of the next one.
            if (paragraph.location > 0)
                after = setting(*m_text, paragraph.location - 1, CTParagraphStyle::ParagraphSpacing);
        }
        ls *= s;
        before *= s;
        after *= s;
        auto line = std::make_shared<KTLine>();
        line->range = {a, c};
        line->baseLocation = location;
        line->ctLine = typesetLine;
        // Null in an incremental layout: insertLines() later sets the frame and aligns the line,
        // which needs the frame's scaling.
        line->parentFrame = frame;
        line->lineNumber = number++;
        line->ascent = typesetLine.ascent() * s;
        line->descent = typesetLine.descent() * s;
        line->leading = typesetLine.leading() * s;
        line->width = typesetLine.width();
        line->lineSpacing = ls;
        line->paragraphSpacingBefore = before;
        line->paragraphSpacingAfter = after;
        // The scaled descent, as the splice uses: zoomed text stays put after an edit.
        y += line->descent + ls + 1.0;
        line->origin = {0, y};
        line->setPreviousLine(previous);
        if (frame)
            line->adjustTextAlignmentForWidth(w, paragraphAttributesOfLine(*line));
        y += line->ascent + line->leading + before + after;
        previous = line.get();
        result.lines.append(line);
    }
    result.bottom = y;
    return result;
}

void KTFramesetter::layoutUsingTypesetter()
{
    auto frame = std::make_shared<KTFrame>();
    frame->pathBoundingBox = Rect(10.0, 10.0, m_containerSize.width, 200.0);
    frame->range = {0, m_text ? m_text->length() : 0};
    frame->documentScaling = m_scaling;
    m_frames.append(frame);
    const Typeset laid = m_text ? typeset(*m_text, 0, 0, frame.get()) : Typeset{};
    frame->lines = laid.lines;
    if (!m_topLine && !laid.lines.isEmpty())
        m_topLine = laid.lines.constFirst();
    m_suggestedContainerSize = {frame->pathBoundingBox.width(), laid.bottom + frame->pathBoundingBox.minY()};
}

KTLine *KTFramesetter::lineAtIndex(qsizetype index) const
{
    KTLine *last = nullptr;
    for (KTLine *line = m_topLine.get(); line; line = line->nextLine()) {
        if (line->range.contains(index))
            return line;
        last = line;
    }
    return last;
}

std::optional<CTRun> KTFramesetter::runAtIndex(qsizetype index) const
{
    const KTLine *line = lineAtIndex(index);
    if (!line)
        return std::nullopt;
    for (const CTRun &run : line->ctLine.glyphRuns()) {
        // Run ranges count from the string the line was typeset from. An index past the text gets
        // the last line from lineAtIndex() and then matches no run.
        if (run.stringRange.contains(index - line->baseLocation))
            return run;
    }
    return std::nullopt;
}

KTLine *KTFramesetter::lastLine() const
{
    KTLine *line = m_topLine.get();
    while (line && line->nextLine())
        line = line->nextLine();
    return line;
}

std::optional<CTParagraphStyle> KTFramesetter::paragraphAttributesOfLine(const KTLine &line) const
{
    const qsizetype location = line.stringRange().location;
    if (!m_text || location < 0 || location >= m_text->length()) {
        qCWarning(lcFramework, "** Illegal location (%lld) **", static_cast<long long>(location));
        return std::nullopt;
    }
    return m_text->attributesAt(location).paragraphStyle;
}

TextRange KTFramesetter::invalidateLayoutWithOldRange(TextRange oldRange, TextRange newRange)
{
    if (!m_text)
        return {NSNotFound, 0};
    if (m_frames.isEmpty()) {
        invalidateLayout();
        return {0, 0};
    }
    KTLine *before = oldRange.location == 0 ? nullptr : lineAtIndex(oldRange.location - 1);
    // The first line kept below the edit, searched with positions from before it because the lines
    // have not been shifted yet. It stays null when the old range reaches the end of the text, and
    // then all lines after `before` are replaced.
    KTLine *end = nullptr;
    for (KTLine *line = m_topLine.get(); line; line = line->nextLine()) {
        if (line->range.contains(oldRange.end())) {
            end = line;
            break;
        }
    }
    evaluateLines();

    qsizetype oldCount = 0;
    double oldHeight = 0;
    for (KTLine *line = before ? before->nextLine() : m_topLine.get(); line && line != end; line = line->nextLine()) {
        ++oldCount;
        oldHeight += line->occupiedFrame().height();
    }

    const CTAttributedString substring = m_text->attributedSubstring(newRange);
    const Typeset laid = typeset(substring, newRange.location, before ? before->lineNumber + 1 : 0, nullptr);
    double newHeight = 0;
    for (const auto &line : laid.lines)
        newHeight += line->occupiedFrame().height();

    insertLines(laid.lines, before, end, newRange.length - oldRange.length);

    const KTLine *last = lastLine();
    m_suggestedContainerSize = {m_topLine && m_topLine->parentFrame ? m_topLine->parentFrame->pathBoundingBox.width() : 0,
                                last ? last->occupiedFrame().maxY() : 0};

    const qsizetype location = before ? before->range.end() : 0;
    // The heights leave out the one point before each line, so the count has to match as well: one
    // line of 34 and two of 17 add up alike but push the lines below by different amounts. `end`
    // has already been shifted, so the length is in characters of the new text.
    const bool unmoved = oldCount == laid.lines.size() && oldHeight == newHeight && end;
    return {location, unmoved ? end->range.location - location : 0};
}

void KTFramesetter::insertLines(const QList<std::shared_ptr<KTLine>> &lines, KTLine *from, KTLine *to,
                                qsizetype offset)
{
    if (m_frames.isEmpty())
        return;
    KTFrame *frame = m_frames.constFirst().get();
    // Shared owners of every line now in the list, so that the relinking below keeps them alive.
    QHash<KTLine *, std::shared_ptr<KTLine>> owners;
    for (const auto &line : std::as_const(frame->lines))
        owners.insert(line.get(), line);
    for (const auto &line : lines)
        owners.insert(line.get(), line);

    // Collected before any relinking, since the walk follows the old links from `from` to `to`.
    QList<std::shared_ptr<KTLine>> replaced;
    for (KTLine *line = from ? from->nextLine() : m_topLine.get(); line && line != to; line = line->nextLine())
        replaced.append(owners.value(line));

    // A pure deletion joins the two sides directly. Without `from` the top line becomes `to`, or
    // nothing when no line is left.
    if (lines.isEmpty()) {
        if (to)
            to->setPreviousLine(from);
        else if (from)
            from->setNextLine(nullptr);
        if (!from)
            m_topLine = to ? owners.value(to) : nullptr;
    } else {
        if (to)
            to->setPreviousLine(lines.constLast().get());
        else
            lines.constLast()->setNextLine(nullptr);
        lines.constFirst()->setPreviousLine(from);
        if (!from)
            m_topLine = lines.constFirst();
    }
    if (m_topLine)
        m_topLine->setPreviousLine(nullptr);

    // Both values move together so that `range` and stringRange() keep agreeing; the typeset line
    // keeps its own indices. Replacing 5 characters by 8 shifts a line at 40 to 43. This has to
    // precede the alignment below, which reads paragraph styles at the new positions.
    for (KTLine *line = to; line; line = line->nextLine()) {
        line->range.location += offset;
        line->baseLocation += offset;
    }

    double y = from ? from->occupiedFrame().maxY() : 0;
    qsizetype number = from ? from->lineNumber + 1 : 0;
    // The same steps as in typeset(), including the one point that is not scaled; if they
    // differed, lines would sit elsewhere after an edit than after a full layout.
    for (KTLine *line = from ? from->nextLine() : m_topLine.get(); line; line = line->nextLine()) {
        y += line->descent + line->lineSpacing + 1.0;
        line->origin = {line->origin.x, y};
        line->lineNumber = number++;
        line->parentFrame = frame;
        y += line->ascent + line->leading + line->paragraphSpacingAfter + line->paragraphSpacingBefore;
    }

    QList<std::shared_ptr<KTLine>> rebuilt;
    for (KTLine *line = m_topLine.get(); line; line = line->nextLine()) {
        line->parentFrame = frame;
        line->adjustTextAlignmentForWidth(m_containerSize.width, paragraphAttributesOfLine(*line));
        rebuilt.append(owners.value(line));
    }
    // Removed lines that someone still holds lose their frame and so stop using its scaling. The
    // others are freed when this method returns.
    for (const auto &line : replaced) {
        if (line)
            line->parentFrame = nullptr;
    }
    frame->lines = std::move(rebuilt);
    // Runs once the list is complete. invalidateLayoutWithOldRange() also calls the hook earlier,
    // when the old lines are still in place but the text is already the new one.
    evaluateLines();
}
