// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Line layout of a mutable styled text with the framework's own breaking and spacing rules.
//
// KTFramesetter breaks the text into KTLine objects (typeset with CTTypesetter), gives each line its
// metrics and position and keeps them as a doubly linked list inside one KTFrame. After an edit,
// invalidateLayoutWithOldRange() lays out only the edited range and moves the lines below instead of
// rebuilding them. A document scaling serves zoomed display: lines break at the container width
// divided by the scaling, and their vertical metrics are multiplied by it.
//
// Positions grow downward from the top of the text: y is the line's baseline, reached by adding
// descent, line spacing and one point before a line and ascent, leading and paragraph spacing after
// it. The spacing after a paragraph is carried by the first line of the next one.
//
// Lines are owned by their frame's `lines` (and the top line by the framesetter too); the links, the
// parent frame and an enumerator's line own nothing. One thread (the main thread).

#include "framework/ctattributedstring.h"
#include "framework/ctline.h"
#include "platform/base/geometry.h"

#include <QList>

#include <memory>
#include <optional>

class KTFrame;

class KTLine
{
public:
    KTLine() = default;
    ~KTLine();
    KTLine(const KTLine &) = delete;
    KTLine &operator=(const KTLine &) = delete;

    /// Sets the link and, when that line does not already point back here, its other side.
    void setPreviousLine(KTLine *line);
    void setNextLine(KTLine *line);
    [[nodiscard]] KTLine *previousLine() const { return m_previous; }
    [[nodiscard]] KTLine *nextLine() const { return m_next; }

    platform::TextRange range;
    /// Where index 0 of the string the line was typeset from lies in the framesetter's text.
    qsizetype baseLocation = 0;
    qsizetype lineNumber = 0;
    KTFrame *parentFrame = nullptr;
    platform::Point origin;
    double ascent = 0, descent = 0, leading = 0;
    /// Typographic width, not scaled.
    double width = 0;
    double lineSpacing = 0;
    double paragraphSpacingBefore = 0, paragraphSpacingAfter = 0;
    CTLine ctLine;

    /// The typeset line's characters in the framesetter's text.
    [[nodiscard]] platform::TextRange stringRange() const;
    /// The scaled x of the caret before text index `index`.
    [[nodiscard]] double offsetForStringIndex(qsizetype index) const;
    /// The text index of the caret nearest to `point` (scaled coordinates).
    [[nodiscard]] qsizetype CTLineGetStringIndexForPosition(platform::Point point) const;
    [[nodiscard]] platform::Rect typographicFrame() const;
    [[nodiscard]] platform::Rect occupiedFrame() const;
    /// Centres or right-aligns the line in `width` by the style's alignment; other alignments and no
    /// style keep the origin. The line must belong to a frame.
    void adjustTextAlignmentForWidth(double width, const std::optional<CTParagraphStyle> &style);
    /// The line number in decimal.
    [[nodiscard]] QString description() const;

private:
    KTLine *m_previous = nullptr;
    KTLine *m_next = nullptr;
};

class KTFrame
{
public:
    platform::Rect pathBoundingBox;
    platform::TextRange range;
    QList<std::shared_ptr<KTLine>> lines;
    double documentScaling = 1.0;
};

class KTLineEnumerator
{
public:
    explicit KTLineEnumerator(KTLine *line = nullptr) : m_line(line) {}
    /// The current line, then moves to its next one; null at the end.
    KTLine *nextObject();
    /// The current line and every one after it; the enumerator is at the end afterwards.
    QList<KTLine *> allObjects();
    [[nodiscard]] KTLine *line() const { return m_line; }
    void setLine(KTLine *line) { m_line = line; }

private:
    KTLine *m_line = nullptr;
};

class KTFramesetter
{
public:
    /// Keeps the text; no layout yet.
    explicit KTFramesetter(std::shared_ptr<CTAttributedString> text);
    virtual ~KTFramesetter();

    [[nodiscard]] const std::shared_ptr<CTAttributedString> &textStorage() const { return m_text; }

    /// Drops frames and lines and lays out the whole text.
    void invalidateLayout();
    void layoutUsingTypesetter();
    /// Lays out again after the owner replaced the characters of `oldRange` (positions before the
    /// edit) by those of `newRange` (after it); both start at a line start and end at one or at the
    /// end of the text. Answers the range whose lines need redrawing when the layout below did not
    /// move, or an empty range at the edit when it did.
    platform::TextRange invalidateLayoutWithOldRange(platform::TextRange oldRange, platform::TextRange newRange);
    /// Replaces the lines between `from` and `to` (both excluded; null for the ends) by `lines`, shifts
    /// the lines from `to` on by `offset` characters and positions every line again.
    void insertLines(const QList<std::shared_ptr<KTLine>> &lines, KTLine *from, KTLine *to, qsizetype offset);

    [[nodiscard]] KTLineEnumerator lineEnumerator() const { return KTLineEnumerator(m_topLine.get()); }
    /// The first line whose range holds `index`, else the last line; null without lines.
    [[nodiscard]] KTLine *lineAtIndex(qsizetype index) const;
    /// The run of the line at `index` holding it; nothing when none does.
    [[nodiscard]] std::optional<CTRun> runAtIndex(qsizetype index) const;
    [[nodiscard]] KTLine *lastLine() const;
    [[nodiscard]] KTLine *topLine() const { return m_topLine.get(); }
    /// The paragraph settings at the start of the line's characters.
    [[nodiscard]] std::optional<CTParagraphStyle> paragraphAttributesOfLine(const KTLine &line) const;
    /// A hook for subclasses, called by incremental layouts.
    virtual void evaluateLines() {}

    [[nodiscard]] const QList<std::shared_ptr<KTFrame>> &frames() const { return m_frames; }
    [[nodiscard]] platform::Size containerSize() const { return m_containerSize; }
    void setContainerSize(platform::Size size) { m_containerSize = size; }
    [[nodiscard]] platform::Size suggestedContainerSize() const { return m_suggestedContainerSize; }
    [[nodiscard]] double documentScaling() const { return m_scaling; }
    void setDocumentScaling(double scaling) { m_scaling = scaling; }

private:
    struct Typeset {
        QList<std::shared_ptr<KTLine>> lines;
        double bottom = 0;
    };
    /// Lines for `text` starting at `location` of the whole text (full layout: the text itself at 0).
    Typeset typeset(const CTAttributedString &text, qsizetype location, qsizetype firstNumber, KTFrame *frame);

    std::shared_ptr<CTAttributedString> m_text;
    double m_scaling = 1.0;
    platform::Size m_containerSize{300.0, 3.4028234663852886e38};
    platform::Size m_suggestedContainerSize;
    QList<std::shared_ptr<KTFrame>> m_frames;
    std::shared_ptr<KTLine> m_topLine;
};
