// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/attributedstring.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

TextAttributes bold()
{
    TextAttributes a;
    Font f;
    f.bold = true;
    a.font = f;
    return a;
}

TextAttributes red()
{
    TextAttributes a;
    a.foregroundColor = Color::calibratedRGB(1, 0, 0);
    return a;
}

// The runs as "start+length:tag" with a tag naming which of bold/red a run has, so that a
// table can state the expected run structure in one line.
QString describe(const AttributedString &s)
{
    QStringList parts;
    for (const auto &r : s.runs()) {
        const TextAttributes &a = *r.attributes;
        QString tag;
        if (a.font && a.font->bold)
            tag += u'B';
        if (a.foregroundColor)
            tag += u'R';
        if (a.link)
            tag += u'L';
        parts << QStringLiteral("%1+%2:%3").arg(r.start).arg(r.length).arg(tag.isEmpty() ? QStringLiteral("-") : tag);
    }
    return parts.join(u' ');
}

} // namespace

TEST(AttributedString, RangeEditsSplitAndMergeRuns)
{
    struct Case {
        const char *name;
        std::function<void(AttributedString &)> edit;
        const char *runs;
    };
    const Case cases[] = {
        {"set in the middle splits into three", [](AttributedString &s) { s.setAttributes(bold(), {2, 3}); },
         "0+2:- 2+3:B 5+5:-"},
        {"setting the same set back merges", [](AttributedString &s) {
             s.setAttributes(bold(), {2, 3});
             s.setAttributes(TextAttributes{}, {2, 3});
         }, "0+10:-"},
        {"adjacent equal sets merge", [](AttributedString &s) {
             s.setAttributes(bold(), {0, 3});
             s.setAttributes(bold(), {3, 3});
         }, "0+6:B 6+4:-"},
        {"add keeps what each run had", [](AttributedString &s) {
             s.setAttributes(bold(), {0, 5});
             s.addAttributes(red(), {3, 4});
         }, "0+3:B 3+2:BR 5+2:R 7+3:-"},
        {"remove over several runs merges them", [](AttributedString &s) {
             s.setAttributes(bold(), {0, 5});
             s.addAttributes(red(), {3, 4});
             s.removeAttribute(AttributeKey::Font, {0, 10});
         }, "0+3:- 3+4:R 7+3:-"},
        {"ranges past the end are clipped", [](AttributedString &s) { s.setAttributes(bold(), {8, 100}); },
         "0+8:- 8+2:B"},
        {"negative and empty ranges change nothing", [](AttributedString &s) {
             s.setAttributes(bold(), {-5, 3});
             s.setAttributes(bold(), {4, 0});
         }, "0+10:-"},
        {"modify runs once per run", [](AttributedString &s) {
             s.setAttributes(bold(), {0, 5});
             s.modifyAttributes({0, 10}, [](TextAttributes &a) { a.link = QStringLiteral("x"); });
         }, "0+5:BL 5+5:L"},
    };
    for (const Case &c : cases) {
        AttributedString s(QStringLiteral("0123456789"));
        c.edit(s);
        EXPECT_EQ(describe(s), QString::fromLatin1(c.runs)) << c.name;
        EXPECT_EQ(s.length(), 10) << c.name;
    }
}

TEST(AttributedString, ReplacementTakesTheAttributesItReplacesOrFollows)
{
    struct Case {
        TextRange range;
        const char *text;
        const char *result;
        const char *runs;
    };
    // "aaBBBcc" with BBB bold.
    const Case cases[] = {
        {{2, 3}, "xy", "aaxycc", "0+2:- 2+2:B 4+2:-"},   // first replaced character
        {{5, 0}, "z", "aaBBBzcc", "0+2:- 2+4:B 6+2:-"},  // insertion: the character before
        {{0, 0}, "z", "zaaBBBcc", "0+3:- 3+3:B 6+2:-"},  // at the start: the one after
        {{2, 3}, "", "aacc", "0+4:-"},                   // deletion merges the neighbours
        {{0, 7}, "", "", ""},
    };
    for (const Case &c : cases) {
        AttributedString s(QStringLiteral("aaBBBcc"));
        s.setAttributes(bold(), {2, 3});
        s.replaceCharacters(c.range, QString::fromLatin1(c.text));
        EXPECT_EQ(s.string(), QString::fromLatin1(c.result)) << c.result;
        EXPECT_EQ(describe(s), QString::fromLatin1(c.runs)) << c.result;
    }
}

TEST(AttributedString, InsertedAttributedTextKeepsItsRunsAndShiftsTheRest)
{
    AttributedString s(QStringLiteral("hello world"));
    s.setAttributes(red(), {6, 5});
    AttributedString piece(QStringLiteral("big "), bold());
    s.insert(6, piece);
    EXPECT_EQ(s.string(), QStringLiteral("hello big world"));
    EXPECT_EQ(describe(s), QStringLiteral("0+6:- 6+4:B 10+5:R"));

    TextRange range;
    EXPECT_TRUE(s.attributesAt(12, &range).foregroundColor.has_value());
    EXPECT_EQ(range, (TextRange{10, 5}));
    EXPECT_TRUE(s.attributesAt(99, &range).isEmpty());

    const AttributedString sub = s.attributedSubstring({4, 8});
    EXPECT_EQ(sub.string(), QStringLiteral("o big wo"));
    EXPECT_EQ(describe(sub), QStringLiteral("0+2:- 2+4:B 6+2:R"));
}

TEST(AttributedString, CopiesAreIndependentValues)
{
    AttributedString a(QStringLiteral("shared text"));
    AttributedString b = a;
    b.setAttributes(bold(), {0, 6});
    b.replaceCharacters({0, 6}, QStringLiteral("own"));
    EXPECT_EQ(a.string(), QStringLiteral("shared text"));
    EXPECT_EQ(describe(a), QStringLiteral("0+11:-"));
    EXPECT_EQ(b.string(), QStringLiteral("own text"));
    EXPECT_FALSE(a == b);

    // Equal content compares equal however the runs were built.
    AttributedString c(QStringLiteral("ab"));
    c.setAttributes(bold(), {0, 1});
    c.setAttributes(bold(), {1, 1});
    EXPECT_TRUE(c == AttributedString(QStringLiteral("ab"), bold()));
}

TEST(AttributedString, AttachmentsAreFoundAndComparedByIdentity)
{
    AttributedString s(QStringLiteral("a\uFFFCb"));
    EXPECT_FALSE(s.containsAttachments());
    TextAttributes withAttachment;
    withAttachment.attachment = std::make_shared<TextAttachment>(FileWrapper::regularFile("png", QStringLiteral("p.png")));
    s.setAttributes(withAttachment, {1, 1});
    EXPECT_TRUE(s.containsAttachments());
    ASSERT_EQ(s.attachments().size(), 1);
    EXPECT_EQ(s.attachments().first().first, 1);

    TextAttributes other;
    other.attachment = std::make_shared<TextAttachment>(FileWrapper::regularFile("png", QStringLiteral("p.png")));
    EXPECT_FALSE(withAttachment == other);

    s.deleteCharacters({1, 1});
    EXPECT_FALSE(s.containsAttachments());
}

TEST(AttributedString, BuilderExtendsRunsWithEqualAttributes)
{
    AttributedString::Builder b;
    auto boldSet = std::make_shared<const TextAttributes>(bold());
    b.append(QLatin1StringView("ab"), boldSet);
    b.append(QStringView(u"cd"), std::make_shared<const TextAttributes>(bold()));
    b.append(QLatin1StringView("e"), nullptr);
    const AttributedString s = b.take();
    EXPECT_EQ(s.string(), QStringLiteral("abcde"));
    EXPECT_EQ(describe(s), QStringLiteral("0+4:B 4+1:-"));
}

// A reader that makes each format once lets runs be joined by pointer; a run whose set the
// builder itself remade (a paragraph style given late) must still join an equal set.
TEST(AttributedString, BuilderWithUniqueSetsKeepsRunsNormal)
{
    auto centred = std::make_shared<ParagraphStyle>();
    centred->alignment = TextAlignment::Center;
    TextAttributes boldCentred = bold();
    boldCentred.paragraphStyle = centred;
    const auto boldSet = std::make_shared<const TextAttributes>(bold());
    const auto boldCentredSet = std::make_shared<const TextAttributes>(boldCentred);
    const auto plainSet = std::make_shared<const TextAttributes>();

    AttributedString::Builder b;
    b.setAttributesUnique();
    b.append(QLatin1StringView("ab"), boldSet);
    b.append(QLatin1StringView("cd"), boldSet);
    b.setParagraphStyle(0, centred); // remakes the run's set: now equal to boldCentredSet
    b.append(QLatin1StringView("ef"), boldCentredSet);
    b.append(QLatin1StringView("g"), plainSet);
    b.append(QLatin1StringView("h"), boldCentredSet);
    const AttributedString s = b.take();
    ASSERT_EQ(s.string(), QStringLiteral("abcdefgh"));
    ASSERT_EQ(s.runs().size(), 3);
    EXPECT_EQ(s.runs()[0].range(), (TextRange{0, 6}));
    EXPECT_EQ(s.runs()[1].range(), (TextRange{6, 1}));
    EXPECT_EQ(s.runs()[2].range(), (TextRange{7, 1}));
    EXPECT_EQ(s.runs()[2].attributes, boldCentredSet);
}

// The builder copies pieces into room it keeps past its text: pieces of every width step, in
// both encodings, across growth from nothing and past a reserve, must read back in order, and a
// builder taken from starts again empty.
TEST(AttributedString, BuilderTextIsThePiecesInOrderAcrossGrowthAndReuse)
{
    const auto boldSet = std::make_shared<const TextAttributes>(bold());
    const auto redSet = std::make_shared<const TextAttributes>(red());
    QByteArray latin1;
    for (int i = 0; i < 5000; ++i)
        latin1 += char(0x20 + (i * 7) % 0xe0); // printable ASCII and Latin-1 above 0x7f
    const QString wide = QString::fromLatin1(latin1) + QStringLiteral("λ😀");
    AttributedString::Builder b;
    for (const qsizetype reserved : {qsizetype(-1), qsizetype(0), qsizetype(40), qsizetype(100000)}) {
        if (reserved >= 0)
            b.reserve(reserved);
        QString expected;
        qsizetype runs = 0;
        const TextAttributes *last = nullptr;
        int piece = 0;
        for (const qsizetype n : std::initializer_list<qsizetype>{1, 15, 16, 17, 0, 31, 64, 100, 4999, 3, wide.size()}) {
            const auto &set = piece++ % 2 ? redSet : boldSet;
            if (n == wide.size()) {
                b.append(QStringView(wide), set);
                expected += wide;
            } else if (piece % 3) {
                b.append(QLatin1StringView(latin1.constData() + 1, n), set);
                expected += QString::fromLatin1(latin1.constData() + 1, n);
            } else {
                const QString text = QString::fromLatin1(latin1.constData() + 2, n);
                b.append(QStringView(text), set);
                expected += text;
            }
            if (n > 0 && set.get() != last) {
                ++runs;
                last = set.get();
            }
            ASSERT_EQ(b.length(), expected.size()) << reserved << " " << n;
        }
        const AttributedString s = b.take();
        EXPECT_EQ(s.string(), expected) << reserved;
        EXPECT_EQ(s.string().size(), expected.size()) << reserved;
        EXPECT_EQ(s.runs().size(), runs) << reserved;
        EXPECT_EQ(b.length(), 0);
        EXPECT_EQ(b.runCount(), 0);
    }
}

// A paragraph style given at a paragraph's end covers the paragraph from where it starts, also
// when the last runs already carry it and earlier ones do not; runs before the paragraph keep
// their own.
TEST(AttributedString, BuilderParagraphStyleCoversTheParagraphWhateverItsRunsCarried)
{
    auto left = std::make_shared<ParagraphStyle>();
    auto centred = std::make_shared<ParagraphStyle>();
    centred->alignment = TextAlignment::Center;
    const auto withStyle = [](const std::shared_ptr<ParagraphStyle> &style, bool isBold) {
        TextAttributes a = isBold ? bold() : TextAttributes{};
        a.paragraphStyle = style;
        return std::make_shared<const TextAttributes>(a);
    };
    const struct {
        qsizetype from;           ///< where the paragraph starts
        const char *centredRuns;  ///< the runs, "start+length" of those that end up centred
        const char *otherRuns;
    } cases[] = {
        {0, "0+6", ""},          // the whole text: the left-aligned run is restyled
        {2, "2+4", "0+2"},       // exactly the centred runs: nothing changes
        {1, "1+5", "0+1"},       // part of the left-aligned run
        {4, "2+4", "0+2"},       // inside the centred runs
        {6, "2+4", "0+2"},       // at the end
    };
    for (const auto &c : cases) {
        AttributedString::Builder b;
        b.setAttributesUnique();
        b.append(QLatin1StringView("ab"), withStyle(left, false));
        b.append(QLatin1StringView("cd"), withStyle(centred, true));
        b.append(QLatin1StringView("ef"), withStyle(centred, false));
        b.setParagraphStyle(c.from, centred);
        const AttributedString s = b.take();
        QStringList centredRuns, otherRuns;
        qsizetype covered = 0;
        for (const auto &run : s.runs()) {
            EXPECT_EQ(run.start, covered) << c.from;
            covered += run.length;
            (run.attributes->paragraphStyle && *run.attributes->paragraphStyle == *centred ? centredRuns : otherRuns)
                << QStringLiteral("%1+%2").arg(run.start).arg(run.length);
        }
        EXPECT_EQ(covered, 6);
        // Neighbours of one style and weight are one run; the centred ones are told apart by weight.
        const auto spans = [](const QStringList &runs) {
            qsizetype start = -1, end = -1;
            for (const QString &r : runs) {
                const qsizetype s0 = r.section(u'+', 0, 0).toLongLong(), n = r.section(u'+', 1, 1).toLongLong();
                if (start < 0)
                    start = s0;
                end = s0 + n;
            }
            return start < 0 ? QString() : QStringLiteral("%1+%2").arg(start).arg(end - start);
        };
        EXPECT_EQ(spans(centredRuns), QLatin1StringView(c.centredRuns)) << c.from;
        EXPECT_EQ(spans(otherRuns), QLatin1StringView(c.otherRuns)) << c.from;
    }
}
