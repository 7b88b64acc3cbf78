// SPDX-License-Identifier: GPL-3.0-or-later
// The reader lexes a control word in one step where the file has room after it and byte by byte
// near its end. Documents short enough that every word lies near the end must read the same as
// the same documents with bytes after their closing brace (never part of the document), where
// every word has room.
#include "tests/platform/text/rtf_testutil.h"

TEST(RtfWordPaths, WordsReadTheSameNearTheEndOfTheFileAndFarFromIt)
{
    const char *const cases[] = {
        "{\\rtf1\\b bold\\b0  x\\par y}",
        "{\\rtf1\\uc0\\u955\\u-4064 z}",
        "{\\rtf1\\uc1\\u955?\\'e9x}",
        "{\\rtf1\\uc2\\u955\\'a1\\'a2x}",
        "{\\rtf1\\fs48\\i big\\i0\\ul u}",
        "{\\rtf1{\\*\\unknown x}\\qc c\\par}",
        "{\\rtf1\\abcdefghijklmnopq y}",
        "{\\rtf1\\abcdefghijklmno y}",
        "{\\rtf1\\pard\\li720\\fi-360 t}",
        "{\\rtf1\\cf1\\strike s\\strike0}",
        "{\\rtf1 a\\tab b\\line c\\~d}",
        "{\\rtf1{\\info{\\creatim\\yr24}}x}",
        "{\\rtf1\\ansi\\ansicpg1251\\'e9}",
        "{\\rtf1\\ansicpg932\\'82\\b\\'a0}",
        "{\\rtf1\\mac\\'8e\\par}",
        "{\\rtf1\\fs2147483648 x}",
        "{\\rtf1\\expndtw-20 e\\up3 u}",
        "{\\rtf1\\b-",
        "{\\rtf1\\fs24",
    };
    for (const char *c : cases) {
        const QByteArray nearEnd(c);
        ASSERT_LT(nearEnd.size(), 32) << c; // longer, some words would take the other path
        const QByteArray farFromIt = nearEnd + QByteArray(40, ' ');
        QString nearError, farError;
        const auto near = platform::readRtf(nearEnd, {}, &nearError);
        const auto far = platform::readRtf(farFromIt, {}, &farError);
        ASSERT_EQ(near.has_value(), far.has_value()) << c;
        if (!near)
            continue;
        EXPECT_EQ(near->text.string(), far->text.string()) << c;
        EXPECT_TRUE(near->text == far->text) << c;
        EXPECT_TRUE(near->attributes == far->attributes) << c;
    }
}
