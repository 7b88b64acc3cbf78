// SPDX-License-Identifier: GPL-3.0-or-later
// Runs of equal formats share one attribute set, while every run keeps exactly its own format:
// also in a file with many formats, where only the paragraph around a run differs, where links
// repeat, and where a table met inside the text changes what a format stands for.
#include "tests/platform/text/rtf_testutil.h"

#include "platform/text/paragraphstyle.h"

#include <QRegularExpression>

#include <map>
#include <tuple>

namespace {

struct Expected {
    double size;
    bool bold;
    bool italic;
    bool centred;
};

// Words "w0" ... in forty formats of size, bold and italic, paragraphs centred or not in turn.
QByteArray manyFormats(QList<Expected> *expected)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0 ";
    for (int i = 0; i < 200; ++i) {
        if (i % 25 == 0)
            rtf += (i / 25) % 2 ? "\\pard\\qc " : "\\pard\\ql ";
        const int size = 20 + 2 * (i % 10);
        const bool bold = (i / 10) % 2;
        const bool italic = (i / 20) % 2;
        rtf += "{\\fs" + QByteArray::number(size) + (bold ? "\\b " : "\\b0 ") + (italic ? "\\i " : "\\i0 ");
        rtf += "w" + QByteArray::number(i) + "} ";
        if (i % 25 == 24)
            rtf += "\\par\n";
        expected->append({size / 2.0, bold, italic, (i / 25) % 2 == 1});
    }
    return rtf + "}";
}

qsizetype wordAt(const QString &text, int i)
{
    return text.indexOf(QRegularExpression(QStringLiteral("\\bw%1\\b").arg(i)));
}

} // namespace

TEST(RtfAttributeSharing, EveryRunKeepsItsFormatAndEqualFormatsShareOneSet)
{
    QList<Expected> expected;
    const platform::RichTextDocument doc = platform::readRtf(manyFormats(&expected)).value();
    const QString &text = doc.text.string();
    std::map<std::tuple<double, bool, bool, bool>, const platform::TextAttributes *> setOf;
    for (int i = 0; i < expected.size(); ++i) {
        const qsizetype at = wordAt(text, i);
        ASSERT_GE(at, 0) << i;
        const platform::AttributesPtr a = doc.text.attributesPointerAt(at);
        ASSERT_TRUE(a->font) << i;
        EXPECT_EQ(a->font->pointSize, expected[i].size) << i;
        EXPECT_EQ(a->font->bold, expected[i].bold) << i;
        EXPECT_EQ(a->font->italic, expected[i].italic) << i;
        ASSERT_TRUE(a->paragraphStyle) << i;
        EXPECT_EQ(a->paragraphStyle->alignment == platform::TextAlignment::Center, expected[i].centred) << i;
        // One set per format: equal formats share it, different ones never do.
        const auto format = std::make_tuple(expected[i].size, expected[i].bold, expected[i].italic, expected[i].centred);
        const auto [known, added] = setOf.try_emplace(format, a.get());
        EXPECT_EQ(known->second, a.get()) << i;
        if (added) {
            for (const auto &[other, set] : setOf)
                EXPECT_TRUE(other == format || set != a.get()) << i;
        }
    }
}

TEST(RtfAttributeSharing, RepeatedLinksShareTheirSetAndDifferentLinksDoNot)
{
    const QByteArray rtf = "{\\rtf1\\ansi "
                           "{\\field{\\*\\fldinst HYPERLINK \"https://a.example/\"}{\\fldrslt one}} x "
                           "{\\field{\\*\\fldinst HYPERLINK \"https://b.example/\"}{\\fldrslt two}} x "
                           "{\\field{\\*\\fldinst HYPERLINK \"https://a.example/\"}{\\fldrslt three}} x "
                           // the same instruction twice in a row, then fields that link nowhere
                           "{\\field{\\*\\fldinst HYPERLINK \"https://a.example/\"}{\\fldrslt four}} x "
                           "{\\field{\\*\\fldinst PAGE}{\\fldrslt five}} x "
                           "{\\field{\\*\\fldinst PAGE}{\\fldrslt six}} x "
                           "{\\field{\\*\\fldinst HYPERLINK \"https://c.example/\"}{\\fldrslt seven}}}";
    const platform::RichTextDocument doc = platform::readRtf(rtf).value();
    const QString &text = doc.text.string();
    const auto set = [&](const char *word) { return doc.text.attributesPointerAt(text.indexOf(QLatin1String(word))); };
    EXPECT_EQ(set("one")->link, QStringLiteral("https://a.example/"));
    EXPECT_EQ(set("two")->link, QStringLiteral("https://b.example/"));
    EXPECT_EQ(set("three")->link, QStringLiteral("https://a.example/"));
    EXPECT_EQ(set("four")->link, QStringLiteral("https://a.example/"));
    EXPECT_FALSE(set("five")->link);
    EXPECT_FALSE(set("six")->link);
    EXPECT_EQ(set("seven")->link, QStringLiteral("https://c.example/"));
    EXPECT_EQ(set("one"), set("three"));
    EXPECT_EQ(set("one"), set("four"));
    EXPECT_NE(set("one"), set("two"));
}

// The same character state stands for other fonts and colours once a table inside the text
// redefines them; a set made before must not be handed out again.
TEST(RtfAttributeSharing, TablesInsideTheTextAreHonoured)
{
    const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}{\\colortbl;\\red255\\green0\\blue0;}"
                           "\\f0\\cf1 before "
                           "{\\fonttbl\\f0\\fmodern Courier;}{\\colortbl;\\red0\\green0\\blue255;}"
                           "after}";
    const platform::RichTextDocument doc = platform::readRtf(rtf).value();
    const platform::TextAttributes &before = texttest::attributesOf(doc, QStringLiteral("before"));
    const platform::TextAttributes &after = texttest::attributesOf(doc, QStringLiteral("after"));
    ASSERT_TRUE(before.font && after.font && before.foregroundColor && after.foregroundColor);
    EXPECT_EQ(before.font->name, QStringLiteral("Helvetica"));
    EXPECT_EQ(after.font->name, QStringLiteral("Courier"));
    EXPECT_GT(before.foregroundColor->rgba()[0], 0.9);
    EXPECT_GT(after.foregroundColor->rgba()[2], 0.9);
}
