// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/textstyles.h"
#include "framework/undoableedits.h"

#include "framework/attributedstringserialization.h"
#include "framework/corvalocalizable.h"
#include "platform/base/undomanager.h"
#include "platform/data/userdefaults.h"

#include <QFontInfo>

#include <gtest/gtest.h>

using platform::AttributedString;
using platform::AttributeKey;
using platform::Color;
using platform::TextAttributes;
using platform::TextRange;

namespace {

// Exercises undoable edits of attributed text, font-size stepping and the preset text styles. The
// undo tests edit text built by sample(), whose two colour runs make a comparison fail if undo
// brings back the characters but not their attributes. Each edit takes the text by reference and
// records its inverse in the UndoManager passed in. Undo::affectedRange() takes no argument, so
// the tests read it straight after the edit it describes. The preset test goes through the
// standard UserDefaults, so it reads the built-in style before storing anything.
TextAttributes coloured(const Color &colour, double size = 12)
{
    TextAttributes a;
    a.foregroundColor = colour;
    a.font = platform::Font{QStringLiteral("DejaVuSans"), size};
    return a;
}

const Color kRed = Color::deviceRGB(1, 0, 0, 1);
const Color kBlue = Color::deviceRGB(0, 0, 1, 1);

/// "abc" red, "defg" blue.
AttributedString sample()
{
    AttributedString text;
    // Red covers indexes 0 to 2 and blue 3 to 6, so an edit at {2, 3} removes or changes "c", "d"
    // and "e" and crosses the run boundary.
    text.append(QStringLiteral("abc"), coloured(kRed));
    text.append(QStringLiteral("defg"), coloured(kBlue));
    return text;
}

} // namespace

TEST(UndoableEdits, TextEditsUndoAndRedo)
{
    struct Case {
        const char *name;
        std::function<void(AttributedString &, platform::UndoManager &)> edit;
        QString after;
        // Counted in the text after the edit: replacing three characters at 2 by "XY" gives {2,
        // 2}, and a deletion leaves an empty range at its start.
        TextRange affected;
    };
    const Case cases[] = {
        {"replace by plain text",
         [](AttributedString &t, platform::UndoManager &u) { Undo::replaceCharactersInRange(t, {2, 3}, "XY", u); },
         "abXYfg", {2, 2}},
        {"replace by styled text",
         [](AttributedString &t, platform::UndoManager &u) {
             Undo::replaceCharactersInRange(t, {2, 3}, AttributedString("XY", coloured(kRed, 30)), u);
         },
         "abXYfg", {2, 2}},
        {"delete", [](AttributedString &t, platform::UndoManager &u) { Undo::replaceCharactersInRange(t, {1, 4}, "", u); },
         "afg", {1, 0}},
        {"insert",
         [](AttributedString &t, platform::UndoManager &u) {
             // Index 3 is the boundary between the runs, and size 9 keeps the inserted text
             // distinct from the size 12 blue text after it.
             Undo::insertAttributedString(t, AttributedString("123", coloured(kBlue, 9)), 3, u);
         },
         "abc123defg", {3, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh manager for each case lets the canUndo() check below prove that the edit was
        // registered as a single undo step.
        platform::UndoManager undo;
        AttributedString text = sample();
        c.edit(text, undo);
        EXPECT_EQ(text.string(), c.after);
        EXPECT_EQ(Undo::affectedRange(), c.affected);
        EXPECT_EQ(undo.undoActionName(), CorvaLocalizable("Editing"));
        const AttributedString edited = text;
        undo.undo();
        EXPECT_EQ(text, sample());
        EXPECT_FALSE(undo.canUndo());
        undo.redo();
        EXPECT_EQ(text, edited);
        // The second undo shows that redo registered an inverse of its own.
        undo.undo();
        EXPECT_EQ(text, sample());
    }
}

TEST(UndoableEdits, AttributeEditsRestoreEveryRun)
{
    platform::UndoManager undo;
    // "abc" underlined, "defg" not: adding over both registers an addition and a removal.
    AttributedString text = sample();
    TextAttributes underline;
    underline.underlineStyle = platform::LineStyle::Single;
    text.addAttributes(underline, {0, 3});
    const AttributedString before = text;
    TextAttributes thick;
    thick.underlineStyle = platform::LineStyle::Thick;
    // Covers indexes 1 to 5: "b" and "c" had a single underline, "d", "e" and "f" had none. Undo
    // must therefore restore the old style on two characters and remove it from three.
    Undo::addAttribute(text, AttributeKey::UnderlineStyle, thick, {1, 5}, undo);
    EXPECT_EQ(text.attributesAt(4).underlineStyle, platform::LineStyle::Thick);
    EXPECT_EQ(undo.undoActionName(), CorvaLocalizable("Styling"));
    EXPECT_EQ(Undo::affectedRange(), (TextRange{1, 5}));
    undo.undo();
    EXPECT_EQ(text, before);
    undo.redo();
    EXPECT_EQ(text.attributesAt(1).underlineStyle, platform::LineStyle::Thick);
    // Returns the text to its starting state, which the comparisons with before further down rely
    // on.
    undo.undo();

    // A font keeps the text colours, and undo brings back the old fonts.
    TextAttributes font;
    font.font = platform::Font{QStringLiteral("DejaVuSerif"), 20};
    Undo::addAttribute(text, AttributeKey::Font, font, {0, 7}, undo);
    EXPECT_EQ(text.attributesAt(0).foregroundColor, kRed);
    EXPECT_EQ(text.attributesAt(6).foregroundColor, kBlue);
    EXPECT_EQ(text.attributesAt(6).font->name, "DejaVuSerif");
    undo.undo();
    EXPECT_EQ(text, before);

    // The range takes one red character and two blue ones, so undo has to bring back two different
    // colours.
    Undo::removeAttribute(text, AttributeKey::ForegroundColor, {2, 3}, undo);
    EXPECT_FALSE(text.attributesAt(3).foregroundColor);
    EXPECT_EQ(Undo::affectedRange(), (TextRange{2, 3}));
    undo.undo();
    EXPECT_EQ(text, before);

    // Setting attributes over two runs: undo gives each its own back.
    Undo::setAttributes(text, TextAttributes{}, {0, 7}, undo);
    // With equal, empty attributes the two runs merge into one; undo must split them again at
    // index 3.
    EXPECT_EQ(text.runs().size(), 1);
    undo.undo();
    EXPECT_EQ(text, before);
    undo.redo();
    EXPECT_EQ(text.runs().size(), 1);
}

TEST(TextStyles, FontSizeSteps)
{
    struct Case {
        double size;
        double smaller;
        double bigger;
    };
    // Steps are one point, stopping at 6 and 60. The lower limit is tested on the size before the
    // step, not applied to the result: 6.5 is above 6, so it goes down to 5.5.
    for (const Case &c : {Case{7, 6, 8}, Case{6, 6, 7}, Case{6.5, 5.5, 7.5}, Case{59, 58, 60}, Case{60, 59, 60}}) {
        CTAttributes a;
        a.font = Style::systemFont(c.size);
        CTAttributedString text(QStringLiteral("abc"), a);
        CTAttributedString other = text;
        text.makeSmallerInRange({0, 3});
        other.makeBiggerInRange({0, 3});
        EXPECT_EQ(text.attributesAt(1).font->pointSize(), c.smaller) << c.size;
        EXPECT_EQ(other.attributesAt(1).font->pointSize(), c.bigger) << c.size;
    }
    // Only the range changes; a run without a font stays without one.
    CTAttributes a;
    a.font = Style::systemFont(10);
    CTAttributedString text(QStringLiteral("abcdef"), a);
    // Replacing an empty range at the end appends, giving a second run without a font.
    text.replaceCharacters({6, 0}, CTAttributedString(QStringLiteral("gh")));
    // Answers true because "c" to "f" have a font to shrink, even though "g" and "h" have none; a
    // text with no font at all answers false below.
    EXPECT_TRUE(text.makeSmallerInRange({2, 6}));
    EXPECT_EQ(text.attributesAt(1).font->pointSize(), 10);
    EXPECT_EQ(text.attributesAt(2).font->pointSize(), 9);
    EXPECT_FALSE(text.attributesAt(7).font);
    EXPECT_FALSE(CTAttributedString(QStringLiteral("x")).makeSmallerInRange({0, 1}));
}

TEST(TextStyles, PresetsAndPlainText)
{
    const CTAttributes folder = Style::whiteFolderAttributes();
    EXPECT_EQ(folder.font->pointSize(), 22);
    // QFontInfo describes the font Qt really matched, so this checks the weight in use and not
    // just the one requested.
    EXPECT_TRUE(QFontInfo(folder.font->qfont()).bold());
    EXPECT_EQ(folder.foregroundColor, Color::genericRGB(0.333, 0.333, 0.333, 1));
    EXPECT_FALSE(QFontInfo(Style::standardDetailedAttributes().font->qfont()).bold());
    EXPECT_EQ(Style::timeStampAttributes().foregroundColor, Color::calibratedWhite(1, 1));

    auto &defaults = platform::UserDefaults::standard();
    const CTAttributes builtIn = Style::plainTextAttributes();
    EXPECT_EQ(builtIn.font->pointSize(), 18);
    EXPECT_EQ(builtIn.foregroundColor, Color::calibratedRGB(0, 0, 0, 1));
    // Bytes that are no archive, a value of the wrong type, and an archive of an empty text, which
    // has no character to take attributes from. Each must give the complete built-in style.
    for (const QVariant &bad : {QVariant(QByteArray("garbage")), QVariant(QStringLiteral("text")),
                                QVariant(Serialization::serializedRepresentation(AttributedString()))}) {
        defaults.setObject(bad, Style::PlainTextStyleViewControllerTextAttributes);
        EXPECT_EQ(Style::plainTextAttributes(), builtIn);
    }
    // The style is stored as a one-character text; only the attributes on the "x" matter, and they
    // replace the built-in size 18 and black.
    defaults.setObject(Serialization::serializedRepresentation(AttributedString("x", coloured(kBlue, 15))),
                       Style::PlainTextStyleViewControllerTextAttributes);
    const CTAttributes stored = Style::plainTextAttributes();
    EXPECT_EQ(stored.font->postScriptName(), "DejaVuSans");
    EXPECT_EQ(stored.font->pointSize(), 15);
    EXPECT_EQ(stored.foregroundColor, kBlue);
}
