// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktframesetter.h"

#include "framework/ktcheckboxattachmentcell.h"
#include "platform/graphics/graphicscontext.h"
#include "tests/fakes/logcapture.h"

#include <gtest/gtest.h>

using platform::TextRange;

namespace {

// Checks how attributed text is broken into lines, placed in a container, laid out again after an
// edit and drawn. The helpers build the text; a test then sets container size and scaling, calls
// invalidateLayout, and reads lines or runs back. For an edit, the shared text is changed first
// and the old and new ranges are then handed to invalidateLayoutWithOldRange. Expected positions
// mostly come from the lines' own metrics or from a second framesetter that lays out the same text
// in full, so few font measurements are written down here. The drawing test reads pixels back from
// a bitmap.
CTAttributes plain(double size = 12)
{
    CTAttributes a;
    a.font = CoreTextExtension::createCTFont({QStringLiteral("DejaVuSans"), size});
    return a;
}

// Starts from plain(), so a layout with this style differs from an unstyled one in a single
// paragraph setting.
CTAttributes withParagraph(int specifier, double value)
{
    CTAttributes a = plain();
    CTParagraphStyle style;
    style.setValue(specifier, value);
    a.paragraphStyle = style;
    return a;
}

std::shared_ptr<CTAttributedString> textOf(const QString &string, const CTAttributes &attributes = plain())
{
    return std::make_shared<CTAttributedString>(string, attributes);
}

/// The line list is one chain in both directions, numbered from 0, matching the frame's lines, and
/// its ranges cover the text without gaps.
testing::AssertionResult wellFormed(const KTFramesetter &setter)
{
    // Call this only after a layout: before the first one the frame list is empty and constFirst()
    // has nothing to return.
    const auto lines = setter.lineEnumerator().allObjects();
    const auto &frameLines = setter.frames().constFirst()->lines;
    // Compared first because the loop uses one index for both lists.
    if (lines.size() != frameLines.size())
        return testing::AssertionFailure() << lines.size() << " linked lines, " << frameLines.size() << " in the frame";
    // Where the next line has to start. If a line covers {0, 40}, the following one must start at
    // 40, and after the last line the value must equal the text length.
    qsizetype next = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const KTLine *line = lines[i];
        if (line != frameLines[i].get() || line->lineNumber != i || line->parentFrame != setter.frames().constFirst().get())
            return testing::AssertionFailure() << "line " << i << " out of place";
        if (line->previousLine() != (i > 0 ? lines[i - 1] : nullptr))
            return testing::AssertionFailure() << "line " << i << " links back wrongly";
        if (line->range.location != next || line->stringRange() != line->range)
            return testing::AssertionFailure() << "line " << i << " starts at " << line->range.location << ", not " << next;
        // y grows downwards, and two lines at the same height count as a failure too.
        if (i > 0 && !(line->origin.y > lines[i - 1]->origin.y))
            return testing::AssertionFailure() << "line " << i << " is not below the one before";
        next = line->range.end();
    }
    if (next != setter.textStorage()->length())
        return testing::AssertionFailure() << "lines end at " << next;
    return testing::AssertionSuccess();
}

std::vector<double> originsY(const KTFramesetter &setter)
{
    std::vector<double> ys;
    for (const KTLine *line : setter.lineEnumerator().allObjects())
        ys.push_back(line->origin.y);
    return ys;
}

const QString kParagraphs = QStringLiteral("First paragraph that runs over a few lines of the narrow container.\n"
                                           "Middle one, short.\n"
                                           "Last paragraph also runs over more than one line in this container.");

} // namespace

TEST(Framesetter, EmptyAndSingleLine)
{
    KTFramesetter empty(textOf(QString()));
    // Building a framesetter lays nothing out; the frame appears only with invalidateLayout, even
    // for empty text.
    EXPECT_TRUE(empty.frames().isEmpty());
    empty.invalidateLayout();
    ASSERT_EQ(empty.frames().size(), 1);
    EXPECT_TRUE(empty.frames().constFirst()->lines.isEmpty());
    // No lines, so only the default width of 300 and the 10 points of inset remain.
    EXPECT_EQ(empty.suggestedContainerSize(), (platform::Size{300, 10}));
    // Without lines there is nothing to fall back on. Once there is a line, an index past the end
    // gives the last one, as index 99 does for "Hello" below.
    EXPECT_EQ(empty.lineAtIndex(4), nullptr);

    KTFramesetter one(textOf(QStringLiteral("Hello")));
    one.invalidateLayout();
    const KTLine *line = one.topLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->nextLine(), nullptr);
    EXPECT_EQ(line->origin, (platform::Point{0, line->descent + 1}));
    // The first baseline lies at descent + 1, and ascent, leading and the inset of 10 are added to
    // it. With descent 3, ascent 11 and leading 0 the height would be 4 + 11 + 0 + 10 = 25.
    EXPECT_EQ(one.suggestedContainerSize(),
              (platform::Size{300, line->descent + 1 + line->ascent + line->leading + 10}));
    EXPECT_EQ(one.lineAtIndex(99), line);
    EXPECT_EQ(line->description(), "0");
    EXPECT_TRUE(one.runAtIndex(2));
}

TEST(Framesetter, ScalingBreaksAtTheScaledWidthAndScalesVerticalMetrics)
{
    KTFramesetter normal(textOf(kParagraphs));
    normal.setContainerSize({100, 1e9});
    normal.invalidateLayout();
    KTFramesetter zoomed(textOf(kParagraphs));
    // At scaling 2 a width of 200 leaves 200 / 2 = 100 for breaking, the same as the unscaled
    // container. The height of 1e9 keeps the container from running out of room.
    zoomed.setContainerSize({200, 1e9});
    zoomed.setDocumentScaling(2);
    zoomed.invalidateLayout();
    const auto a = normal.lineEnumerator().allObjects(), b = zoomed.lineEnumerator().allObjects();
    ASSERT_EQ(a.size(), b.size());
    // Makes sure the text really wraps; with a line or two the loop would prove little about
    // breaking.
    ASSERT_GT(a.size(), 4);
    for (qsizetype i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i]->range, b[i]->range);
        EXPECT_DOUBLE_EQ(b[i]->ascent, 2 * a[i]->ascent);
        EXPECT_DOUBLE_EQ(b[i]->descent, 2 * a[i]->descent);
        // Unlike ascent and descent, the width stays in unscaled points.
        EXPECT_DOUBLE_EQ(b[i]->width, a[i]->width);
    }
    EXPECT_TRUE(wellFormed(zoomed));
}

TEST(Framesetter, AlignmentAndParagraphSpacing)
{
    struct Case {
        int alignment;
        double x; // in units of (container - width): 0.5 centred, 1 right
    };
    for (const Case &c : {Case{0, 0}, Case{1, 1}, Case{2, 0.5}, Case{3, 0}, Case{4, 0}}) {
        KTFramesetter setter(textOf(QStringLiteral("Short"), withParagraph(CTParagraphStyle::Alignment, c.alignment)));
        setter.invalidateLayout();
        const KTLine *line = setter.topLine();
        EXPECT_DOUBLE_EQ(line->origin.x, c.x * (300 - line->width)) << c.alignment;
    }

    const QString text = QStringLiteral("One\nTwo\nThree");
    KTFramesetter flat(textOf(text));
    flat.invalidateLayout();
    KTFramesetter spaced(textOf(text, withParagraph(CTParagraphStyle::ParagraphSpacing, 6)));
    spaced.invalidateLayout();
    const auto lines = spaced.lineEnumerator().allObjects();
    ASSERT_EQ(lines.size(), 3);
    // The first line gets no spacing, so the second baseline stays where it was. The 6 points on
    // the second line push the third down by 6, and those on the last line move no baseline in
    // this text.
    EXPECT_EQ(lines[0]->paragraphSpacingAfter, 0);
    EXPECT_EQ(lines[1]->paragraphSpacingAfter, 6);
    EXPECT_EQ(lines[2]->paragraphSpacingAfter, 6);
    const auto a = originsY(flat), b = originsY(spaced);
    EXPECT_DOUBLE_EQ(b[1], a[1]);
    EXPECT_DOUBLE_EQ(b[2], a[2] + 6);
}

TEST(Framesetter, IncrementalLayoutKeepsTheListAndAnswersTheRedrawRange)
{
    struct Case {
        const char *name;
        QString replaceMiddleWith; // replaces "Middle one, short.\n"
        // Whether the replacement takes up as many lines as the old paragraph, which decides the
        // redraw length expected below.
        bool sameLines;
    };
    const Case cases[] = {
        {"same height", QStringLiteral("Other one, brief.\n"), true},
        {"one more line", QStringLiteral("Now the middle paragraph is long enough to wrap onto a second line.\n"), false},
        {"deleted", QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto text = textOf(kParagraphs);
        KTFramesetter setter(text);
        setter.setContainerSize({160, 1e9});
        setter.invalidateLayout();
        const qsizetype start = kParagraphs.indexOf(QStringLiteral("Middle"));
        const qsizetype oldLength = QStringLiteral("Middle one, short.\n").size();
        // Both lines are looked up before the edit: this one ends with the first paragraph's line
        // feed, and the other opens the last paragraph. Looked up afterwards, they could not show
        // that the objects survived.
        const KTLine *before = setter.lineAtIndex(start - 1);
        KTLine *after = setter.lineAtIndex(start + oldLength);
        // The framesetter holds the same string object, so from here until the next call its line
        // ranges describe the old text.
        text->replaceCharacters({start, oldLength}, c.replaceMiddleWith);
        // The first range counts in the old text, the second in the new one. The middle paragraph
        // starts at 68 and has 19 characters, and "Other one, brief." with its line feed has 18,
        // so the ranges are {68, 19} and {68, 18} and the last paragraph moves from 87 to 86.
        const TextRange redraw =
            setter.invalidateLayoutWithOldRange({start, oldLength}, {start, c.replaceMiddleWith.size()});
        EXPECT_TRUE(wellFormed(setter));
        EXPECT_EQ(redraw.location, before->range.end());
        // The lines after the edit are the same objects, shifted.
        EXPECT_EQ(setter.lineAtIndex(start + c.replaceMiddleWith.size()), after);
        // With unchanged line positions only the edited lines need drawing: 86 - 68 = 18
        // characters in the first case. When the lines below move, the length is 0, so a caller
        // must not take 0 to mean that nothing changed.
        EXPECT_EQ(redraw.length, c.sameLines ? after->range.location - redraw.location : 0);

        // The same lines as a full layout of the edited text, 10 points less tall (no frame inset).
        KTFramesetter full(std::make_shared<CTAttributedString>(*text));
        full.setContainerSize({160, 1e9});
        full.invalidateLayout();
        EXPECT_EQ(originsY(setter), originsY(full));
        EXPECT_DOUBLE_EQ(setter.suggestedContainerSize().height, full.suggestedContainerSize().height - 10);
    }
}

TEST(Framesetter, DeletingTheFirstParagraphAndZoomedEdits)
{
    auto text = textOf(kParagraphs);
    KTFramesetter setter(text);
    // 320 at scaling 2 breaks like 160 unscaled.
    setter.setContainerSize({320, 1e9});
    setter.setDocumentScaling(2);
    setter.invalidateLayout();
    const qsizetype first = kParagraphs.indexOf(u'\n') + 1;
    // First line of the second paragraph. It has no line of the old first paragraph left before it
    // after the deletion, so it must become the head of the list.
    KTLine *next = setter.lineAtIndex(first);
    text->replaceCharacters({0, first}, QString());
    setter.invalidateLayoutWithOldRange({0, first}, {0, 0});
    EXPECT_TRUE(wellFormed(setter));
    EXPECT_EQ(setter.topLine(), next);
    EXPECT_EQ(next->lineNumber, 0);
    EXPECT_EQ(next->previousLine(), nullptr);

    // Zoomed, the edited layout puts every line where a full layout does.
    KTFramesetter full(std::make_shared<CTAttributedString>(*text));
    full.setContainerSize({320, 1e9});
    full.setDocumentScaling(2);
    full.invalidateLayout();
    const auto a = originsY(setter), b = originsY(full);
    ASSERT_EQ(a.size(), b.size());
    // Shifted positions and freshly added ones can differ in their last bits when scaled, hence
    // the tolerance.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 1e-9) << i;
}

TEST(Framesetter, CellsTakeTheirBoxInBreaksAndHitTests)
{
    auto box = std::make_shared<KTCheckboxAttachmentCell>();
    CTAttributes cell = plain();
    cell.attachment = box->attachment();
    auto text = std::make_shared<CTAttributedString>(QStringLiteral("ab"), plain());
    // Empty ranges insert. The text becomes "ab", the cell at index 2, then "cd ef": 8 characters
    // in all.
    text->replaceCharacters({2, 0}, CTAttributedString(KTAttachmentCell::controlCharacter(), cell));
    text->replaceCharacters({3, 0}, CTAttributedString(QStringLiteral("cd ef"), plain()));

    KTFramesetter wide(text);
    wide.invalidateLayout();
    const KTLine *line = wide.topLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->nextLine(), nullptr);
    // The line grows to hold the cell, which reaches 22 above the baseline and 8 below it.
    EXPECT_GE(line->ascent, 22);
    EXPECT_GE(line->descent, 8);
    const double cellStart = line->offsetForStringIndex(2), cellEnd = line->offsetForStringIndex(3);
    EXPECT_NEAR(cellEnd - cellStart, 30, 0.01);
    struct Hit {
        double x;
        qsizetype index;
    };
    // A hit goes to the nearer edge of the cell: 5 points in from the left gives index 2, before
    // it, and 5 points short of the right end gives 3, after it. Positions beyond either end of
    // the line are held to 0 and to the text length, 8.
    for (const Hit &hit : {Hit{cellStart + 5, 2}, Hit{cellEnd - 5, 3}, Hit{-10, 0}, Hit{1000, text->length()}})
        EXPECT_EQ(line->CTLineGetStringIndexForPosition({hit.x, 0}), hit.index) << hit.x;

    // A container too narrow for "ab" and the cell breaks before the cell or after it, never inside.
    for (double width : {25.0, 40.0, 60.0}) {
        KTFramesetter narrow(text);
        narrow.setContainerSize({width, 1e9});
        narrow.invalidateLayout();
        EXPECT_TRUE(wellFormed(narrow)) << width;
        const KTLine *holder = narrow.lineAtIndex(2);
        // Whichever side the break falls on, the line that owns index 2 has to keep the cell's
        // height.
        EXPECT_GE(holder->ascent, 22) << width;
    }
}

TEST(Framesetter, RunsDrawAtTheirBaseline)
{
    CTAttributes black = plain(20);
    black.foregroundColor = platform::Color::deviceRGB(0, 0, 0, 1);
    KTFramesetter setter(std::make_shared<CTAttributedString>(QStringLiteral("Hm"), black));
    setter.invalidateLayout();
    const auto run = setter.runAtIndex(0);
    ASSERT_TRUE(run);
    {
        // Captures the log only within this block. Drawing without a context has to report it and
        // return.
        skptest::LogCapture log;
        KTRunDraw(*run, nullptr, {}, false);
        EXPECT_TRUE(log.contains("*** context is nil ***"));
    }
    // Flipped like a text view: glyphs stand above the baseline at y = 40, none below the descent.
    platform::BitmapContext bitmap({80, 60}, 1.0, true);
    KTRunDrawWithScaling(*run, &bitmap.context(), {}, false, 1.0, {5, 40});
    const QImage image = bitmap.finish();
    // Start values that any pixel replaces. If nothing is drawn, bottom stays -1 and the check
    // against 37 fails, so an empty image can't pass.
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 128) {
                // Only pixels more than half opaque count, which leaves out the faint edges of
                // antialiasing.
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Neither "H" nor "m" reaches below the baseline, so the lowest ink has to end at it, give or
    // take a few pixels.
    EXPECT_LE(bottom, 40);
    EXPECT_GE(bottom, 37);
    EXPECT_LT(top, 30);
    // Scaled by 2 about the origin: twice as tall.
    platform::BitmapContext twice({120, 100}, 1.0, true);
    KTRunDrawWithScaling(*run, &twice.context(), {}, false, 2.0, {5, 80});
    const QImage big = twice.finish();
    int bigTop = big.height();
    for (int y = 0; y < big.height(); ++y)
        for (int x = 0; x < big.width(); ++x)
            if (qAlpha(big.pixel(x, y)) > 128)
                bigTop = std::min(bigTop, y);
    // Both sides are ink heights above the baseline. If the plain run had its top at 25, it would
    // be 15 tall, and the scaled one should be about 30. The 3 pixels allow for rounding at the
    // glyph edges.
    EXPECT_NEAR(80 - bigTop, 2 * (40 - top), 3);
}
