// SPDX-License-Identifier: GPL-3.0-or-later
// Notes written on the other platforms must come back unchanged after a read and a write here.

#include "rtf_testutil.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace platform;
using texttest::attributesOf;
using texttest::readFixture;

namespace {

// Writes a document and reads the bytes back, which is the whole trip that the tests below compare
// against. A failed read is recorded as a test failure with the reader's message, and an empty
// document is returned in its place, so a caller goes on to its comparisons instead of touching an
// empty optional.
RichTextDocument reread(const RichTextDocument &doc)
{
    QString error;
    auto again = readRtf(writeRtf(doc.text, doc.attributes), {}, &error);
    EXPECT_TRUE(again.has_value()) << error.toStdString();
    return again.value_or(RichTextDocument{});
}

} // namespace

// The reference is what the first read made of the fixture, not the fixture's bytes, so this shows
// that writing loses nothing the reader understood. It cannot show that the first read was right;
// the tests with literal expected values do that.
TEST(RtfRoundTrip, DialectFixturesKeepTextRunsAndAttributes)
{
    struct Case {
        const char *name;
        bool dialect; // files of other programs gain the page settings this dialect always writes
    };
    const Case cases[] = {
        {"shape.rtf", true}, {"colors.rtf", true}, {"comment.rtf", true}, {"background.rtf", true},
        {"fonts.rtf", true}, {"list.rtf", true}, {"link.rtf", true}, {"word-1251.rtf", false},
        {"libreoffice.rtf", false}, {"wordpad.rtf", false}, {"shiftjis.rtf", false},
    };
    for (const auto &[name, dialect] : cases) {
        SCOPED_TRACE(name);
        const RichTextDocument doc = readFixture(name);
        const RichTextDocument again = reread(doc);
        EXPECT_EQ(again.text.string(), doc.text.string());
        EXPECT_TRUE(again.text == doc.text) << "runs or attributes changed";
        // Counted separately so that a failure shows whether runs were split or merged on the way.
        EXPECT_EQ(again.text.runs().size(), doc.text.runs().size());
        if (dialect)
            EXPECT_TRUE(again.attributes == doc.attributes) << "document attributes changed";
        else
            EXPECT_EQ(again.attributes.otherInfo, doc.attributes.otherInfo);
        // The writer is stable: what it wrote reads back to what writes the same bytes.
        EXPECT_EQ(writeRtf(again.text, again.attributes), writeRtf(doc.text, doc.attributes));
    }
}

// Reads only, with literal values, so a mistake that the reader and the writer share and that
// cancels out over a round trip still shows up here.
TEST(RtfRoundTrip, ShapeOfTheDialectReads)
{
    const RichTextDocument doc = readFixture("shape.rtf");
    EXPECT_EQ(doc.text.string(), QStringLiteral("First line\nsecond paragraph \u2022 bullet"));
    // Both paragraphs have the same attributes, so the line break between them must not start a
    // second run.
    ASSERT_EQ(doc.text.runs().size(), 1);
    const TextAttributes &a = doc.text.attributesAt(0);
    // An assertion that stops the test, because the lines below go through both the font and the
    // paragraph style.
    ASSERT_TRUE(a.font && a.paragraphStyle);
    EXPECT_EQ(a.font->name, QStringLiteral("Helvetica"));
    EXPECT_EQ(a.font->familyClass, FontFamilyClass::Swiss);
    EXPECT_EQ(a.font->pointSize, 12);
    EXPECT_FALSE(a.foregroundColor) << "\\cf0 is the automatic colour";
    EXPECT_EQ(a.paragraphStyle->tabStops.size(), 3);
    EXPECT_EQ(a.paragraphStyle->tabStops.at(2).location, 108);
    EXPECT_EQ(a.paragraphStyle->baseWritingDirection, WritingDirection::Natural);
    EXPECT_EQ(doc.attributes.viewSize, (Size{576, 420}));
    EXPECT_EQ(doc.attributes.paperSize, (Size{595, 842}));
    EXPECT_EQ(doc.attributes.viewMode, 0);
    // What the file does not state has to stay unset rather than turn into a default colour or an
    // empty comment.
    EXPECT_FALSE(doc.attributes.backgroundColor);
    EXPECT_FALSE(doc.attributes.comment);
}

TEST(RtfRoundTrip, ColoursKeepTheirSpaceAndComponents)
{
    const RichTextDocument doc = readFixture("colors.rtf");
    const RichTextDocument again = reread(doc);
    struct Case {
        const char *word;
        Color expected;
    };
    // The first and third cases have the same components, 1, 0, 0, and differ only in the colour
    // space. A reader or writer that reduced colours to plain red, green and blue values could not
    // keep the two apart.
    const Case cases[] = {
        {"plain", Color::calibratedRGB(1, 0, 0)},
        {"gray", Color::calibratedWhite(0.5)},
        {"generic", Color::genericRGB(1, 0, 0)},
        {"srgb", Color::rgb(ColorSpace::SRGB, 0.13333, 0.13333, 0.13333)},
        {"translucent", Color::calibratedWhite(0, 0.56275)},
    };
    // The same expectations run against the first read and against the reread document, so a
    // failure in the second pass alone points at the writer.
    for (const RichTextDocument *d : {&doc, &again}) {
        for (const Case &c : cases) {
            const auto &fg = attributesOf(*d, QLatin1String(c.word)).foregroundColor;
            // The colour is optional, and text in the automatic colour has none, so it is checked
            // before being dereferenced.
            ASSERT_TRUE(fg) << c.word;
            EXPECT_EQ(*fg, c.expected) << c.word;
        }
        EXPECT_EQ(attributesOf(*d, QStringLiteral("highlighted")).backgroundColor,
                  Color::calibratedRGB(10 / 255.0, 200 / 255.0, 30 / 255.0));
        const TextAttributes &ul = attributesOf(*d, QStringLiteral("underlined"));
        EXPECT_EQ(ul.underlineStyle, LineStyle::Single);
        EXPECT_EQ(ul.underlineColor, Color::genericRGB(1, 0, 0));
        const TextAttributes &st = attributesOf(*d, QStringLiteral("struck"));
        EXPECT_EQ(st.strikethroughStyle, LineStyle::Single);
        EXPECT_EQ(st.strikethroughColor, Color::calibratedWhite(0.5));
        const TextAttributes &sk = attributesOf(*d, QStringLiteral("stroked"));
        // The sign is part of the value and has to survive writing as well as the magnitude.
        EXPECT_EQ(sk.strokeWidth, -2.0);
        EXPECT_EQ(sk.strokeColor, Color::rgb(ColorSpace::SRGB, 0.13333, 0.13333, 0.13333));
        // A highlight sets the background alone; it must not leak into the text colour.
        EXPECT_FALSE(attributesOf(*d, QStringLiteral("highlighted")).foregroundColor);
    }
}

// The comment is opaque text to the reader and the writer: the JSON's own escapes must come back
// as the same characters, neither resolved nor doubled. The string therefore mixes characters that
// are special to RTF with ones that are special to JSON.
TEST(RtfRoundTrip, CommentHoldingJsonSurvivesToTheCharacter)
{
    // Backslashes of JSON escapes, braces, a Latin-1 letter, a character above U+FFFF, a line break.
    const QString expected = QStringLiteral("{\"path\":\"C:\\\\notes\\r\\n\",\"brace\":\"{}\",\"name\":\"caf\u00e9\","
                                            "\"themeID\":\"\U0001F600\",\"lines\":\"a\nb\"}");
    const RichTextDocument doc = readFixture("comment.rtf");
    ASSERT_TRUE(doc.attributes.comment);
    EXPECT_EQ(*doc.attributes.comment, expected);
    // An optional without a value compares unequal to a string, so a lost comment fails here
    // without a check beforehand.
    EXPECT_EQ(reread(doc).attributes.comment, expected);

    // And one made here, parsed as the note model parses it.
    DocumentAttributes attrs;
    attrs.comment = expected;
    const QByteArray rtf = writeRtf(AttributedString(QStringLiteral("x")), attrs);
    // Escaping stacks up in layers. The path separator is one backslash, two in the JSON text,
    // four in the RTF because each of those is escaped again, and eight in this C++ literal. The
    // opening brace of the JSON is written with a backslash too, since a bare one would open a
    // group.
    EXPECT_TRUE(rtf.contains("{\\doccomm \\{\"path\":\"C:\\\\\\\\notes\\\\r\\\\n\""));
    auto back = readRtf(rtf);
    ASSERT_TRUE(back && back->attributes.comment);
    EXPECT_EQ(*back->attributes.comment, expected);
    QJsonParseError parseError;
    // The value of "lines" holds a raw line break, not an escaped one. Strict JSON does not allow
    // that inside a string, so the NoError expected below depends on Qt's parser accepting it.
    const QJsonObject json = QJsonDocument::fromJson(back->attributes.comment->toUtf8(), &parseError).object();
    EXPECT_EQ(parseError.error, QJsonParseError::NoError);
    // After parsing, the JSON escapes are resolved: one backslash after the colon, and a real
    // carriage return and line feed at the end.
    EXPECT_EQ(json.value(QStringLiteral("path")).toString(), QStringLiteral("C:\\notes\r\n"));
    EXPECT_EQ(json.value(QStringLiteral("themeID")).toString(), QStringLiteral("\U0001F600"));
}

TEST(RtfRoundTrip, PageBackgroundColour)
{
    const RichTextDocument doc = readFixture("background.rtf");
    const Color yellow = Color::calibratedRGB(1, 250 / 255.0, 205 / 255.0);
    EXPECT_EQ(doc.attributes.backgroundColor, yellow);
    EXPECT_EQ(doc.text.string(), QStringLiteral("Yellow page"));
    EXPECT_EQ(reread(doc).attributes.backgroundColor, yellow);

    // A colour made here is kept to 8-bit precision; none stays none.
    DocumentAttributes attrs;
    attrs.backgroundColor = Color::deviceRGB(0.2, 0.4, 0.6, 0.5);
    auto back = readRtf(writeRtf(AttributedString(QStringLiteral("x")), attrs));
    ASSERT_TRUE(back && back->attributes.backgroundColor);
    const auto [r, g, b, a] = back->attributes.backgroundColor->rgba();
    // Half of one 8-bit step is the largest error that rounding to 255 levels can cause. For
    // example, 0.2 is level 51, 0.4 is level 102 and 0.6 is level 153.
    EXPECT_NEAR(r, 0.2, 0.5 / 255);
    EXPECT_NEAR(g, 0.4, 0.5 / 255);
    EXPECT_NEAR(b, 0.6, 0.5 / 255);
    EXPECT_FALSE(readRtf(writeRtf(AttributedString(QStringLiteral("x")), {}))->attributes.backgroundColor);
}

TEST(RtfRoundTrip, FontsKeepTheirOwnNamesAndCharacterAttributes)
{
    const RichTextDocument doc = readFixture("fonts.rtf");
    // The braced list holds copies of both documents that live until the loop ends, so the
    // references taken from d inside the body stay valid.
    for (const RichTextDocument &d : {doc, reread(doc)}) {
        const TextAttributes &missing = attributesOf(d, QStringLiteral("missing"));
        // A name that matches no installed font must be kept as it was written. Putting a
        // substitute here would save the substitute into the note on the next write.
        EXPECT_EQ(missing.font->name, QStringLiteral("NoSuchFont-Regular"));
        EXPECT_EQ(missing.font->pointSize, 18);
        const TextAttributes &japanese = attributesOf(d, QStringLiteral("\u65e5\u672c"));
        EXPECT_EQ(japanese.font->name, QStringLiteral("HiraginoSans-W3"));
        // 128 is the Shift-JIS charset. It is checked after the second pass too, so the writer has
        // to put it back into the font table.
        EXPECT_EQ(japanese.font->charset, 128);
        const TextAttributes &bi = attributesOf(d, QStringLiteral("bold italic"));
        EXPECT_EQ(bi.font->name, QStringLiteral("Helvetica-BoldOblique"));
        // The flags are stored beside the name, so a name that already says bold and oblique does
        // not stand in for them.
        EXPECT_TRUE(bi.font->bold && bi.font->italic);
        // RTF's \fs counts half points, so 12.5 points can be stated exactly, as 25.
        EXPECT_EQ(attributesOf(d, QStringLiteral("half")).font->pointSize, 12.5);
        EXPECT_EQ(attributesOf(d, QStringLiteral("up")).superscript, 1);
        EXPECT_EQ(attributesOf(d, QStringLiteral("raised")).baselineOffset, 3.0);
        EXPECT_EQ(attributesOf(d, QStringLiteral("wide")).kern, 5.0);
        EXPECT_EQ(attributesOf(d, QStringLiteral("nolig")).ligature, 0);
        EXPECT_EQ(attributesOf(d, QStringLiteral("shadow")).shadow, (TextShadow{2, -2, 3}));
        EXPECT_EQ(attributesOf(d, QStringLiteral("slanted")).obliqueness, 0.25);
        EXPECT_EQ(attributesOf(d, QStringLiteral("stretched")).expansion, 0.1);
        // Switched off again afterwards.
        const TextAttributes &last = d.text.attributesAt(d.text.length() - 1);
        // RTF character properties stay in force until something resets them, so a reset that was
        // missed earlier in the text would still be visible on its last character.
        EXPECT_FALSE(last.shadow || last.kern || last.ligature || last.obliqueness || last.expansion || last.superscript);
    }
}

TEST(RtfRoundTrip, ListsKeepTheirLevelsAndMarkersAreNotText)
{
    const RichTextDocument doc = readFixture("list.rtf");
    EXPECT_EQ(doc.text.string(), QStringLiteral("apples\npears\nripe\ngreen\ncentred after the list"));
    const RichTextDocument again = reread(doc);
    for (const RichTextDocument *d : {&doc, &again}) {
        const auto &outer = attributesOf(*d, QStringLiteral("pears")).paragraphStyle;
        ASSERT_TRUE(outer);
        // The size of textLists is the nesting depth: one entry for an outer item, two for an item
        // of the inner list, with the enclosing list first.
        ASSERT_EQ(outer->textLists.size(), 1);
        EXPECT_EQ(outer->textLists.at(0).markerFormat, QStringLiteral("{disc}"));
        EXPECT_EQ(outer->headIndent, 36);
        EXPECT_EQ(outer->firstLineHeadIndent, 0);
        const auto &inner = attributesOf(*d, QStringLiteral("green")).paragraphStyle;
        ASSERT_EQ(inner->textLists.size(), 2);
        EXPECT_EQ(inner->textLists.at(1).markerFormat, QStringLiteral("{decimal}."));
        const auto &after = attributesOf(*d, QStringLiteral("centred")).paragraphStyle;
        // List membership has to end with the list; a leftover entry would give this paragraph a
        // marker on the next write.
        EXPECT_TRUE(after->textLists.isEmpty());
        EXPECT_EQ(after->alignment, TextAlignment::Center);
    }
    // The markers are made again, numbered per level.
    const QByteArray written = writeRtf(doc.text, doc.attributes);
    EXPECT_EQ(written.count("{\\listtext\t\\uc0\\u8226 \t}"), 2);
    // "ripe" is the third item of the document but the first of its level, so it is numbered 1 and
    // "green" is numbered 2.
    EXPECT_TRUE(written.contains("{\\listtext\t1.\t}ripe") && written.contains("{\\listtext\t2.\t}green"));
}

TEST(RtfRoundTrip, LinksCoverTheirTextOnly)
{
    const RichTextDocument doc = readFixture("link.rtf");
    EXPECT_EQ(doc.text.string(), QStringLiteral("See the site for more."));
    // The percent escapes stand for braces. They must come back undecoded, because the address is
    // compared as text and not as an equivalent URL.
    const QString url = QStringLiteral("https://example.org/a?b=1&c=%7Bx%7D");
    for (const RichTextDocument &d : {doc, reread(doc)}) {
        EXPECT_EQ(attributesOf(d, QStringLiteral("the site")).link, url);
        EXPECT_EQ(attributesOf(d, QStringLiteral("site")).underlineStyle, LineStyle::Single);
        EXPECT_FALSE(attributesOf(d, QStringLiteral("See")).link);
        // The needle includes the space directly after the link, where an address or underline
        // that closes one character too late would show.
        EXPECT_FALSE(attributesOf(d, QStringLiteral(" for")).link);
        EXPECT_FALSE(attributesOf(d, QStringLiteral(" for")).underlineStyle);
    }
}

// Starts from the model instead of a fixture, so it covers combinations of values chosen here, and
// the expected result is simply the input.
TEST(RtfRoundTrip, TextMadeHereComesBackEqual)
{
    // Every attribute the writer knows, set on a text built in code.
    AttributedString text;
    TextAttributes base;
    base.font = Font{QStringLiteral("Menlo-Regular"), 13, false, false, FontFamilyClass::Modern, 0};
    ParagraphStyle para;
    para.alignment = TextAlignment::Justified;
    para.headIndent = 10;
    para.firstLineHeadIndent = 20;
    para.tailIndent = -5;
    para.tabStops = {{TextTab::Kind::Left, 28}, {TextTab::Kind::Right, 100}, {TextTab::Kind::Decimal, 150}};
    para.defaultTabInterval = 36;
    para.lineHeightMultiple = 1.5;
    para.lineSpacing = 2;
    para.minimumLineHeight = 14;
    para.maximumLineHeight = 30;
    para.paragraphSpacing = 6;
    para.paragraphSpacingBefore = 3;
    para.baseWritingDirection = WritingDirection::RightToLeft;
    base.setParagraphStyle(para);
    // One character for each way of writing text: a Latin-1 letter, one beyond Latin-1, one that
    // takes a surrogate pair, and the braces, backslash and tab that mean something to RTF itself.
    text.append(QStringLiteral("plain \u00e9\u2022\U0001F600 {braces} \\slash\t tab\n"), base);
    TextAttributes styled = base;
    // Only the flag changes while the name stays Menlo-Regular, so bold has to travel separately
    // from the font name.
    styled.font->bold = true;
    styled.foregroundColor = Color::rgb(ColorSpace::SRGB, 0.1, 0.2, 0.3, 0.4);
    styled.backgroundColor = Color::calibratedWhite(0.75);
    styled.underlineStyle = LineStyle::Double;
    styled.underlineColor = Color::genericRGB(0, 1, 0);
    // Line, pattern and by-word flags combined in one value; reading back just "struck through"
    // would lose two of them.
    styled.strikethroughStyle = LineStyle::Single | LineStyle::PatternDash | LineStyle::ByWord;
    styled.link = QStringLiteral("https://example.org/");
    // This run crosses a paragraph end and stops in the middle of the next paragraph, which " sub"
    // then finishes. The link therefore has to survive a paragraph break, and one paragraph has to
    // hold two sets of character attributes.
    text.append(QStringLiteral("styled\nacross a paragraph"), styled);
    TextAttributes sub = base;
    sub.superscript = -1;
    sub.baselineOffset = -1.5;
    text.append(QStringLiteral(" sub\n"), sub);

    DocumentAttributes attrs;
    // The smallest comment that needs escaping: written bare, the two braces would be an empty
    // group and the comment would come back without them.
    attrs.comment = QStringLiteral("{}");
    attrs.viewSize = Size{300, 400};
    attrs.margins = EdgeInsets{36, 54, 36, 54};
    attrs.readOnly = true;
    attrs.viewZoom = 125;
    // The two entries differ in the flag: the title is ordinary text with a letter outside ASCII,
    // while the date is itself made of control words and must return with its backslashes intact.
    attrs.otherInfo = {{"title", QStringLiteral("T\u00eftle"), false}, {"creatim", QStringLiteral("\\yr2024\\mo3"), true}};

    auto back = readRtf(writeRtf(text, attrs));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text.string(), text.string());
    // Equality of the strings was checked first so that a text difference is readable in the
    // output; this comparison adds the runs and attributes.
    EXPECT_TRUE(back->text == text);
    EXPECT_EQ(back->attributes.comment, attrs.comment);
    EXPECT_EQ(back->attributes.viewSize, attrs.viewSize);
    EXPECT_EQ(back->attributes.margins, attrs.margins);
    EXPECT_EQ(back->attributes.readOnly, true);
    EXPECT_EQ(back->attributes.viewZoom, 125);
    EXPECT_EQ(back->attributes.otherInfo, attrs.otherInfo);
}

TEST(RtfRoundTrip, CasesTheFuzzerFound)
{
    // Latin-1 letters in a font of another charset: \'hh would be read in that font's code page.
    // A paragraph whose formatting changes mid-way, ended by a table word in the document group.
    // Sizes below what the writer can say; a quote in a link instruction outside the quotes; a font
    // name holding the character that ends a font table entry. A paragraph end dropped inside an
    // attachment's holder group, which must not end the paragraph either (\ and a line break, \sect).
    for (const char *rtf : {R"({\rtf1{\fonttbl\f0\fcharset128 X;}\f0 caf\u233?\~x})",
                            "{\\rtf1r{{\\NeXTGraphic}\\ltrpar\\\n}b}",
                            R"({\rtf1 \pard \cell {{\NeXTGraphic a.png}\ql \sect \f1 {\listtable{\list{\listlevel}\listid1}}}b})",
                            R"({\rtf1\pard a\tx720 b\fonttbl})", R"({\rtf1\fsmilli12 tiny})",
                            R"q({\rtf1{\field{\*\fldinst{HYPERLINK )"x"}}{\fldrslt link}}})q",
                            R"({\rtf1{\fonttbl\f0 A\'3bB;}\f0 semicolon in a font name})"}) {
        auto doc = readRtf(QByteArray(rtf));
        ASSERT_TRUE(doc) << rtf;
        const RichTextDocument again = reread(*doc);
        EXPECT_EQ(again.text.string(), doc->text.string()) << rtf;
        // Compares two reads, so the first one must already yield values that the writer can
        // express. A value that was adjusted only on writing would differ here.
        EXPECT_TRUE(again.text == doc->text) << rtf;
        // Each input ends up with uniform attributes. In "a\tx720 b" the tab stop comes after the
        // first letter, yet it belongs to the whole paragraph, so both letters share one run.
        EXPECT_EQ(doc->text.runs().size(), 1) << rtf;
    }
    // \'3b is the semicolon given as a hex byte. Escaped like this it is part of the name, while
    // the bare one after B ends the font table entry.
    EXPECT_EQ(readRtf(R"({\rtf1{\fonttbl\f0 A\'3bB;}\f0 x})")->text.attributesAt(0).font->name, QStringLiteral("A;B"));
    // An attachment word outside an attachment group (it used to emit into a closed group).
    RtfReadOptions options;
    // Resolves whatever name it is given, so a file that was not found cannot be the reason that
    // no attachment appears below.
    options.attachmentResolver = [](const QString &) { return std::optional<FileWrapper>(FileWrapper::regularFile("x")); };
    for (const char *rtf : {"{\\rtf1 a\\NeXTGraphic x.png \\width40 b}", "{\\rtf1 {\\NeXTGraphic x.png}b}"}) {
        auto doc = readRtf(QByteArray(rtf), options);
        ASSERT_TRUE(doc) << rtf;
        EXPECT_FALSE(doc->text.containsAttachments()) << rtf;
    }
}
