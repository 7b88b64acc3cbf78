// SPDX-License-Identifier: GPL-3.0-or-later
// RTF as word processors write it: code pages, Unicode fallbacks, binary data, destinations we skip.

#include "rtf_testutil.h"

using namespace platform;
using texttest::attributesOf;
using texttest::readFixture;

TEST(RtfForeign, WordProcessorFilesReadWithTextAndBasicStyles)
{
    {
        SCOPED_TRACE("Word, code page 1251, \\uN with fallbacks, \\bin inside a picture");
        const RichTextDocument doc = readFixture("word-1251.rtf");
        EXPECT_EQ(doc.text.string(), QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442, \u043c\u0438\u0440! \u04d2 and \uf0b7.\n"));
        const TextAttributes &mir = attributesOf(doc, QStringLiteral("\u043c\u0438\u0440"));
        EXPECT_TRUE(mir.font->bold);
        EXPECT_EQ(mir.foregroundColor, Color::calibratedRGB(1, 0, 0));
        EXPECT_EQ(mir.font->name, QStringLiteral("Calibri"));
        EXPECT_EQ(doc.attributes.otherInfo.value(0), (InfoField{"title", QStringLiteral("Report"), false}));
        EXPECT_EQ(doc.attributes.margins->left, 85.05);
    }
    {
        SCOPED_TRACE("LibreOffice");
        const RichTextDocument doc = readFixture("libreoffice.rtf");
        EXPECT_EQ(doc.text.string(), QStringLiteral("Centred bold red italic \u20ac euro \u2014 dash\nunder gone x2\n"));
        EXPECT_EQ(attributesOf(doc, QStringLiteral("Centred")).paragraphStyle->alignment, TextAlignment::Center);
        EXPECT_EQ(attributesOf(doc, QStringLiteral("under")).paragraphStyle->alignment, TextAlignment::Left);
        EXPECT_TRUE(attributesOf(doc, QStringLiteral("bold")).font->bold);
        const TextAttributes &red = attributesOf(doc, QStringLiteral("red italic"));
        EXPECT_TRUE(red.font->italic);
        EXPECT_EQ(red.foregroundColor, Color::calibratedRGB(201 / 255.0, 33 / 255.0, 30 / 255.0));
        EXPECT_EQ(red.font->name, QStringLiteral("Liberation Serif"));
        EXPECT_EQ(attributesOf(doc, QStringLiteral("under")).underlineStyle, LineStyle::Single);
        EXPECT_EQ(attributesOf(doc, QStringLiteral("gone")).strikethroughStyle, LineStyle::Single);
        EXPECT_EQ(attributesOf(doc, QStringLiteral("2\n")).superscript, 1);
        EXPECT_EQ(doc.attributes.defaultTabInterval, 35.45);
    }
    {
        SCOPED_TRACE("WordPad, bullets as text, properties after the paragraph's first characters");
        const RichTextDocument doc = readFixture("wordpad.rtf");
        EXPECT_EQ(doc.text.string(), QStringLiteral("Hello bold and red.\n\u00b7\tfirst item\n\u00b7\tsecond item\n\n"));
        EXPECT_EQ(attributesOf(doc, QStringLiteral("red")).foregroundColor, Color::calibratedRGB(1, 0, 0));
        // The indents set after {\pntext} hold for the whole paragraph, its bullet included.
        for (const char *needle : {"\u00b7\tfirst", "first", "second"}) {
            const auto &style = attributesOf(doc, QString::fromUtf8(needle)).paragraphStyle;
            EXPECT_EQ(style->headIndent, 36) << needle;
            EXPECT_EQ(style->firstLineHeadIndent, 18) << needle;
            EXPECT_EQ(style->lineHeightMultiple, 1.15) << needle;
            EXPECT_EQ(style->paragraphSpacing, 10) << needle;
        }
    }
    {
        SCOPED_TRACE("Shift-JIS through \\fcharset128, a trail byte that is a backslash");
        const RichTextDocument doc = readFixture("shiftjis.rtf");
        EXPECT_EQ(doc.text.string(), QStringLiteral("\u3053\u3093\u306b\u3061\u306f\u8868 ok\u3053\n"));
        EXPECT_EQ(doc.text.attributesAt(0).font->name, QStringLiteral("\uff2d\uff33 \u660e\u671d"));
        EXPECT_EQ(attributesOf(doc, QStringLiteral(" ok")).font->name, QStringLiteral("Times New Roman"));
    }
    {
        SCOPED_TRACE("GBK through \\ansicpg936");
        const RichTextDocument doc = readFixture("gbk.rtf");
        EXPECT_EQ(doc.text.string(), QStringLiteral("\u4f60\u597d GBK\n"));
        EXPECT_EQ(doc.text.attributesAt(0).font->name, QStringLiteral("\u5b8b\u4f53"));
    }
}

TEST(RtfForeign, EscapesAndDestinations)
{
    struct Case {
        const char *rtf;
        const char16_t *text;
    };
    const Case cases[] = {
        {R"({\rtf1\ansi\uc1 a\u1234?b})", u"a\u04d2b"},
        {R"({\rtf1 \uc2 \u8364\'80\'80x})", u"\u20acx"},
        {R"({\rtf1 {\uc0 \u8364}\u8364?})", u"\u20ac\u20ac"},                    // \uc is scoped by the group
        {R"({\rtf1 \u-10179?\u-8704?})", u"\U0001F600"},                           // negative N, surrogates
        {R"({\rtf1\uc0\u55357 \u56832 })", u"\U0001F600"},
        {R"({\rtf1 \u1234{b}})", u"\u04d2b"},                                     // a brace ends the fallback
        {R"({\rtf1 {\*\unknown skipped {nested \bin1 }}} kept})", u" kept"},       // \bin1 holds a brace
        {"{\\rtf1 a\\bin3 {}\\b}", u"ab"},
        {R"({\rtf1 x{\upr{ansi}{\*\ud{uni}}}y})", u"xuniy"},
        {R"({\rtf1 \'e9\~\-\_\emdash\lquote\tab\line\page})", u"\u00e9\u00a0\u00ad\u2011\u2014\u2018\t\u2028\u000c"},
        {R"({\rtf1 a\par b\
c})", u"a\nb\nc"},
        {"{\\rtf1 line\r\nbreaks\nin the source}", u"linebreaksin the source"},
        {R"({\rtf1\ansi\ansicpg932 \'82\'a0\'82)" "\xa0}", u"\u3042\u3042"},  // trail byte given raw
        {R"({\rtf1\ansi\ansicpg932 \'82\par})", u"\n"},                            // a lone lead byte is dropped
        {R"({\rtf1\ansi\ansicpg1251 \'c0{\f0 \'c0}})", u"\u0410\u0410"},
        {R"({\rtf1\mac \'8e})", u"\u00e9"},
        {R"({\rtf1{\fonttbl{\f0\fcharset238 X;}{\f1\fcharset0 Y;}}\f0\'b9\f1\'b9})", u"\u0105\u00b9"},
        {R"({\rtf1{\pict\pngblip 89504e470d0a}{\*\shppict{\pict 00}}{\object{\*\objdata 01}}{\header h}{\footnote f}{\stylesheet{\s0 Normal;}}text})", u"text"},
        {R"({\rtf1{\field{\*\fldinst PAGE}{\fldrslt 3}} pages})", u"3 pages"},
        {R"({\rtf1 tail} ignored after the document)", u"tail"},
        {"\xef\xbb\xbf \n{\\rtf1 bom}", u"bom"},
    };
    for (const Case &c : cases) {
        QString error;
        auto doc = readRtf(QByteArray(c.rtf), {}, &error);
        ASSERT_TRUE(doc.has_value()) << c.rtf << ": " << error.toStdString();
        EXPECT_EQ(doc->text.string(), QString::fromUtf16(c.text)) << c.rtf;
    }
}

TEST(RtfForeign, LinkInstructionsInTheirCommonForms)
{
    struct Case {
        const char *instruction;
        const char *url;
    };
    const Case cases[] = {
        {R"(HYPERLINK "https://a.example/x")", "https://a.example/x"},
        {R"( HYPERLINK  https://b.example/ )", "https://b.example/"},
        {R"(HYPERLINK \\l "anchor")", "#anchor"},
        {R"({\b HYPERLINK} "mailto:me@example.org")", "mailto:me@example.org"},
    };
    for (const Case &c : cases) {
        const QByteArray rtf = QByteArray(R"({\rtf1 {\field{\*\fldinst )") + c.instruction + R"(}{\fldrslt here}}})";
        auto doc = readRtf(rtf);
        ASSERT_TRUE(doc) << rtf.constData();
        EXPECT_EQ(doc->text.string(), QStringLiteral("here"));
        EXPECT_EQ(doc->text.attributesAt(0).link, QString::fromLatin1(c.url)) << c.instruction;
    }
}

// Word processors' list levels name no marker: it comes from the numbering format and the level
// text, whose first byte counts its length and whose control bytes stand for level numbers.
TEST(RtfForeign, ListLevelsWithoutMarkerNamesTakeTheirLevelText)
{
    struct Case {
        const char *level;
        const char *markerFormat;
        int start;
    };
    const Case cases[] = {
        {R"(\levelnfc0\levelstartat1{\leveltext\'02\'00.;}{\levelnumbers\'01;})", "{decimal}.", 1},
        {R"(\levelnfc4\levelstartat3{\leveltext\'02\'00);}{\levelnumbers\'01;})", "{lower-alpha})", 3},
        {R"(\levelnfc1\levelstartat1{\leveltext\'03(\'00);}{\levelnumbers\'02;})", "({upper-roman})", 1},
        {R"(\levelnfc23{\leveltext\'01\u8226 ?;}{\levelnumbers;})", "{disc}", 1},
        {R"(\levelnfc23{\leveltext\'01o;}{\levelnumbers;})", "{circle}", 1},
        {R"(\levelnfc23{\leveltext\uc1\'01\u-3929 ?;}{\levelnumbers;})", "{square}", 1},
    };
    for (const Case &c : cases) {
        const QByteArray rtf = QByteArray(R"({\rtf1\ansi{\*\listtable{\list\listtemplateid1{\listlevel)") + c.level
            + R"(\fi-360\li720}\listid7}}{\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1}})"
            + R"(\pard\ls1\ilvl0 {\listtext 1.\tab}item\par})";
        const auto doc = readRtf(rtf);
        ASSERT_TRUE(doc) << rtf.constData();
        EXPECT_EQ(doc->text.string(), QStringLiteral("item\n")) << "the marker text is not text";
        const auto &style = doc->text.attributesAt(0).paragraphStyle;
        ASSERT_TRUE(style && style->textLists.size() == 1) << c.level;
        EXPECT_EQ(style->textLists.at(0).markerFormat, QString::fromLatin1(c.markerFormat)) << c.level;
        EXPECT_EQ(style->textLists.at(0).startingItemNumber, c.start) << c.level;
    }
}
