// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile and broken files give an error and one log line, never a crash, a hang or a huge allocation.

#include "rtf_testutil.h"

#include <QRandomGenerator>

using namespace platform;

namespace {

// Feeds readRtf broken, extreme and borderline input and checks how it answers. Input that cannot
// be read must give no document, an error text and exactly one warning, which a message handler
// gathers in this list while a WarningCapture is alive. Numbers out of range must still read, with
// the expected text, and a document found by fuzzing must survive being written and read again.
// The list is global because a Qt message handler is a plain function that carries no state of its
// own.
QStringList g_textWarnings;

// Keeps warnings of the one category and drops all other messages without passing them to the
// previous handler. A message with a null category is not counted.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && context.category && QByteArrayView(context.category) == "skiffpane.platform.text")
        g_textWarnings << message;
}

struct WarningCapture {
    // Installed before the constructor body clears the list, and put back by the destructor
    // however the scope is left.
    QtMessageHandler previous = qInstallMessageHandler(collect);
    WarningCapture() { g_textWarnings.clear(); }
    ~WarningCapture() { qInstallMessageHandler(previous); }
};

} // namespace

TEST(RtfBadInput, BrokenFilesFailWithAMessage)
{
    QByteArray garbage(64 * 1024, '\0');
    QRandomGenerator rng(42);
    // The fixed seed gives the same garbage on each run. fillRange counts 32-bit words, so 65536
    // bytes are 16384 of them.
    rng.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);

    struct Case {
        const char *name;
        QByteArray data;
        TextLimits limits;
    };
    TextLimits tiny;
    // The digits 0123456789 are two characters over this cap. For the runs cap of 2, a{\b b}c{\b
    // d} alternates plain and bold and so needs four runs.
    tiny.maxTextLength = 8;
    TextLimits fewRuns;
    fewRuns.maxRuns = 2;
    const Case cases[] = {
        {"empty", QByteArray(), {}},
        {"not RTF", "plain text", {}},
        {"binary garbage", garbage, {}},
        {"truncated in text", "{\\rtf1\\ansi Hello wor", {}},
        {"truncated in a group", "{\\rtf1 {\\b bold}{\\i it", {}},
        {"truncated after a backslash", "{\\rtf1 \\", {}},
        {"truncated in \\'hh", "{\\rtf1 \\'e", {}},
        {"truncated in a skipped group", "{\\rtf1 {\\*\\unknown {", {}},
        {"100000 groups deep", "{\\rtf1" + QByteArray(100000, '{') + QByteArray(100000, '}') + "}", {}},
        {"deep inside a skipped destination", "{\\rtf1{\\*\\x" + QByteArray(100000, '{'), {}},
        {"\\bin past the end", "{\\rtf1 \\bin999999999 x}", {}},
        {"\\bin in a skipped group past the end", "{\\rtf1{\\pict\\bin99 x}}", {}},
        {"text past the cap", "{\\rtf1 0123456789}", tiny},
        {"runs past the cap", "{\\rtf1 a{\\b b}c{\\b d}}", fewRuns},
    };
    for (const Case &c : cases) {
        // Made anew for each case, so the count checked below starts from zero.
        WarningCapture capture;
        QString error;
        RtfReadOptions options;
        options.limits = c.limits;
        EXPECT_FALSE(readRtf(c.data, options, &error).has_value()) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
        EXPECT_EQ(g_textWarnings.size(), 1) << c.name;
    }
}

TEST(RtfBadInput, OutOfRangeNumbersAreClampedNotTrusted)
{
    // Huge table numbers must not size arrays; missing entries fall back quietly.
    struct Case {
        const char *rtf;
        const char16_t *text;
    };
    const Case cases[] = {
        {R"({\rtf1{\fonttbl\f2147483647 Big;}\f2147483647 a\f-5 b})", u"ab"},
        {R"({\rtf1{\colortbl;\red999\green-1\blue3;}\cf99999999 a\cf1\cb-3 b})", u"ab"},
        {R"({\rtf1\fs-5 a\fs99999999999 b\fsmilli0 c\u99999 d\u-99999 e})", u"abc\ufffd\ufffd"},
        {R"({\rtf1\ls-1\ilvl99999 a\tx-5\li2147483647\fi-2147483647 b\bin-4 c})", u"abc"},
        {R"({\rtf1{\*\listtable{\list{\listlevel}{\listlevel}{\listlevel}{\listlevel}{\listlevel}{\listlevel}{\listlevel}{\listlevel}{\listlevel}{\listlevel}{\listlevel}\listid1}}{\*\listoverridetable{\listoverride\listid1\ls1}}\ls1\ilvl50 x})", u"x"},
        {R"({\rtf1 \uc100000 \u65 abc})", u"A"},
        {R"({\rtf1 a\'zzb\'9})", u"azzb"},
    };
    for (const Case &c : cases) {
        QString error;
        auto doc = readRtf(QByteArray(c.rtf), {}, &error);
        ASSERT_TRUE(doc.has_value()) << c.rtf << ": " << error.toStdString();
        EXPECT_EQ(doc->text.string(), QString::fromUtf16(c.text)) << c.rtf;
    }
    auto colours = readRtf(R"({\rtf1{\colortbl;\red999\green-1\blue3;}\cf1 a})");
    // 999 is held to 255 and -1 to 0, which gives 1, 0 and 3/255. \cf1 picks the entry after the
    // empty one that opens the table.
    EXPECT_EQ(colours->text.attributesAt(0).foregroundColor, Color::calibratedRGB(1, 0, 3 / 255.0));
}

TEST(RtfBadInput, DepthJustUnderTheCapReads)
{
    TextLimits limits;
    limits.maxGroupDepth = 64;
    // The document's own brace is a level too: 62 inner groups make 63, just under the cap of 64,
    // while the 64 used below make 65. A depth of exactly 64 is not tested.
    const QByteArray ok = "{\\rtf1" + QByteArray(62, '{') + "deep" + QByteArray(62, '}') + "}";
    RtfReadOptions options;
    options.limits = limits;
    auto doc = readRtf(ok, options);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->text.string(), QStringLiteral("deep"));
    EXPECT_FALSE(readRtf("{\\rtf1" + QByteArray(64, '{') + "deep" + QByteArray(64, '}') + "}", options));
}

// Inputs the fuzzer found: each reads, and writes back as RTF that reads to the same text and runs.
TEST(RtfBadInput, FoundByTheFuzzerRoundTrips)
{
    const QList<QByteArray> inputs{
        // A second list table inside a group, with a level outside any list.
        QByteArray::fromHex("7b5c7274667b5c6c6973747461626c657b5c6c6973747b5c6c6973746c6576656c7d7d5c6c6973746f7665727269"
                            "64657461626c657b5c6c73317d7d5c6c73315c696c766c355c0a7b6c5c6c6973747461626c657b7b5c6c6973746c"
                            "6576656c7b5c6c6576656c6d61726b657220657d647d7d7d5c66697d"),
    };
    for (const QByteArray &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        const auto doc = platform::readRtf(input);
        ASSERT_TRUE(doc);
        // The first read is the reference: the written bytes may differ from the input, but must
        // read to the same text and runs.
        const QByteArray written = platform::writeRtf(doc->text, doc->attributes);
        const auto again = platform::readRtf(written);
        ASSERT_TRUE(again);
        EXPECT_EQ(again->text.string(), doc->text.string());
        EXPECT_TRUE(again->text == doc->text) << written.toStdString();
    }
}
