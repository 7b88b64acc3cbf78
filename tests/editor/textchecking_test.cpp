// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktnotetextview.h"

#include "platform/data/userdefaults.h"
#include "tests/editor/editor_test_support.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

struct View {
    KTNoteTextView view;
    View() { editortest::showFocused(view); }
    QString text() const { return view.document()->toPlainText(); }
};

} // namespace

TEST(TextChecking, MisspelledWordsOfShownBlocksAreUnderlinedAndNotStored)
{
    if (!SpellChecker::shared())
        GTEST_SKIP() << "no spelling dictionary installed";
    View v;
    v.view.setNoteText(platform::AttributedString(QStringLiteral("This sentense is fine 42abc")));
    v.view.highlighter()->checkVisibleBlocks();
    const auto ranges = NoteTextHighlighter::misspelledRanges(v.view.document()->begin());
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(v.text().mid(ranges[0].first, ranges[0].second), QStringLiteral("sentense"));
    EXPECT_FALSE(v.view.noteText().attributesAt(6).underlineStyle.has_value());

    // An edit checks its block again; switching spell checking off clears the marks.
    QTextCursor c(v.view.document());
    c.movePosition(QTextCursor::End);
    c.insertText(QStringLiteral(" wrongg"));
    v.view.highlighter()->checkVisibleBlocks();
    EXPECT_EQ(NoteTextHighlighter::misspelledRanges(v.view.document()->begin()).size(), 2);
    v.view.setContinuousSpellCheckingEnabled(false);
    v.view.highlighter()->checkVisibleBlocks();
    EXPECT_TRUE(NoteTextHighlighter::misspelledRanges(v.view.document()->begin()).isEmpty());
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(KTNoteTextView::SpellCheckingKey));
}

TEST(TextChecking, QuotesDashesAndLinksFollowTheSettings)
{
    struct Case {
        bool quotes, dashes, links;
        QString typed, shown;
        QString link;
    };
    const Case cases[] = {
        {true, false, false, QStringLiteral("\"hi\" it's"), QStringLiteral("\u201Chi\u201D it\u2019s"), {}},
        {false, false, false, QStringLiteral("\"hi\""), QStringLiteral("\"hi\""), {}},
        {false, true, false, QStringLiteral("a--b"), QStringLiteral("a\u2014b"), {}},
        {false, false, true, QStringLiteral("see www.example.org, ok"), QStringLiteral("see www.example.org, ok"),
         QStringLiteral("http://www.example.org")},
        {false, false, true, QStringLiteral("mail a@b.io "), QStringLiteral("mail a@b.io "), QStringLiteral("mailto:a@b.io")},
        {false, false, false, QStringLiteral("https://x.org "), QStringLiteral("https://x.org "), {}},
    };
    for (const Case &c : cases) {
        View v;
        TextCheckingSettings s;
        s.automaticQuoteSubstitution = c.quotes;
        s.automaticDashSubstitution = c.dashes;
        s.automaticLinkDetection = c.links;
        v.view.setTextChecking(s);
        QTest::keyClicks(v.view.viewport(), c.typed);
        EXPECT_EQ(v.text(), c.shown) << c.typed.toStdString();
        QString link;
        const platform::AttributedString stored = v.view.noteText();
        for (const auto &run : stored.runs())
            if (run.attributes->link)
                link = *run.attributes->link;
        EXPECT_EQ(link, c.link) << c.typed.toStdString();
        // What is typed after a link is not part of it.
        if (!c.link.isEmpty())
            EXPECT_FALSE(stored.attributesAt(stored.length() - 1).link.has_value());
    }
}
