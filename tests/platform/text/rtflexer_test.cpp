// SPDX-License-Identifier: GPL-3.0-or-later
// The reader's word-at-a-time scanners against the plain byte-by-byte definitions, at every
// position of every case, so that each boundary falls at each offset of a word and near the end.

#include "platform/text/rtflexer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>

using namespace platform::rtf;

namespace {

const char *slowLetters(const char *p, const char *end)
{
    while (p < end && isLetter(*p))
        ++p;
    return p;
}

const char *slowPlain(const char *p, const char *end)
{
    while (p < end && plainTable[uchar(*p)])
        ++p;
    return p;
}

const char *slowStructure(const char *p, const char *end)
{
    while (p < end && *p != '\\' && *p != '{' && *p != '}')
        ++p;
    return p;
}

// Every byte once, then the bytes next to the letter, digit and special ranges in a row.
std::string allBytes()
{
    std::string s;
    for (int c = 0; c < 256; ++c)
        s += char(c);
    return s + "@AZ[`az{\x7f\x80\xc1\xfa/09:-\t\n\r \\}";
}

} // namespace

TEST(RtfLexer, SpansEndWhereByteByByteScansEnd)
{
    const std::string cases[] = {
        allBytes(),
        "fonttbl\\f0\\fswiss Helvetica;}",
        "expandedcolortblx" + std::string(40, 'q') + "1",
        std::string(70, 'a') + "\xe9" + std::string(30, 'Z'),
        "plain text, with tabs\tand 0x7f\x7f then more text that runs past sixteen bytes{",
        "caf\xc3\xa9 na\xc3\xafve \\'e9 {braces}",
        "0123456789abcdef0123456789abcdef0123456789abcdef}{\\pict 89abcdef0123456789abcdef01234567\\",
    };
    for (const std::string &text : cases) {
        const char *begin = text.data();
        const char *end = begin + text.size();
        for (const char *p = begin; p <= end; ++p) {
            // Ends short of the text too, so that a scan must stop at the end and not past it.
            for (const char *stop : {end, p + std::min<ptrdiff_t>(end - p, 9), p + std::min<ptrdiff_t>(end - p, 17)}) {
                ASSERT_EQ(scanLetters(p, stop) - begin, slowLetters(p, stop) - begin) << "at " << p - begin;
                ASSERT_EQ(scanPlain(p, stop) - begin, slowPlain(p, stop) - begin) << "at " << p - begin;
                ASSERT_EQ(scanToStructure(p, stop) - begin, slowStructure(p, stop) - begin) << "at " << p - begin;
            }
        }
    }
}

TEST(RtfLexer, NumbersReadAsWrittenAndCapAtIntMax)
{
    const struct {
        std::string text;
        int64_t value;
        size_t length;
    } cases[] = {
        {"0 ", 0, 1},
        {"7\\b", 7, 1},
        {"12345678x", 12345678, 8},
        {"1234567 and more", 1234567, 7},
        {"00042;", 42, 5},
        {"99999999999999999999 ", INT_MAX, 20},
        {"2147483647 ", INT_MAX, 10},
        {"2147483646 ", 2147483646, 10},
        {"123456789", 123456789, 9},
        {"x", 0, 0},
        {"5", 5, 1},
        {"", 0, 0},
    };
    for (const auto &c : cases) {
        // Once with the text alone, once with room after it for a word-sized read.
        for (const std::string &text : {c.text, c.text + std::string(16, ' ')}) {
            int64_t value = -1;
            const char *end = scanNumber(text.data(), text.data() + text.size(), value);
            EXPECT_EQ(value, c.value) << c.text;
            EXPECT_EQ(size_t(end - text.data()), c.length) << c.text;
        }
    }
}

TEST(RtfLexer, PackedNamesAreTheSameWhereverTheWordLies)
{
    const std::string words[] = {"b", "par", "fonttbl", "cocoartf", "expandedcolortbl", "listoverridetable",
                                 "abcdefghijklmnopqrstuvwx"};
    for (const std::string &w : words) {
        const PackedName reference = PackedName::of(w);
        const std::string roomy = w + "0 more bytes after the word to read";
        EXPECT_EQ(PackedName::at(roomy.data(), w.size(), roomy.data() + roomy.size()), reference) << w;
        EXPECT_EQ(PackedName::at(w.data(), w.size(), w.data() + w.size()), reference) << w;
        // Longer words are told apart by their length (the reader knows none past MaxLength).
        if (w.size() < PackedName::MaxLength) {
            EXPECT_NE(PackedName::of(w + "x"), reference) << w;
        }
    }
}

TEST(RtfLexer, GatheredLatin1WidensEveryByteAndKeepsWhatCameBefore)
{
    const std::string bytes = allBytes();
    CharBuffer buffer;
    std::u16string expected;
    // Lengths on both sides of the sixteen-byte step, and growth past the first allocation.
    for (size_t length : {size_t(0), size_t(1), size_t(15), size_t(16), size_t(17), size_t(40), bytes.size()}) {
        const char *from = bytes.data() + (bytes.size() - length);
        buffer.appendLatin1(from, from + length);
        for (size_t i = 0; i < length; ++i)
            expected += char16_t(uchar(from[i]));
        const char16_t u = u'\u20ac';
        buffer.append(&u, 1);
        expected += u;
    }
    ASSERT_EQ(buffer.size(), expected.size());
    EXPECT_EQ(std::u16string(buffer.data(), buffer.size()), expected);

    // Short spans with bytes after them to read: what the wide step writes past the span must
    // not show, and the next span must land right after it.
    CharBuffer roomy;
    std::u16string wanted;
    for (size_t length : {size_t(1), size_t(7), size_t(15), size_t(16), size_t(17), size_t(31), size_t(0), size_t(3)}) {
        const char *from = bytes.data() + length;
        roomy.appendLatin1(from, from + length, bytes.data() + bytes.size());
        for (size_t i = 0; i < length; ++i)
            wanted += char16_t(uchar(from[i]));
        ASSERT_EQ(std::u16string(roomy.data(), roomy.size()), wanted) << length;
    }
}

TEST(RtfLexer, ShortWordsLexAsTheGeneralPathDoes)
{
    // Letters up to and past fifteen, parameters of every shape, and each kind of delimiter.
    const std::string cases[] = {
        "b ", "b0", "i-", "par\n", "pard\\plain", "fs24 x", "cf-3 ", "u8226?", "uc0\\u955 ", "f0\xe9",
        "li-720 ", "sl-", "ansicpg1252\n", "fonttbl{", "cocoartf2822 ", "abcdefgh", "abcdefghi12",
        "abcdefghijklmno ", "abcdefghijklmnop", "expandedcolortbl;", "cf12345678901234567890 ",
        "fs2147483647 ", "fs99999999999 ", "z}", "Zz9", "u-4064 ", "fs1234567 ", "fs12345678 ", "u-1234567\\",
        "li-12345678 ", "b-\\i", "ul- x", "abcdefg99 ", "abcdefg-", "q\xe9", "f\n",
    };
    for (const std::string &c : cases) {
        const std::string text = c + std::string(ShortWordRoom, '\0');
        const char *end = text.data() + text.size();
        const char *letters = scanLetters(text.data(), end);
        const size_t length = size_t(letters - text.data());
        ShortWord w;
        const bool lexed = lexShortWord(text.data(), end, w);
        ASSERT_EQ(lexed, length < 16) << c;
        if (!lexed)
            continue;
        EXPECT_EQ(w.length, length) << c;
        EXPECT_EQ(w.name, PackedName::of(std::string_view(text.data(), length))) << c;
        const char *p = letters;
        const bool hasParam = *p == '-' || isDigit(*p);
        int64_t value = 0;
        if (hasParam)
            p = scanNumber(p + (*p == '-'), end, value);
        EXPECT_EQ(w.hasParam, hasParam) << c;
        EXPECT_EQ(w.param, int(*letters == '-' ? -value : value)) << c;
        EXPECT_EQ(w.next - text.data(), p + (*p == ' ') - text.data()) << c;

        // The one-step lexer of the shortest words agrees wherever it answers, and answers for
        // every word of one to seven letters with a parameter of at most seven digits.
        TinyWord t;
        const bool tiny = lexTinyWord(text.data(), t);
        const size_t digits = size_t(std::find_if_not(letters + (*letters == '-'), end, isDigit) - letters
                                     - (*letters == '-'));
        ASSERT_EQ(tiny, length >= 1 && length <= 7 && digits <= 7) << c;
        if (!tiny)
            continue;
        EXPECT_EQ(t.length, length) << c;
        EXPECT_EQ(t.key, w.name.part[0]) << c;
        EXPECT_EQ(t.hasParam(), w.hasParam) << c;
        EXPECT_EQ(t.param(), w.param) << c;
        EXPECT_EQ(t.next, w.next) << c;
    }
}
