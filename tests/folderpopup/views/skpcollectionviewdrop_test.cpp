// SPDX-License-Identifier: GPL-3.0-or-later
// Drops onto the folder grid: the target under the pointer, spring-loaded folders in virtual
// time, the operation codes, refusals, leaving the popup and dragging entries out.
#include "tests/folderpopup/views/folderfixture.h"

#include "folderpopup/views/skphighlightview.h"

#include <QDrag>
#include <QMimeData>
#include <QScrollBar>

namespace {

// The helpers below send drag events straight to the grid, so no real drag runs and the test
// decides each step. SetUp fixes the indices the tests pass to centre(): 0 Folder, 1 Other, 2
// file.txt, 3 editor.desktop. Changing that order changes what nearly every test here drops onto.
class FolderDropTest : public FolderGridTest
{
protected:
    void SetUp() override
    {
        FolderGridTest::SetUp();
        addEntry(addFolder(QStringLiteral("Folder")));
        addEntry(addFolder(QStringLiteral("Other")));
        addEntry(addFile(QStringLiteral("file.txt")));
        addEntry(addFile(QStringLiteral("editor.desktop"), "[Desktop Entry]\nType=Application\nName=Editor\nExec=editor %f\n"));
        // Not an entry: it comes from elsewhere.
        dropped = addFile(QStringLiteral("dropped.txt"));
        mime.setUrls({QUrl::fromLocalFile(dropped)});
    }

    // With all three actions allowed by default, the modifiers alone decide the operation unless a
    // test narrows the set.
    static constexpr Qt::DropActions kAll = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    void enter(QPointF at, Qt::KeyboardModifiers mods = {}, Qt::DropActions possible = kAll)
    {
        QDragEnterEvent event(at.toPoint(), possible, &mime, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(grid, &event);
    }
    // Also places the fixture's pointer, which code running between events reads in place of an
    // event position. A refused move comes back as IgnoreAction, since dropAction() says nothing
    // useful about an event that was not accepted.
    Qt::DropAction moveTo(QPointF at, Qt::KeyboardModifiers mods = {}, Qt::DropActions possible = kAll)
    {
        cursor = grid->mapToGlobal(at.toPoint());
        QDragMoveEvent event(at.toPoint(), possible, &mime, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(grid, &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    // Leaves the fixture's pointer where the last moveTo() put it; the position comes from the
    // event alone.
    bool drop(QPointF at, Qt::KeyboardModifiers mods = {}, Qt::DropActions possible = kAll)
    {
        QDropEvent event(at, possible, &mime, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(grid, &event);
        return event.isAccepted();
    }
    // -1 stands for no highlight view, so it can't be mistaken for the 0.0 and 1.0 of a blink.
    double alpha() const { return grid->highlightView() ? grid->highlightView()->alphaValue() : -1; }

    QString dropped;
    // The events keep a bare pointer to this, so it has to outlive each of them.
    QMimeData mime;
};

TEST_F(FolderDropTest, AFolderSpringsOpenAfterBlinking)
{
    show(4 * 60 + 20);
    enter(centre(0));
    moveTo(centre(0));
    EXPECT_EQ(grid->highlightedIndex(), 0);
    EXPECT_TRUE(grid->isSpringPending());
    EXPECT_EQ(grid->droppingFolderPath(), path(QStringLiteral("Folder")));
    // The blink counted from the move: off at 1.25 s, on at 1.35 s, off again at 1.45 s, and the
    // folder opens at 1.5 s. The empty log at 1.45 s shows that the blinking itself opens nothing.
    clock.advance(1.25);
    EXPECT_EQ(alpha(), 0.0);
    clock.advance(0.1);
    EXPECT_EQ(alpha(), 1.0);
    clock.advance(0.1);
    EXPECT_EQ(alpha(), 0.0);
    EXPECT_TRUE(level.take().isEmpty());
    clock.advance(0.05);
    EXPECT_EQ(level.take(), QStringList{"openFolder Folder"});
    EXPECT_EQ(SKPCollectionView::springOpenedLevelCount(), 1);
    EXPECT_EQ(level.lastInfo.dictionary, level.entries.at(0));
}

TEST_F(FolderDropTest, MovingOnRestartsOrCancelsTheSpring)
{
    show(4 * 60 + 20);
    enter(centre(0));
    moveTo(centre(0));
    clock.advance(1.0);
    moveTo(centre(1)); // another folder: 1.5 s again
    // 2.0 s have now passed since the first folder but 1.0 s since the second. Had the wait
    // carried over, a folder would have opened by now.
    clock.advance(1.0);
    EXPECT_TRUE(level.take().isEmpty());
    EXPECT_TRUE(grid->isSpringPending());
    moveTo(centre(2)); // a plain file: the drop goes into the level's folder
    EXPECT_FALSE(grid->isSpringPending());
    EXPECT_TRUE(grid->droppingFolderPath().isEmpty());
    EXPECT_TRUE(grid->highlightView()->fullscreenMode());
    // Twice the 1.5 s of a spring, so one still armed would show in the log.
    clock.advance(3);
    EXPECT_TRUE(level.take().isEmpty());

    moveTo(centre(0));
    moveTo(centre(3)); // an application takes drops but never springs, and stops a spring armed before
    EXPECT_FALSE(grid->isSpringPending());
    // The target path is set for an application as well as for a folder, so a path here does not
    // mean that a spring is pending.
    EXPECT_EQ(grid->droppingFolderPath(), path(QStringLiteral("editor.desktop")));
    clock.advance(3);
    EXPECT_TRUE(level.take().isEmpty());
    EXPECT_TRUE(drop(centre(3)));
    EXPECT_EQ(level.take(), QStringList{"drop dropped.txt onto editor.desktop op 0"});
}

TEST_F(FolderDropTest, ASavedSearchLevelShowsNoFullFrameButStillDropsTheOldTarget)
{
    // The level itself now refuses drops. Over a plain file that leaves no target at all, so the
    // highlight has to go away instead of growing to the whole grid.
    level.acceptsDrops = false;
    show(4 * 60 + 20);
    enter(centre(0));
    moveTo(centre(0));
    ASSERT_TRUE(grid->isSpringPending());
    moveTo(centre(2));
    EXPECT_FALSE(grid->isSpringPending());
    EXPECT_TRUE(grid->droppingFolderPath().isEmpty());
    EXPECT_EQ(grid->highlightView(), nullptr);
}

TEST_F(FolderDropTest, TheModifiersChooseTheOperation)
{
    show(4 * 60 + 20);
    // The code is the number the level is handed: 0 move, 1 copy, 2 link. In the log, "-" in place
    // of a name means that the drop went to the level's own folder and not onto an entry.
    struct Case {
        Qt::KeyboardModifiers mods;
        Qt::DropAction action;
        int code;
    };
    const Case cases[] = {
        {{}, Qt::MoveAction, 0},
        {Qt::ControlModifier, Qt::CopyAction, 1},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::LinkAction, 2},
    };
    for (const Case &c : cases) {
        enter(centre(2), c.mods);
        EXPECT_EQ(moveTo(centre(2), c.mods), c.action);
        EXPECT_TRUE(drop(centre(2), c.mods));
        EXPECT_EQ(level.take(), QStringList{QStringLiteral("drop dropped.txt onto - op %1").arg(c.code)});
    }
}

TEST_F(FolderDropTest, TheOperationStaysWithinWhatTheSourceAllowsAndNeverMovesWhereItMayNot)
{
    show(4 * 60 + 20);
    struct Case {
        Qt::KeyboardModifiers mods;
        Qt::DropActions possible;
        Qt::DropAction action; // IgnoreAction: refused
        int code;
    };
    // The code is compared only for accepted drops, so the refused case carries -1.
    const Case cases[] = {
        // A source that allows no move has its files copied, or linked when it allows only that.
        {{}, Qt::CopyAction, Qt::CopyAction, 1},
        {{}, Qt::CopyAction | Qt::LinkAction, Qt::CopyAction, 1},
        {{}, Qt::LinkAction, Qt::LinkAction, 2},
        {Qt::ControlModifier | Qt::ShiftModifier, Qt::CopyAction, Qt::CopyAction, 1},
        // A copy or link asked of a source that allows only a move is refused, never moved.
        {Qt::ControlModifier, Qt::MoveAction, Qt::IgnoreAction, -1},
        {{}, Qt::MoveAction, Qt::MoveAction, 0},
    };
    for (const Case &c : cases) {
        // Qt numbers the actions 1 copy, 2 move and 4 link, so a failure under 5 belongs to the
        // source that allows copy and link. 1 and 2 occur twice each, and there the modifiers tell
        // the cases apart.
        SCOPED_TRACE(int(c.possible));
        enter(centre(2), c.mods, c.possible);
        EXPECT_EQ(moveTo(centre(2), c.mods, c.possible), c.action);
        // sendEvent() delivers the drop even after a refused move, so this tests the drop
        // handler's own check and not just the answer to the move.
        EXPECT_EQ(drop(centre(2), c.mods, c.possible), c.action != Qt::IgnoreAction);
        if (c.action == Qt::IgnoreAction)
            EXPECT_TRUE(level.take().isEmpty());
        else
            EXPECT_EQ(level.take(), QStringList{QStringLiteral("drop dropped.txt onto - op %1").arg(c.code)});
    }
}

TEST_F(FolderDropTest, AFolderIsNeverDroppedIntoItself)
{
    show(4 * 60 + 20);
    // Replaces the file from SetUp, so that the dragged item and the target under the pointer are
    // the same folder.
    mime.setUrls({QUrl::fromLocalFile(path(QStringLiteral("Folder")))});
    enter(centre(0));
    moveTo(centre(0));
    EXPECT_FALSE(drop(centre(0)));
    EXPECT_TRUE(level.take().isEmpty());
}

TEST_F(FolderDropTest, TheUpdateTimerKeepsTheTargetFreshWhileThePointerRests)
{
    show(4 * 60 + 20);
    enter(centre(2));
    moveTo(centre(2));
    EXPECT_FALSE(grid->isSpringPending());
    // The pointer rests over the folder now; the 0.2 s ticks see it without a move event.
    cursor = grid->mapToGlobal(centre(0).toPoint());
    QDragMoveEvent move(centre(0).toPoint(), Qt::MoveAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid, &move);
    clock.advance(0.2);
    // 1.7 s in all, enough for the 1.5 s spring even if the first tick is what arms it.
    clock.advance(1.5);
    EXPECT_EQ(level.take(), QStringList{"openFolder Folder"});
}

TEST_F(FolderDropTest, AutoScrollSpeedsUpNearTheEdges)
{
    for (int i = 0; i < 200; ++i)
        addEntry(addFile(QStringLiteral("more%1").arg(i)));
    show(4 * 60 + 20, 300);
    QScrollBar *bar = scrollView->verticalScrollBar();
    // The fastest case runs for 1.2 s at 600 points a second, which is 720 points. A range above
    // 1000 keeps it from stopping at the end and measuring too little.
    ASSERT_GT(bar->maximum(), 1000);
    struct Case {
        int fromBottom;
        int perSecond;
    };
    for (const Case c : {Case{90, 100}, Case{40, 200}, Case{10, 600}}) {
        bar->setValue(0);
        // A viewport position serves as a grid position here because the bar has just been set to
        // 0. The upward case below starts scrolled and needs mapFrom().
        const QPointF at(30, scrollView->viewport()->height() - c.fromBottom);
        enter(at);
        clock.advance(0.2); // one tick of the update timer
        // Read after the first tick, so that the start of the scrolling does not count. The five
        // ticks that follow make up one second: at 100 points a second they average 20 points
        // each, at 600 they average 120.
        const int scrolled = bar->value();
        clock.advance(1.0); // five more
        EXPECT_NEAR(bar->value() - scrolled, c.perSecond, 2) << c.fromBottom << " points from the bottom";
        QDragLeaveEvent leave;
        // The pointer stays inside the popup, so this leave ends the drag without counting as
        // leaving the popup, and the next case starts afresh.
        cursor = scrollView->mapToGlobal(QPoint(30, 30));
        QCoreApplication::sendEvent(grid, &leave);
    }
    // Upward scrolling needs room above: 720 points do not reach 0 from here, even if the bar
    // clamps the value to a maximum just over 1000.
    bar->setValue(1500);
    const QPointF top(30, 10);
    enter(grid->mapFrom(scrollView->viewport(), top.toPoint()));
    clock.advance(0.2);
    const int before = bar->value();
    clock.advance(1.0);
    // The difference is taken the other way round, so scrolling toward the end would come out
    // negative and fail.
    EXPECT_NEAR(before - bar->value(), 600, 2) << "near the top toward the start";
}

TEST_F(FolderDropTest, LeavingThePopupClosesTheLevelsSpringLoadingOpened)
{
    show(4 * 60 + 20);
    SKPCollectionView::setSpringOpenedLevelCount(2);
    enter(centre(2));
    // A leave event carries no position, so the grid has to tell inside from outside by the
    // pointer. It must be placed before the event is sent; 40 points left of the view is outside.
    cursor = scrollView->mapToGlobal(QPoint(-40, 10));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(grid, &leave);
    EXPECT_EQ(level.take(), QStringList{"close 2"});
    // The count is static, shared by all grids, and goes back to 0 once the level has been told
    // how many to close; otherwise the next drag would close them again.
    EXPECT_EQ(SKPCollectionView::springOpenedLevelCount(), 0);

    // Leaving into the popup's inside closes nothing; a level that springs open takes no drop.
    SKPCollectionView::setSpringOpenedLevelCount(1);
    grid->justPushed();
    enter(centre(2));
    cursor = scrollView->mapToGlobal(QPoint(60, 60));
    QCoreApplication::sendEvent(grid, &leave);
    EXPECT_TRUE(level.take().isEmpty()) << "no drop on leave, no close inside";
    EXPECT_EQ(SKPCollectionView::springOpenedLevelCount(), 1);
}

TEST_F(FolderDropTest, AFrameChangeCancelsAPendingSpring)
{
    show(4 * 60 + 20);
    enter(centre(0));
    moveTo(centre(0));
    ASSERT_TRUE(grid->isSpringPending());
    // Resizing moves the cells under a pointer that has not moved, so the armed target may no
    // longer be the one below it.
    scrollView->resize(400, 300);
    EXPECT_FALSE(grid->isSpringPending());
    EXPECT_EQ(grid->highlightView(), nullptr);
    QDragLeaveEvent leave;
    cursor = scrollView->mapToGlobal(QPoint(60, 60));
    QCoreApplication::sendEvent(grid, &leave);
    // Longer than a whole spring, which shows that the timer was stopped and not merely reported
    // as idle.
    clock.advance(2);
    EXPECT_TRUE(level.take().isEmpty());
}

TEST_F(FolderDropTest, DraggingOutCarriesTheFileAndTellsTheLevel)
{
    auto reveal = addEntry(QStringLiteral("Reveal in Finder"), RevealInFinder::revealInFinder());
    // One 60-point step wider than in the other tests, for the fifth entry.
    show(5 * 60 + 20);
    QList<QUrl> dragged;
    // Stands in for running the drag, which would block in its own event loop until a real mouse
    // button was released. The returned action is what the grid takes as the outcome.
    SKPCollectionView::setDragExecutorForTesting([&](QDrag *drag) {
        dragged = drag->mimeData()->urls();
        return Qt::MoveAction;
    });
    press(centre(2));
    drag(centre(2) + QPointF(2, 0));
    EXPECT_TRUE(dragged.isEmpty()) << "within 3 points no drag starts";
    drag(centre(2) + QPointF(6, 0));
    EXPECT_EQ(dragged, QList<QUrl>{QUrl::fromLocalFile(path(QStringLiteral("file.txt")))});
    release(centre(2) + QPointF(6, 0));
    // The level is told the file's own path here, while a move to the Trash reports the folder.
    EXPECT_EQ(level.take(), QStringList{QStringLiteral("modified %1").arg(path(QStringLiteral("file.txt")))})
        << "the mouse-up after a drag opens nothing";

    dragged.clear();
    press(centre(4));
    // Well past the 3 points, so it is the kind of entry that prevents the drag and not the
    // distance.
    drag(centre(4) + QPointF(10, 10));
    release(centre(4) + QPointF(10, 10));
    EXPECT_TRUE(dragged.isEmpty()) << "the reveal entry is not dragged";
    EXPECT_TRUE(level.take().isEmpty());
}

} // namespace
