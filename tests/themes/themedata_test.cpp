// SPDX-License-Identifier: GPL-3.0-or-later
// Capped reads of bundle files: whole files up to the cap, nothing past it, and no buffer of the
// cap's size for a small file.
#include "tests/support/test_env.h"
#include "themes/themedata.h"

#include <gtest/gtest.h>

TEST(ThemeDataRead, WholeFilesUpToTheCapAndNothingPastIt)
{
    const struct {
        const char *what;
        qsizetype size;
        qsizetype cap;
        bool read;
    } cases[] = {
        {"empty", 0, 10, true},         {"below the cap", 9, 10, true},   {"at the cap", 10, 10, true},
        {"one past the cap", 11, 10, false}, {"large, under a large cap", 300000, ThemeData::kMaxPictureFileBytes, true},
    };
    for (const auto &c : cases) {
        const QString path = skptest::homePath() + QStringLiteral("/capped-") + QString::fromLatin1(c.what);
        QByteArray contents(c.size, '\0');
        for (qsizetype i = 0; i < c.size; ++i)
            contents[i] = char('a' + i % 26);
        skptest::writeFile(path, contents);
        const std::optional<QByteArray> data = ThemeData::readFileCapped(path, c.cap);
        ASSERT_EQ(data.has_value(), c.read) << c.what;
        if (!data)
            continue;
        EXPECT_EQ(*data, contents) << c.what;
        if (c.cap > 1 << 20) {
            EXPECT_LT(data->capacity(), c.cap / 8) << c.what << ": the buffer is sized by the cap";
        }
    }
    EXPECT_FALSE(ThemeData::readFileCapped(skptest::homePath() + QStringLiteral("/missing"), 10));
}
