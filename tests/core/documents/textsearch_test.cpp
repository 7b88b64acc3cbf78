// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/documents/textsearch.h"

#include <gtest/gtest.h>

namespace {

// A range is a start and a length in UTF-16 units of the searched text, not of the needle. The
// emoji takes two units, so "😀 y" is 4 long; the ligature is one unit that matches two letters, so
// "fine" is found with length 3.
TEST(TextSearch, IgnoresCaseAccentsAndWidth)
{
    // A needle that is empty, or only a combining accent, leaves nothing to compare and finds
    // nothing, rather than matching at the start.
    const struct {
        QString text;
        QString needle;
        std::optional<platform::TextRange> range;
    } cases[] = {
        {QStringLiteral("café"), QStringLiteral("CAFÉ"), platform::TextRange{0, 4}},
        {QStringLiteral("café"), QStringLiteral("cafe"), platform::TextRange{0, 4}},
        {QStringLiteral("the cafe"), QStringLiteral("ｃａｆｅ"), platform::TextRange{4, 4}},
        // A decomposed é (e and a combining accent) against the precomposed one; the range keeps the accent.
        {QStringLiteral("a cafe\u0301!"), QStringLiteral("café"), platform::TextRange{2, 5}},
        {QStringLiteral("x 😀 y"), QStringLiteral("😀 Y"), platform::TextRange{2, 4}},
        {QStringLiteral("ﬁne"), QStringLiteral("fine"), platform::TextRange{0, 3}},
        {QStringLiteral("anything"), QString(), std::nullopt},
        {QStringLiteral("anything"), QStringLiteral("\u0301"), std::nullopt},
        {QStringLiteral("abc"), QStringLiteral("abd"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(KTTextSearch::rangeOfString(c.text, c.needle), c.range)
            << c.text.toStdString() << " / " << c.needle.toStdString();
}

} // namespace
