// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/ktnotetextview.h"

#include "platform/data/userdefaults.h"
#include "tests/editor/editor_test_support.h"

#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// The constructor readies the view before the test body runs, so key events can be sent to the
// viewport at once. text() reads the live document, so character positions in it match the ranges
// the highlighter reports for a first block.
struct View {
    KTNoteTextView view;
    View() { editortest::showFocused(view); }
    QString text() const { return view.document()->toPlainText(); }
};

} // namespace

TEST(TextChecking, MisspelledWordsOfShownBlocksAreUnderlinedAndNotStored)
{
    // shared() gives null where no dictionary is found; the test then skips, since its outcome
    // would depend on the machine.
    if (!SpellChecker::shared())
        GTEST_SKIP() << "no spelling dictionary installed";
    View v;
    // "42abc" is there to show that a word with digits in it is not marked: the one range expected
    // below has to be "sentense".
    v.view.setNoteText(platform::AttributedString(QStringLiteral("This sentense is fine 42abc")));
    // The check is run directly, so the ranges read next do not depend on when the highlighter
    // would have run by itself.
    v.view.highlighter()->checkVisibleBlocks();
    const auto ranges = NoteTextHighlighter::misspelledRanges(v.view.document()->begin());
    // The size is asserted, not just expected, because ranges[0] is read on the next line. A range
    // is a start and a length: here 5 and 8.
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(v.text().mid(ranges[0].first, ranges[0].second), QStringLiteral("sentense"));
    // Position 6 lies within "sentense" (5 to 12). The mark belongs to the display; if it reached
    // the attributes, it would become part of the note's own formatting.
    EXPECT_FALSE(v.view.noteText().attributesAt(6).underlineStyle.has_value());

    // An edit checks its block again; switching spell checking off clears the marks.
    QTextCursor c(v.view.document());
    c.movePosition(QTextCursor::End);
    // The leading space keeps "wrongg" a word of its own. Without it the text would end in
    // "42abcwrongg", a word with digits, which is not marked.
    c.insertText(QStringLiteral(" wrongg"));
    v.view.highlighter()->checkVisibleBlocks();
    EXPECT_EQ(NoteTextHighlighter::misspelledRanges(v.view.document()->begin()).size(), 2);
    v.view.setContinuousSpellCheckingEnabled(false);
    v.view.highlighter()->checkVisibleBlocks();
    EXPECT_TRUE(NoteTextHighlighter::misspelledRanges(v.view.document()->begin()).isEmpty());
    // The switch reaches the shared user defaults as well as this view.
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey(QStringLiteral("isContinuousSpellChecking")));
}

TEST(TextChecking, QuotesDashesAndLinksFollowTheSettings)
{
    // One row turns on at most one setting, so a change in the text or a link can be traced to it.
    // An empty link means that none may be found.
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
        // The settings have to be in place before the first key, as the text is typed and not set
        // in one go.
        v.view.setTextChecking(s);
        QTest::keyClicks(v.view.viewport(), c.typed);
        EXPECT_EQ(v.text(), c.shown) << c.typed.toStdString();
        // Stays empty when no run has a link, which is what the rows without one expect.
        QString link;
        // Kept in a variable so that it outlives the loop over its runs and can be asked about its
        // last character afterwards.
        const platform::AttributedString stored = v.view.noteText();
        for (const auto &run : stored.runs())
            if (run.attributes->link)
                link = *run.attributes->link;
        EXPECT_EQ(link, c.link) << c.typed.toStdString();
        // What is typed after a link is not part of it.
        if (!c.link.isEmpty()) {
            // The last character is the "k" of "ok" in the www row and the closing space in the
            // mail row.
            EXPECT_FALSE(stored.attributesAt(stored.length() - 1).link.has_value());
        }
    }
}

namespace {

// Searches depth first in menu order and returns the first action whose text is exactly the title,
// or null. An action's own text is compared before its submenu is entered, so the title of a
// submenu finds the action that opens it.
QAction *actionTitled(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == title)
            return a;
        // A submenu without the title must not end the search, so its null result is dropped and
        // the loop goes on.
        if (a->menu())
            if (QAction *inner = actionTitled(a->menu(), title))
                return inner;
    }
    return nullptr;
}

} // namespace

// The menu over a misspelled word offers the dictionary's guesses first; one replaces the word as
// one undo step. Ignore and Learn take the mark away; a learnt word is in the personal list.
TEST(TextChecking, SuggestionsIgnoreAndLearnFromTheMenu)
{
    if (!SpellChecker::shared())
        GTEST_SKIP() << "no spelling dictionary installed";
    View v;
    // The doubtful words cover positions 2 to 9, 15 to 21 and 27 to 32; the indexes 4, 17 and 29
    // used below fall inside them, and 0 is the "A".
    v.view.setNoteText(platform::AttributedString(QStringLiteral("A sentense and zqxjkvw and flurbo")));
    v.view.highlighter()->checkVisibleBlocks();
    // Turns a character index into the middle of that character in viewport coordinates, where
    // menuForEvent expects its point. The middle avoids landing on the border between two
    // characters.
    const auto pointAt = [&](int index) {
        return v.view.viewportRectForDocumentRect(v.view.rectForCharRange(index)).center();
    };
    std::unique_ptr<QMenu> menu(v.view.menuForEvent(pointAt(4)));
    // Asserted because first() on an empty list is undefined.
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("sentence")) << "the first guess tops the menu";
    ASSERT_TRUE(actionTitled(menu.get(), QStringLiteral("Ignore Spelling")));
    menu->actions().first()->trigger();
    EXPECT_EQ(v.text(), QStringLiteral("A sentence and zqxjkvw and flurbo"));
    // This also restores "sentense" for the end of the test, where it has to be the one word still
    // marked.
    v.view.undo();
    EXPECT_EQ(v.text(), QStringLiteral("A sentense and zqxjkvw and flurbo"));

    // A menu is built for one point, so another word needs a new one; reset() deletes the old menu
    // after the new one is made.
    menu.reset(v.view.menuForEvent(pointAt(17)));
    actionTitled(menu.get(), QStringLiteral("Ignore Spelling"))->trigger();
    menu.reset(v.view.menuForEvent(pointAt(29)));
    actionTitled(menu.get(), QStringLiteral("Learn Spelling"))->trigger();
    v.view.highlighter()->checkVisibleBlocks();
    const auto ranges = NoteTextHighlighter::misspelledRanges(v.view.document()->begin());
    ASSERT_EQ(ranges.size(), 1);
    EXPECT_EQ(v.text().mid(ranges[0].first, ranges[0].second), QStringLiteral("sentense"));
    // The whole file is compared, so the personal list must be without other words when the test
    // starts. The ignored "zqxjkvw" must not turn up in it.
    QFile list(SpellChecker::personalWordListPath());
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    EXPECT_EQ(list.readAll(), QByteArray("flurbo\n"));
    // Nothing is offered over a word spelled right.
    menu.reset(v.view.menuForEvent(pointAt(0)));
    EXPECT_FALSE(actionTitled(menu.get(), QStringLiteral("Ignore Spelling")));
}

namespace {

// Opens a checker of its own, apart from shared(), so guesses worked out elsewhere do not count
// here. The fixed en_US files keep the expected words independent of the locale. Callers take null
// to mean that there is no dictionary.
std::unique_ptr<SpellChecker> englishChecker()
{
    return SpellChecker::open(QStringLiteral("/usr/share/hunspell/en_US.aff"), QStringLiteral("/usr/share/hunspell/en_US.dic"));
}

} // namespace

// Guesses worked out ahead on the worker are the dictionary's own, also for a word asked for while
// the worker is busy; the words of one call go in order and a long backlog is cut to the newest.
TEST(TextChecking, GuessesWorkedOutAheadAreTheDictionarysOwn)
{
    // One checker uses the worker; the other is never given words ahead, so its answers serve as
    // the reference.
    auto ahead = englishChecker();
    auto direct = englishChecker();
    if (!ahead || !direct)
        GTEST_SKIP() << "no English dictionary installed";
    QStringList words{QStringLiteral("sentense"), QStringLiteral("recieve"), QStringLiteral("naïveté"),
                      QStringLiteral("zqxjkvw"), QStringLiteral("teh"), QStringLiteral("dont’")};
    // Fills the list up to 40 with distinct nonsense: i = 0 gives "bqaart", i = 1 "bqbart" and i =
    // 26 "bqabrt". That is eight more than the 32 words the backlog keeps, so the words at 32 to
    // 39 are dropped.
    for (int i = 0; words.size() < 40; ++i)
        words << QStringLiteral("bq") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26) + QStringLiteral("rt");
    ahead->prefetchSuggestions(words);
    EXPECT_EQ(ahead->suggestions(words.at(3)), direct->suggestions(words.at(3))) << "asked for while the worker works";
    ASSERT_TRUE(ahead->waitForPrefetch(60000));
    // hasSuggestions() is asked before suggestions(), so that the direct question cannot be what
    // made the answer ready.
    for (int i = 0; i < 32; ++i) {
        EXPECT_TRUE(ahead->hasSuggestions(words.at(i))) << words.at(i).toStdString();
        EXPECT_EQ(ahead->suggestions(words.at(i)), direct->suggestions(words.at(i))) << words.at(i).toStdString();
    }
    // Equal lists could both be empty; this shows that real guesses came back.
    EXPECT_TRUE(ahead->suggestions(QStringLiteral("sentense")).contains(QStringLiteral("sentence")));
    // Smart quotes type typographic apostrophes: such a word is guessed as the check reads it, and the
    // guesses keep the apostrophe the word was typed with.
    EXPECT_FALSE(direct->isCorrect(QStringLiteral("dosn’t")));
    EXPECT_TRUE(direct->suggestions(QStringLiteral("dosn’t")).contains(QStringLiteral("doesn’t")))
        << direct->suggestions(QStringLiteral("dosn’t")).join(u' ').toStdString();
    // A plain apostrophe has to stay plain, so the guesses cannot simply be turned into the
    // typographic form.
    EXPECT_TRUE(direct->suggestions(QStringLiteral("dosn't")).contains(QStringLiteral("doesn't")));
    for (int i = 32; i < words.size(); ++i)
        EXPECT_FALSE(ahead->hasSuggestions(words.at(i))) << "the backlog keeps the first words of the latest call";
    // A checker that goes while its worker still has words waits for no more than the one at hand.
    ahead->prefetchSuggestions(words.mid(32));
}

// Marking what shows hands its misspelled words to the worker, and only those.
TEST(TextChecking, MisspelledWordsThatShowAreWorkedOutAhead)
{
    auto checker = englishChecker();
    if (!checker)
        GTEST_SKIP() << "no English dictionary installed";
    ZoomTextView view;
    // The small window leaves the last line, after 300 correct ones, far below what shows.
    editortest::showFocused(view, {300, 200});
    QString text = QStringLiteral("A sentense here\n");
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("words spelled right\n");
    view.document()->setPlainText(text + QStringLiteral("recieve"));
    // Declared after the checker and the view it points to, so it is destroyed before them.
    NoteTextHighlighter highlighter(&view, checker.get());
    highlighter.checkVisibleBlocks();
    // The worker has to be done before the checks below; otherwise "recieve" might be missing
    // merely because its turn had not come.
    ASSERT_TRUE(checker->waitForPrefetch(30000));
    EXPECT_TRUE(checker->hasSuggestions(QStringLiteral("sentense")));
    EXPECT_FALSE(checker->hasSuggestions(QStringLiteral("recieve"))) << "a word out of view waits";
}

// The word the pointer rests on goes before a full backlog, which would otherwise drop it.
TEST(TextChecking, TheWordUnderThePointerIsWorkedOutFirst)
{
    SpellChecker *checker = SpellChecker::shared();
    if (!checker)
        GTEST_SKIP() << "no spelling dictionary installed";
    View v;
    v.view.setNoteText(platform::AttributedString(QStringLiteral("A hoverred word")));
    v.view.highlighter()->checkVisibleBlocks();
    QStringList backlog;
    // 32 words fill the backlog completely. Sent after the check of the view, they can push out
    // "hoverred" unless the worker has already reached it.
    for (int i = 0; i < 32; ++i)
        backlog << QStringLiteral("qhv") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26) + QStringLiteral("zk");
    checker->prefetchSuggestions(backlog);
    const QPoint over = v.view.viewportRectForDocumentRect(v.view.rectForCharRange(4)).center();
    // Index 4 is the "v" of "hoverred". No button is held, so this is a hover and not a drag.
    QMouseEvent move(QEvent::MouseMove, over, v.view.viewport()->mapToGlobal(over), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(v.view.viewport(), &move);
    // qWaitFor keeps the event loop running, so work the view puts off after the mouse move can
    // still happen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return checker->hasSuggestions(QStringLiteral("hoverred")); }, 30000));
    // A few backlog words may have been finished before the pointer arrived, hence up to 4 of 32
    // are allowed.
    const auto done = std::count_if(backlog.begin(), backlog.end(), [&](const QString &w) { return checker->hasSuggestions(w); });
    EXPECT_LE(done, 4) << "the word under the pointer waited for the backlog";
    // The shared checker outlives this test, so its worker is left with nothing to do for the
    // tests that follow.
    EXPECT_TRUE(checker->waitForPrefetch(60000));
}

// The Font submenu and its keys act on the selection as undoable steps; Bigger and Smaller step each
// run by one point and stop at 60 and 6.
TEST(TextChecking, FontItemsAndKeysFormatTheSelectionUndoably)
{
    View v;
    // "small " gets 6 points and "big", at 6 to 8, gets 59, so one selection holds a run at the
    // lower limit and one just below the upper.
    platform::AttributedString text(QStringLiteral("small big"),
                                    platform::TextAttributes{.font = platform::Font{.name = "Helvetica", .pointSize = 6}});
    text.setAttributes(platform::TextAttributes{.font = platform::Font{.name = "Helvetica", .pointSize = 59}},
                       platform::TextRange{6, 3});
    v.view.setNoteText(text);
    QTextCursor all(v.view.document());
    all.select(QTextCursor::Document);
    v.view.setTextCursor(all);
    // Both Ctrl+= and Ctrl++ mean Bigger. The runs go 6, 7, 8 and 59, 60, 60.
    QTest::keyClick(v.view.viewport(), Qt::Key_Equal, Qt::ControlModifier);
    QTest::keyClick(v.view.viewport(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(v.view.noteText().attributesAt(0).font->pointSize, 8);
    EXPECT_EQ(v.view.noteText().attributesAt(6).font->pointSize, 60) << "Bigger stops at 60";
    v.view.undo();
    EXPECT_EQ(v.view.noteText().attributesAt(0).font->pointSize, 7) << "each step is one undo";
    // Undo can move the cursor, so the whole text is selected again before the next keys.
    v.view.setTextCursor(all);
    // From 7 the three steps give 6, 6 and 6.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(v.view.viewport(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(v.view.noteText().attributesAt(0).font->pointSize, 6) << "Smaller stops at 6";

    v.view.setTextCursor(all);
    v.view.applyTextColor(QColor(200, 0, 0));
    v.view.applyFont(QFont(QStringLiteral("DejaVu Serif"), 20), QFont());
    // A copy, because remove() below changes the font name in place.
    platform::TextAttributes styled = v.view.noteText().attributesAt(2);
    EXPECT_EQ(styled.font->pointSize, 20);
    // Spaces are dropped and just the beginning is compared, so "DejaVu Serif" and "DejaVuSerif"
    // both pass, with or without a style after them.
    EXPECT_TRUE(styled.font->name.remove(u' ').startsWith(QStringLiteral("DejaVuSerif"))) << styled.font->name.toStdString();
    ASSERT_TRUE(styled.foregroundColor);
    EXPECT_NEAR(styled.foregroundColor->toQColor().redF(), 200 / 255.0, 0.01);
    // Two undos, one for the font and one for the colour.
    v.view.undo();
    v.view.undo();
    // The text may have no colour or a dark one again. The applied red is 200 / 255, about 0.78,
    // so a value above 0.5 would mean that it is still there.
    EXPECT_FALSE(v.view.noteText().attributesAt(2).foregroundColor.has_value() &&
                 v.view.noteText().attributesAt(2).foregroundColor->toQColor().redF() > 0.5);

    std::unique_ptr<QMenu> menu(v.view.menuForEvent(QPoint(1, 1)));
    for (const char *title : {"Show Fonts", "Bold", "Italic", "Underline", "Bigger", "Smaller", "Show Colors",
                              "Check Spelling While Typing", "Smart Quotes", "Smart Dashes", "Smart Links",
                              "Correct Spelling Automatically"})
        EXPECT_TRUE(actionTitled(menu.get(), QString::fromLatin1(title))) << title;
    // The grammar item is in the menu but cannot be chosen.
    EXPECT_FALSE(actionTitled(menu.get(), QStringLiteral("Check Grammar With Spelling"))->isEnabled());
    // A switch changes what the editor does.
    actionTitled(menu.get(), QStringLiteral("Smart Quotes"))->trigger();
    // The item toggles, so this also relies on smart quotes being off when the view was made.
    EXPECT_TRUE(v.view.textChecking().automaticQuoteSubstitution);
}
