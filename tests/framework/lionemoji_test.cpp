// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/corvalocalizable.h"
#include "framework/lionemoji.h"

#include "platform/data/bundle.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Points the main bundle at a fixture folder holding a CorvaResources.bundle.
class CorvaResources : public testing::Test
{
protected:
    static void useMainBundle(const QString &fixture)
    {
        platform::Bundle::setMainBundlePath(skptest::fixturePath(QStringLiteral("framework/") + fixture));
    }
    void SetUp() override { useMainBundle(QStringLiteral("main")); }
    void TearDown() override { platform::Bundle::setMainBundlePath(QString()); }
};

TEST_F(CorvaResources, LookupFallsBackToTheKeyAndIsNullWithoutTheBundle)
{
    EXPECT_EQ(CorvaLocalizable("Next Page"), "Page suivante");
    EXPECT_EQ(CorvaLocalizable("Quoted \"key\""), "Line one\nline two");
    EXPECT_EQ(CorvaLocalizable("Not in the table"), "Not in the table");
    EXPECT_EQ(CorvaEmojiLocalizable("Emoji1-1"), "[sun]");

    useMainBundle(QStringLiteral("no-emoji-table"));
    EXPECT_EQ(CorvaEmojiLocalizable("Emoji1-1"), "Emoji1-1");

    // Located afresh on every call: a bundle that goes away answers null at once.
    useMainBundle(QStringLiteral("no-such-folder"));
    EXPECT_TRUE(CorvaLocalizable("Next Page").isNull());
    EXPECT_TRUE(CorvaEmojiLocalizable("Emoji1-1").isNull());
}

TEST_F(CorvaResources, ConvertsEachCollectionCharacterInPlace)
{
    // Replacements longer than the character do not shift the later ones; a character in two
    // collections takes the last one's key; a key missing from the table gives its own text.
    EXPECT_EQ(LionEmoji::convertedToLionEmoji(QStringLiteral("a☀b☁c😄d😃e★f☂g♥h")),
              QStringLiteral("a[sun]b[cloud]c🙂d[smiley]e⭐f☔gEmoji4-1h"));
    // Characters outside the collections, and a collection emoji inside a longer sequence, stay.
    EXPECT_EQ(LionEmoji::convertedToLionEmoji(QStringLiteral("plain ☀\uFE0F 🎉")), QStringLiteral("plain ☀\uFE0F 🎉"));
    EXPECT_EQ(LionEmoji::convertedToLionEmoji(QString()), QString());
}

TEST_F(CorvaResources, MissingCollectionsChangeNothing)
{
    // Without the table each collection lookup answers its own key; its letters must not be taken
    // for emoji.
    const QString text = QStringLiteral("EmojiCollection1 ☀ Clementine");
    useMainBundle(QStringLiteral("no-emoji-table"));
    EXPECT_EQ(LionEmoji::convertedToLionEmoji(text), text);
    useMainBundle(QStringLiteral("no-such-folder"));
    EXPECT_EQ(LionEmoji::convertedToLionEmoji(text), text);
}

TEST(LionEmoji, ComposedSequences)
{
    struct Case {
        QString text;
        qint64 length;
    };
    const Case lengths[] = {
        {"", 0},
        {"abc", 3},
        {QStringLiteral("e\u0301x"), 2},
        {QStringLiteral("😄a"), 2},
        {QStringLiteral("🇯🇵"), 1},
    };
    for (const Case &c : lengths)
        EXPECT_EQ(LionEmoji::kt_composedLength(c.text), c.length) << qPrintable(c.text);

    EXPECT_EQ(LionEmoji::kt_indexOfComposedStringAtIndex("", 0), 0);
    EXPECT_EQ(LionEmoji::kt_indexOfComposedStringAtIndex("", 1), LionEmoji::NotFound);
    EXPECT_EQ(LionEmoji::kt_indexOfComposedStringAtIndex(QStringLiteral("e\u0301x"), 1), 2);
    EXPECT_EQ(LionEmoji::kt_indexOfComposedStringAtIndex(QStringLiteral("e\u0301x"), 2), LionEmoji::NotFound);
    EXPECT_EQ(LionEmoji::kt_indexOfComposedStringAtIndex(QStringLiteral("😄a😃"), 2), 3);
}

} // namespace
