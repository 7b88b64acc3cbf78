// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/htmlstring.h"

#include <gtest/gtest.h>

namespace {

TEST(HTML, EscapesFiveCharactersOnce)
{
    EXPECT_EQ(HTML::htmlString("say \"hi\"\nit's"), "say &quot;hi&quot;<br/>it's");
    // An ampersand from the text is escaped; those that escapes produce are not revisited.
    EXPECT_EQ(HTML::htmlString("<b>&amp;"), "&lt;b&gt;&amp;amp;");
    EXPECT_EQ(HTML::htmlString("\r\t'"), "\r\t'");
}

TEST(HTML, StripsPairedFormattingTags)
{
    const std::pair<QString, QString> cases[] = {
        {"<B>word</b>", "word"},
        {"<b><b>x</b>", "<b>x"},
        {"<i>a</i> <u>b</u> <MARK>c</mark>", "a b c"},
        {"<b>1<i>2</i>3</b>", "123"},
        {"</b>x<b>", "</b>x<b>"},
        {"<b>open only", "<b>open only"},
        {"<b>a</b><b>b</b>", "ab"},
        {"<p>kept</p>", "<p>kept</p>"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(HTML::stripHTMLTags(in), out) << qPrintable(in);
    EXPECT_TRUE(HTML::stripHTMLTags(QString()).isNull());
    EXPECT_FALSE(HTML::stripHTMLTags(QStringLiteral("")).isNull());
}

TEST(HTML, RangesOfTagLeaveOutParametersAloneWhenNotFound)
{
    StringRange open{7, 7};
    StringRange close{9, 9};
    EXPECT_TRUE(HTML::rangesOfTag("<b>", "</b>", "x<B>yy</B>", &open, &close));
    EXPECT_EQ(open, (StringRange{1, 3}));
    EXPECT_EQ(close, (StringRange{6, 4}));

    open = {7, 7};
    close = {9, 9};
    // The close tag must come after the end of the first open tag.
    EXPECT_FALSE(HTML::rangesOfTag("<b>", "</b>", "</b><b>", &open, &close));
    EXPECT_EQ(open, (StringRange{7, 7}));
    EXPECT_EQ(close, (StringRange{9, 9}));
}

} // namespace
