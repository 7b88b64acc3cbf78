// SPDX-License-Identifier: GPL-3.0-or-later
// The attributes-only read must judge every input as the full read does: a note it passes is kept
// as bytes and read in full later, so a file it wrongly passes would open as an empty note, and one
// it wrongly refuses would be protected as damaged.

#include "platform/text/rtfattributesreader.h"
#include "tests/platform/text/rtf_testutil.h"

#include <QDirIterator>
#include <QLoggingCategory>

#include <vector>

namespace {

using platform::TextLimits;

// Runs the same bytes through readRtf and readRtfAttributes and requires one outcome: both succeed
// with equal attributes, or both fail with the same message. The inputs come from the fuzz corpus,
// the .rtf fixtures and a planted set of broken and borderline strings, and each is judged under
// every set of limits. An input carries its name next to its bytes so that a failure trace can say
// which one the readers disagreed on. A last test checks actual values on one small document,
// since agreement alone would not show that the answers are right.
struct Input {
    std::string name;
    QByteArray data;
};

// Searches subfolders too and names each input by its path below the folder, so files of the same
// name in different subfolders stay apart. A missing folder gives an empty list, not a failure.
std::vector<Input> files(const QString &folder, const QStringList &patterns)
{
    std::vector<Input> inputs;
    QDirIterator it(folder, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        inputs.push_back({path.mid(folder.size()).toStdString(), skptest::readFile(path)});
    }
    return inputs;
}

// Bad input of each kind the reader refuses, and near misses it reads.
std::vector<Input> planted()
{
    const QByteArray note = skptest::readFile(skptest::fixturePath(QStringLiteral("text/golden-small.rtf")));
    QByteArray junk;
    // 7919 is odd, so the low byte runs through all 256 values before it repeats: 0, 239, 222 and
    // so on, each value 16 times in 4096 bytes, and the same on each run.
    for (int i = 0; i < 4096; ++i)
        junk.append(char((i * 7919) & 0xff));
    // The names only label failures; nothing here asserts which verdict an input gets. Bytes after
    // \bin are data, not groups: in "a\bin3 {}}b}" the three braces are skipped and the last one
    // closes the document.
    std::vector<Input> inputs = {
        {"empty", ""},
        {"not RTF", "hello world"},
        {"binary junk", junk},
        {"junk after the header", "{\\rtf1 " + junk},
        {"too deep", QByteArray(1100, '{').prepend("{\\rtf1 ")},
        {"too deep in a skipped group", "{\\rtf1 {\\*\\unknown " + QByteArray(1100, '{') + "}}"},
        {"deep but within the cap", "{\\rtf1 " + QByteArray(1000, '{') + "x" + QByteArray(1001, '}')},
        {"huge \\bin", "{\\rtf1 {\\pict\\bin999999999 ab}}"},
        {"\\bin past the end", "{\\rtf1 \\bin20 abc}"},
        {"\\bin in the body", "{\\rtf1 a\\bin3 {}}b}"},
        {"\\bin in a skipped group past the end", "{\\rtf1 {\\*\\x \\bin40 ab}}"},
        {"backslash at the end", "{\\rtf1 abc\\"},
        {"\\'h at the end", "{\\rtf1 abc\\'4"},
        {"groups left open", "{\\rtf1 {\\b bold"},
        {"end inside a skipped group", "{\\rtf1 {\\*\\unknown abc"},
        {"text after the document", "{\\rtf1 a}trailing"},
        {"comment and background", "{\\rtf1{\\info{\\doccomm {\"state\":1}}}{\\*\\background{\\shp{\\*\\shpinst"
                                    "{\\sp{\\sn fillColor}{\\sv 255}}}}}\\viewkind1\\viewscale150 text\\par}"},
        {"comment in Unicode", "{\\rtf1\\uc0{\\info{\\doccomm caf\\u233 \\'e9}}x}"},
        {"double-byte comment", "{\\rtf1\\ansi\\ansicpg932{\\info{\\doccomm \\'82\\'a0}}\\'82\\'a0}"},
    };
    // The first cut is written as qsizetype because the braced list needs a single element type.
    for (const qsizetype cut : {qsizetype(5), note.size() / 3, note.size() / 2, note.size() - 1})
        inputs.push_back({"cut at " + std::to_string(cut), note.left(cut)});
    return inputs;
}

struct Limits {
    const char *name;
    TextLimits limits;
};

std::vector<Limits> limitSets()
{
    TextLimits tight;
    tight.maxGroupDepth = 6;
    tight.maxBinaryBytes = 2;
    tight.maxTableEntries = 2;
    tight.maxRtfBytes = 1 << 16;
    // Text caps the files reach: the verdict must still be the full read's.
    TextLimits shortText = tight;
    // These caps come on top of the ones copied from tight, which still apply.
    shortText.maxTextLength = 40;
    shortText.maxRuns = 3;
    return {{"default", {}}, {"tight", tight}, {"short text", shortText}};
}

// The ASSERT leaves only this function, so the caller's loop goes on to the next input; it also
// guards the dereference of quick.
void expectSameVerdict(const Input &input, const Limits &set)
{
    SCOPED_TRACE(input.name + " with " + set.name + " limits");
    platform::RtfReadOptions options;
    options.limits = set.limits;
    // A reader that fails without setting its error leaves this marker, which then differs from
    // the other reader's message.
    QString fullError = QStringLiteral("unset"), quickError = QStringLiteral("unset");
    const std::optional<platform::RichTextDocument> full = platform::readRtf(input.data, options, &fullError);
    const std::optional<platform::DocumentAttributes> quick =
        platform::readRtfAttributes(input.data, set.limits, &quickError);
    ASSERT_EQ(full.has_value(), quick.has_value()) << fullError.toStdString() << " / " << quickError.toStdString();
    if (full) {
        EXPECT_TRUE(full->attributes == *quick);
        // Compared on its own so that a mismatch prints both strings.
        EXPECT_EQ(full->attributes.comment.value_or(QString()), quick->comment.value_or(QString()));
    } else {
        EXPECT_EQ(fullError, quickError);
    }
}

class RtfAttributesReaderTest : public ::testing::Test
{
protected:
    // Filter rules hold for the whole process, so TearDown has to clear them or later tests would
    // lose these warnings too.
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("skiffpane.platform.text.warning=false")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

TEST_F(RtfAttributesReaderTest, JudgesEveryInputAsTheFullRead)
{
    std::vector<Input> inputs = files(QStringLiteral(SKP_FIXTURES_DIR "/../fuzz/corpus/rtf"), {QStringLiteral("*")});
    // Without this check a misplaced corpus would go unnoticed, as the other inputs would still
    // pass.
    ASSERT_FALSE(inputs.empty());
    for (Input &fixture : files(QStringLiteral(SKP_FIXTURES_DIR), {QStringLiteral("*.rtf")}))
        inputs.push_back(std::move(fixture));
    for (Input &bad : planted())
        inputs.push_back(std::move(bad));
    for (const Limits &set : limitSets())
        for (const Input &input : inputs)
            expectSameVerdict(input, set);
}

// The file's own settings come back without its text being read.
TEST_F(RtfAttributesReaderTest, AnswersTheDocumentAttributes)
{
    // Bare braces would open and close groups, so the comment escapes them as \{ and \}; they come
    // back as plain braces.
    const QByteArray data = "{\\rtf1{\\info{\\doccomm \\{\"tab\":3\\}}{\\title T}}\\paperw12240\\viewkind1 body text}";
    QString error;
    const std::optional<platform::DocumentAttributes> attributes = platform::readRtfAttributes(data, {}, &error);
    ASSERT_TRUE(attributes) << error.toStdString();
    EXPECT_EQ(attributes->comment.value_or(QString()), QStringLiteral("{\"tab\":3}"));
    EXPECT_EQ(attributes->viewMode, 1);
    ASSERT_EQ(attributes->otherInfo.size(), 1);
    EXPECT_EQ(attributes->otherInfo.front().value, QStringLiteral("T"));
}

} // namespace
