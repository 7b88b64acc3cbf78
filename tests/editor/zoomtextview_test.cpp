// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/zoomtextview.h"

#include "platform/base/clock.h"
#include "platform/data/userdefaults.h"
#include "tests/editor/editor_test_support.h"

#include <QAbstractTextDocumentLayout>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Timers of the views made meanwhile run on a virtual clock, which the test steps.
struct OnVirtualClock {
    platform::VirtualClock clock;
    // A test declares this before its view, so that the view's timers are made on the virtual
    // clock and the view is gone before the clock is.
    OnVirtualClock() { platform::Clock::setCurrent(&clock); }
    // The body of the destructor runs before the member is destroyed, so the current clock never
    // points at a dead one.
    ~OnVirtualClock() { platform::Clock::setCurrent(nullptr); }
    // A copy would reset the current clock when it went, while the first object was still in use.
    OnVirtualClock(const OnVirtualClock &) = delete;
    OnVirtualClock &operator=(const OnVirtualClock &) = delete;
};

struct ShownView {
    ZoomTextView view;
    ShownView() { editortest::showFocused(view); }
};

// Adds up the lines the layout has made so far. A block not yet laid out counts as 0, so the
// result stands for the whole text only once the layout is complete.
int lineCount(QTextDocument *document)
{
    int lines = 0;
    for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
        lines += b.layout()->lineCount();
    return lines;
}

} // namespace

TEST(ZoomTextView, TypingGoesIntoTheDocumentAndUndoesInOneStep)
{
    ShownView s;
    QTest::keyClicks(s.view.viewport(), QStringLiteral("hello"));
    EXPECT_EQ(s.view.document()->toPlainText(), QStringLiteral("hello"));
    // One undo takes back five key presses, so typing in a row has to be merged into a single
    // step.
    s.view.undo();
    EXPECT_EQ(s.view.document()->toPlainText(), QString());
}

// Ctrl+B, Ctrl+I and Ctrl+U toggle their style on the selection, and with none on what is typed next.
TEST(ZoomTextView, StyleShortcutsToggleTheSelectionAndTheTypingFormat)
{
    ShownView s;
    QTest::keyClicks(s.view.viewport(), QStringLiteral("one two"));
    // Selects the word to the left of the cursor, "two", at positions 4 to 6.
    QTest::keyClick(s.view.viewport(), Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    // charFormat() describes the character before the cursor, so the cursor is put one further:
    // formatAt(4) sets it to 5 and reads the "t" of "two".
    const auto formatAt = [&](int position) {
        QTextCursor c(s.view.document());
        c.setPosition(position + 1);
        return c.charFormat();
    };
    QTest::keyClick(s.view.viewport(), Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(s.view.viewport(), Qt::Key_I, Qt::ControlModifier);
    // Position 0 is outside the selection and has to keep its weight.
    EXPECT_EQ(formatAt(0).fontWeight(), QFont::Normal);
    EXPECT_EQ(formatAt(4).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(6).fontItalic());
    QTest::keyClick(s.view.viewport(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(formatAt(4).fontWeight(), QFont::Normal);

    // End drops the selection, so Ctrl+U changes the format for typing and leaves "two" as it is.
    // The "x" typed next lands at position 7.
    QTest::keyClick(s.view.viewport(), Qt::Key_End);
    QTest::keyClick(s.view.viewport(), Qt::Key_U, Qt::ControlModifier);
    QTest::keyClicks(s.view.viewport(), QStringLiteral("x"));
    EXPECT_TRUE(formatAt(7).fontUnderline());
    EXPECT_FALSE(formatAt(6).fontUnderline());
    // The undo removes the "x" alone; typing in the new format does not join the step of the
    // earlier text.
    s.view.undo();
    EXPECT_EQ(s.view.document()->toPlainText(), QStringLiteral("one two"));
}

TEST(ZoomTextView, ZoomScalesTheLayoutNotTheFonts)
{
    ShownView s;
    QFont font;
    font.setPointSize(14);
    s.view.document()->setDefaultFont(font);
    // One paragraph of 200 words, so the number of lines depends on the wrapping width alone.
    s.view.document()->setPlainText(QString(QStringLiteral("word ")).repeated(200));
    const double width100 = s.view.textWidth();
    const int lines100 = lineCount(s.view.document());

    s.view.setZoom(2.0);
    EXPECT_NEAR(s.view.textWidth(), width100 / 2, 1);
    // Half the width gives about twice the lines. Half as many again is asked for, which leaves
    // room for uneven wrapping: 10 lines must become more than 15.
    EXPECT_GT(lineCount(s.view.document()), lines100 * 3 / 2);
    EXPECT_EQ(s.view.document()->defaultFont().pointSize(), 14);

    // A click maps through the zoom: the first line's second word is under (scaled) x.
    const QTextLine first = s.view.document()->begin().layout()->lineAt(0);
    const double x = first.cursorToX(7); // inside "word" number two
    // Document coordinates times the zoom of 2 give viewport coordinates. The click goes to the
    // middle of the line's height, away from the border with the next line.
    const QPoint p(int(std::round(x * 2)), int(std::round(first.y() + first.height() / 2) * 2));
    EXPECT_EQ(s.view.cursorForPosition(p).position(), 7);
}

TEST(ZoomTextView, ZoomGuardsAndLimits)
{
    ShownView s;
    struct Case {
        double asked;
        double shown;
    };
    // Values far out of range, and those that are not finite, show as 1.0, while nearer ones are
    // held to the limits: 3.0 becomes 2.0 and 0.1 becomes 0.25.
    const Case cases[] = {{0.005, 1.0}, {250, 1.0}, {0.5, 0.5}, {3.0, 2.0}, {0.1, 0.25},
                          {std::numeric_limits<double>::quiet_NaN(), 1.0},
                          {std::numeric_limits<double>::infinity(), 1.0}};
    for (const Case &c : cases) {
        s.view.setZoom(c.asked);
        EXPECT_DOUBLE_EQ(s.view.shownZoom(), c.shown) << c.asked;
    }
    // A hand-edited default starts new views within the limits.
    const struct {
        double stored;
        double zoom;
    } defaults[] = {{150.0, 2.0}, {0, 1.0}, {-3, 1.0}, {std::numeric_limits<double>::quiet_NaN(), 1.0}, {0.75, 0.75}};
    for (const auto &d : defaults) {
        platform::UserDefaults::standard().setDouble(d.stored, ZoomTextView::DefaultZoomKey);
        // A new view in each round, because the default takes effect when a view is made.
        ZoomTextView fresh;
        EXPECT_DOUBLE_EQ(fresh.zoom(), d.zoom) << d.stored;
        EXPECT_DOUBLE_EQ(fresh.shownZoom(), d.zoom) << d.stored;
    }
    // Removed so that views made later do not start at the last value, 0.75.
    platform::UserDefaults::standard().removeObjectForKey(ZoomTextView::DefaultZoomKey);
}

TEST(ZoomTextView, PinchAndCtrlWheelStayWithinLimits)
{
    ShownView s;
    // Ten steps would go well past the upper limit; the zoom must stop at exactly 2.0.
    for (int i = 0; i < 10; ++i)
        s.view.magnify(0.5);
    EXPECT_DOUBLE_EQ(s.view.zoom(), 2.0);
    // A single step of -5.0 would lead below zero, so the lower limit has to hold against one
    // large jump as well.
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, QPointF(10, 10),
                              QPointF(10, 10), QPointF(10, 10), -5.0, QPointF());
    QCoreApplication::sendEvent(s.view.viewport(), &pinch);
    EXPECT_DOUBLE_EQ(s.view.zoom(), 0.25);

    // An angle of 240 is two wheel notches of 120, which take the zoom from 0.25 to 0.45, or 0.1 a
    // notch.
    QWheelEvent wheel(QPointF(10, 10), s.view.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(s.view.viewport(), &wheel);
    EXPECT_NEAR(s.view.zoom(), 0.45, 1e-9);
    EXPECT_NEAR(s.view.shownZoom(), 0.45, 1e-9);
}

// A pinch rewraps the lines at once; the view settles (the first line shown brought to the top)
// three quarters of a second after the last step, on the clock.
TEST(ZoomTextView, APinchSettlesThreeQuartersOfASecondAfterItsLastStep)
{
    OnVirtualClock time;
    platform::VirtualClock &clock = time.clock;
    ShownView s;
    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("line %1 of the note\n").arg(i);
    s.view.document()->setPlainText(text);
    // Lets pending events run first, so that the scroll bar has its range; setValue() would cut
    // the position to an outdated one.
    QCoreApplication::processEvents();
    QScrollBar *bar = s.view.verticalScrollBar();
    const QRectF block = s.view.document()->documentLayout()->blockBoundingRect(s.view.document()->findBlockByNumber(100));
    // Five units into paragraph 100, so that its top is not at the top of the view and settling
    // has something to move.
    bar->setValue(int(block.top()) + 5);
    s.view.magnify(0.5);
    s.view.magnify(0.25);
    // Settled, the paragraph at the top of the view starts at its top.
    const int first = s.view.cursorForPosition(QPoint(0, 0)).position();
    const QRectF top = s.view.document()->documentLayout()->blockBoundingRect(s.view.document()->findBlock(first));
    // The scroll bar counts in scaled units, so the paragraph's top in the document is multiplied
    // by the zoom and rounded down.
    const int settled = int(std::floor(top.top() * s.view.shownZoom()));
    // advance() takes seconds. The two calls stop 0.05 s before the delay and 0.05 s after it, so
    // settling too early and too late both fail.
    clock.advance(ZoomTextView::ReloadDelayMs / 1000.0 - 0.05);
    EXPECT_NE(bar->value(), settled) << "settled before the delay";
    clock.advance(0.1);
    EXPECT_EQ(bar->value(), settled);
}

TEST(ZoomTextView, ZoomMenuChecksExactValuesAndSetsTheDefault)
{
    ShownView s;
    platform::UserDefaults::standard().removeObjectForKey(ZoomTextView::DefaultZoomKey);
    {
        ZoomTextView fresh;
        EXPECT_DOUBLE_EQ(fresh.zoom(), 1.0);
    }
    std::unique_ptr<QMenu> menu(s.view.menuForEvent(QPoint()));
    QMenu *zoom = nullptr;
    // The submenu is found by the mark in its data, not by its title. A second action carries the
    // mark too, so one that has a menu is asked for.
    for (QAction *a : menu->actions())
        if (a->menu() && a->data().toString() == ZoomTextView::ZoomMenuMark)
            zoom = a->menu();
    ASSERT_NE(zoom, nullptr);
    // These pointers belong to the present set of items and are not to be used once addZoomItems()
    // has replaced it below.
    const QList<QAction *> items = zoom->actions();
    ASSERT_EQ(items.size(), 9);
    EXPECT_TRUE(items[3]->isChecked()); // 100%
    items[5]->trigger();                // 150%
    EXPECT_DOUBLE_EQ(s.view.zoom(), 1.5);
    items[8]->trigger(); // Set as Default
    // Made after the default was set, as a default acts on new views.
    ZoomTextView next;
    EXPECT_DOUBLE_EQ(next.zoom(), 1.5);
    // Adding the items again replaces them.
    s.view.addZoomItems(menu.get());
    int marked = 0;
    // The comparison adds 1 or 0. Two marked actions must remain; a second set added beside the
    // first would give more.
    for (QAction *a : menu->actions())
        marked += a->data().toString() == ZoomTextView::ZoomMenuMark;
    EXPECT_EQ(marked, 2);
}

// A long text shows before it is laid out in full; the rest is laid out in slices on the clock, to
// its last line, and again when the width changes. A frame that falls due (an unfold's) ends the
// slice that runs: it waits for one block of the layout, not for the slice's whole budget.
TEST(ZoomTextView, ALongTextIsLaidOutInSlicesThatGiveWayToFramesAndAgainAtANewWidth)
{
    OnVirtualClock time;
    platform::VirtualClock &clock = time.clock;
    ShownView s;
    QTextDocument *document = s.view.document();
    QString text;
    for (int i = 0; i < 3000; ++i)
        text += QStringLiteral("paragraph %1 with words enough to wrap over a line or two of the view\n").arg(i);
    // The text is replaced between these two calls. The view must come out of them with its layout
    // still unfinished, or there would be no slices to observe.
    s.view.beginReplacingText();
    document->setPlainText(text);
    s.view.endReplacingText();
    ASSERT_GT(document->characterCount(), ZoomTextView::LongTextLength);
    EXPECT_FALSE(s.view.isLaidOut());

    // Counts the blocks that have at least one line, which shows how far the layout has come.
    const auto laidOutBlocks = [&] {
        int count = 0;
        for (QTextBlock b = document->begin(); b.isValid(); b = b.next())
            count += b.layout() && b.layout()->lineCount() > 0;
        return count;
    };
    const int before = laidOutBlocks();
    // Stays -1 if the frame never runs, which the check for 0 or more would catch.
    int atFrame = -1;
    platform::Timer frame;
    // Due at once, so it competes with the first slices. It records how many blocks were laid out
    // when its turn came.
    frame.start(0, [&] { atFrame = laidOutBlocks(); });
    QSignalSpy laidOut(&s.view, &ZoomTextView::laidOut);
    clock.runPending();
    EXPECT_GE(atFrame, 0);
    // Some blocks were laid out before the clock ran, so progress is measured from there; under 50
    // more may be added before the frame gets its turn.
    EXPECT_LT(atFrame, before + 50) << "the slice running when the frame fell due went on past it";
    ASSERT_TRUE(s.view.isLaidOut());
    // The signal tells of the finished layout, not of single slices.
    EXPECT_EQ(laidOut.count(), 1);
    // The text ends in a line break, so the last block is empty and the one before it holds
    // paragraph 2999.
    const QTextBlock last = document->lastBlock().previous();
    EXPECT_GT(last.layout()->lineCount(), 0);
    const double height = document->documentLayout()->documentSize().height();
    // The document's height has to reach the bottom of the last paragraph, or the end could not be
    // scrolled to.
    EXPECT_GE(height, document->documentLayout()->blockBoundingRect(last).bottom());

    // A new width makes the existing line breaks invalid, so the layout counts as unfinished until
    // the clock has run again.
    s.view.resize(200, 300);
    EXPECT_FALSE(s.view.isLaidOut());
    clock.runPending();
    ASSERT_TRUE(s.view.isLaidOut());
    EXPECT_GT(document->lastBlock().previous().layout()->lineCount(), 0);
    // Narrower lines wrap more often, so the text must have grown taller; the same height would
    // mean that the old layout was kept.
    EXPECT_GT(document->documentLayout()->documentSize().height(), height);
}
