// SPDX-License-Identifier: GPL-3.0-or-later
// The grid of cells: layout, the visible range and cell reuse, hit tests, selection with the
// double-click rule, arrow keys and grouped changes.
#include "folderpopup/grid/gridcollectionview.h"

#include "platform/base/clock.h"
#include "tests/folderpopup/grid/gridfakes.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Drives a grid of cells through its setters and through mouse and key events, then compares
// layout, selection and the calls it made. One fake object serves as data source and, where a test
// needs the calls, as delegate; take() returns the calls logged since the last take, so tests also
// use it to discard set-up noise. A virtual clock is current during a test, so click timing
// depends on advance() and not on the speed of the machine. The grid picks up a changed count at
// reloadData(), so the count is set before that call.
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override { platform::Clock::setCurrent(&clock); }
    void TearDown() override { platform::Clock::setCurrent(nullptr); }

    /// A grid of `count` cells, `width` wide, with no scroll view.
    std::unique_ptr<GridCollectionView> makeGrid(qsizetype count, int width)
    {
        // No cell size is set here, so tests using this grid rest on its default of 40 x 40
        // points: 130 points of width give 3 columns.
        source.count = count;
        auto grid = std::make_unique<GridCollectionView>();
        grid->setDataSource(&source);
        grid->setDelegate(&source);
        // The height of 10 is a placeholder; the reload replaces it with the height of the rows,
        // for example 120 for 7 cells in 3 columns.
        grid->setFrame(QRect(0, 0, width, 10));
        grid->reloadData();
        return grid;
    }

    /// A grid of `count` cells shown in `area`, 100 x 100 points without scroll bars.
    GridCollectionView *showInArea(QScrollArea &area, qsizetype count, QSizeF cell)
    {
        // A vertical scroll bar or a frame would take room from the viewport, and the column
        // counts rest on its full 100 points.
        area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area.setFrameShape(QFrame::NoFrame);
        area.resize(100, 100);
        area.show();
        source.count = count;
        auto *grid = new GridCollectionView;
        grid->setDataSource(&source);
        grid->setCellSize(cell);
        // The scroll area takes ownership of the grid, so the returned pointer is good only while
        // the area lives.
        area.setWidget(grid);
        grid->setFrame(QRect(0, 0, 100, 10));
        grid->reloadData();
        return grid;
    }

    // The virtual clock stands still between press and release; a test sets the gap between two
    // clicks with advance().
    void click(GridCollectionView &grid, QPoint at)
    {
        QTest::mousePress(&grid, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&grid, Qt::LeftButton, {}, at);
    }

    platform::VirtualClock clock;
    FakeGridSource source;
};

TEST_F(GridTest, LayoutTakesWholeColumnsAndSizesItselfToTheRows)
{
    struct Case {
        qsizetype count;
        int width;
        QSizeF cell;
        qsizetype columns;
        qsizetype rows;
        int height;
    };
    // The height is rows times cell height: 130 / 40 gives 3 whole columns, 7 cells then need 3
    // rows, and 3 x 40 = 120. A cell width of 0 must give 0 columns instead of a division by zero.
    const Case cases[] = {
        {7, 130, {40, 40}, 3, 3, 120}, // a 10-point strip right of the third column
        {0, 130, {40, 40}, 3, 0, 0},
        {5, 20, {40, 40}, 1, 5, 200},  // narrower than a cell: still one column
        {4, 100, {100, 21}, 1, 4, 84}, // list rows
        {4, 100, {0, 21}, 0, 0, 0},    // a row of a view that has no width yet lays out nothing
    };
    for (const Case &c : cases) {
        source.count = c.count;
        GridCollectionView grid;
        grid.setDataSource(&source);
        grid.setCellSize(c.cell);
        grid.setFrame(QRect(0, 0, c.width, 10));
        grid.reloadData();
        EXPECT_EQ(grid.numberOfColumns(), c.columns) << c.count << " cells " << c.width << " wide";
        EXPECT_EQ(grid.numberOfRows(), c.rows) << c.count << " cells " << c.width << " wide";
        EXPECT_EQ(grid.height(), c.height) << c.count << " cells " << c.width << " wide";
        EXPECT_EQ(grid.width(), c.width);
    }
}

TEST_F(GridTest, FixedColumnsSetTheWidth)
{
    auto grid = makeGrid(5, 300);
    grid->setDesiredNumberOfColumns(2);
    EXPECT_EQ(grid->numberOfColumns(), 2);
    // Two columns of 40 points replace the 300 points of the frame, and 5 cells then fill 3 rows.
    EXPECT_EQ(grid->width(), 80);
    EXPECT_EQ(grid->numberOfRows(), 3);
    grid->setDesiredNumberOfColumns(0); // kept at one at least
    EXPECT_EQ(grid->numberOfColumns(), 1);
}

TEST_F(GridTest, InsideAScrollViewTheHeightIsAtLeastTheViewport)
{
    QScrollArea area;
    area.resize(200, 300);
    source.count = 0;
    auto *grid = new GridCollectionView;
    grid->setDataSource(&source);
    area.setWidget(grid);
    grid->setFrame(QRect(0, 0, area.viewport()->width(), 10));
    grid->reloadData();
    EXPECT_EQ(grid->numberOfRows(), 0);
    // With no rows the grid would be 0 high; in a scroll area it still fills the viewport, so the
    // empty space belongs to the grid.
    EXPECT_EQ(grid->height(), area.viewport()->height());
    EXPECT_EQ(source.cellsAsked, 0);
}

TEST_F(GridTest, HitTestsFindNoCellOutsideTheCells)
{
    auto grid = makeGrid(7, 130); // 3 columns, 3 rows, index 6 alone in the last row
    EXPECT_EQ(grid->indexOfCellAtPoint({45, 5}), 1);
    EXPECT_EQ(grid->indexOfCellAtPoint({5, 85}), 6);
    EXPECT_EQ(grid->indexOfCellAtPoint({125, 5}), GridCollectionView::NotFound) << "the strip right of the columns";
    // This point is in column 1 of row 2, which would be index 2 x 3 + 1 = 7, one past the last of
    // 7 cells.
    EXPECT_EQ(grid->indexOfCellAtPoint({45, 85}), GridCollectionView::NotFound) << "right of the last cell";
    EXPECT_EQ(grid->indexOfCellAtPoint({5, 125}), GridCollectionView::NotFound) << "below the rows";
    EXPECT_EQ(grid->indexOfCellAtPoint({-1, 5}), GridCollectionView::NotFound);
    EXPECT_EQ(grid->rectForCellAtIndex(4), QRectF(40, 40, 40, 40));
    // Index 7 equals the count and is the first one out of range; it gives an empty rectangle.
    EXPECT_EQ(grid->rectForCellAtIndex(7), QRectF());
    EXPECT_EQ(grid->rectForCellAtIndex(GridCollectionView::NotFound), QRectF());
    // Positions are column first, then row: 5 % 3 = 2 and 5 / 3 = 1.
    EXPECT_EQ(grid->positionOfCellAtIndex(5), QPoint(2, 1));
    // An index out of range gives the same position as index 0, so the position alone does not
    // tell whether the cell exists.
    EXPECT_EQ(grid->positionOfCellAtIndex(9), QPoint(0, 0));
    EXPECT_EQ(grid->indexOfCellAtPosition({0, 2}), 6);
    EXPECT_EQ(grid->indexOfCellAtPosition({1, 2}), GridCollectionView::NotFound);
    EXPECT_EQ(grid->indexOfCellAtPosition({0, -1}), GridCollectionView::NotFound);
}

TEST_F(GridTest, OnlyVisibleRowsAndAMarginHaveCellsAndScrollingReusesThem)
{
    QScrollArea area;
    GridCollectionView *grid = showInArea(area, 1000, QSizeF{50, 50});
    // The index ranges below assume two cells to a row, so the test stops here if that fails.
    ASSERT_EQ(grid->numberOfColumns(), 2);
    // Two visible rows and the margin: at the top the row above counts below instead, rows 0 to 3.
    EXPECT_EQ(grid->visibleRange(), (std::pair<qsizetype, qsizetype>{0, 8}));
    EXPECT_EQ(grid->visibleCells().size(), 8);
    // Remembers how many cells exist before scrolling, so that the later difference counts just
    // the new ones.
    const int made = source.cellsMade;

    area.verticalScrollBar()->setValue(500); // rows 10 and 11 visible, 9 above and 12 below
    // 500 / 50 puts row 10 at the top. With the margin, rows 9 to 12 have cells, which is 9 x 2 =
    // 18 up to 26, the end not included.
    EXPECT_EQ(grid->visibleRange(), (std::pair<qsizetype, qsizetype>{18, 26}));
    for (GridCollectionViewCell *cell : grid->visibleCells()) {
        EXPECT_GE(cell->index(), 18);
        // A reused cell must be moved as well as renumbered, or it would draw at its old place.
        EXPECT_EQ(QRectF(cell->geometry()), grid->rectForCellAtIndex(cell->index()));
        EXPECT_FALSE(cell->isHidden());
    }
    EXPECT_EQ(source.cellsMade - made, 0) << "cells scrolled out are reused";
    EXPECT_EQ(grid->visibleCells().size(), 8);
    // Counts the waiting cells too, so the reuse queue may not grow beside the visible ones.
    EXPECT_LE(grid->visibleCells().size() + grid->queuedCellCount(QStringLiteral("Cell")), 8);
}

TEST_F(GridTest, AReusedCellCarriesNothingOfItsLastIndex)
{
    QScrollArea area;
    GridCollectionView *grid = showInArea(area, 100, QSizeF{100, 50});
    grid->selectCellAtIndex(0);
    grid->hoverOverCellAtIndex(0);
    GridCollectionViewCell *first = grid->cellAtIndex(0);
    ASSERT_TRUE(first && first->isSelected() && first->isHovering());
    // The image is put on the cell directly, behind the data source's back, so any trace of it on
    // another index comes from reuse.
    first->setImage(QImage(4, 4, QImage::Format_ARGB32));

    // Cells are 50 points high in one column, so this brings row 20 to the top and takes index 0
    // well outside the margin.
    area.verticalScrollBar()->setValue(1000);
    EXPECT_EQ(grid->cellAtIndex(0), nullptr);
    for (GridCollectionViewCell *cell : grid->visibleCells()) {
        EXPECT_FALSE(cell->isSelected()) << cell->index();
        EXPECT_FALSE(cell->isHovering()) << cell->index();
        EXPECT_TRUE(cell->image().isNull()) << cell->index();
    }
    area.verticalScrollBar()->setValue(0);
    ASSERT_NE(grid->cellAtIndex(0), nullptr);
    // The selection is held by the grid under the index; a cell just shows it, and gets it again
    // when it is handed back to index 0.
    EXPECT_TRUE(grid->cellAtIndex(0)->isSelected()) << "the selection shows again on the way back";
}

TEST_F(GridTest, AnIndexWithoutACellStillCountsForLayoutAndSelection)
{
    // The source hands out no cell for index 1. The grid must leave a gap there and not shift
    // index 2 into it.
    source.withoutCell = {1};
    auto grid = makeGrid(3, 130);
    EXPECT_EQ(grid->cellAtIndex(1), nullptr);
    EXPECT_NE(grid->cellAtIndex(2), nullptr);
    grid->selectCellAtIndex(1);
    EXPECT_EQ(grid->selection(), std::set<qsizetype>{1});
}

TEST_F(GridTest, ClicksSelectAndASecondQuickClickIsADoubleClick)
{
    auto grid = makeGrid(6, 130);
    click(*grid, {5, 5});
    EXPECT_EQ(source.take(), (QStringList{"select 0", "deselect 0"}));
    clock.advance(0.1);
    // Press and release are sent apart to show that the double click is reported at the press.
    QTest::mousePress(grid.get(), Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(source.take(), (QStringList{"deselect 0", "double 0"}));
    QTest::mouseRelease(grid.get(), Qt::LeftButton, {}, {5, 5});
    EXPECT_EQ(source.take(), (QStringList{"deselect 0"})) << "no double click right after one";
    clock.advance(0.1);
    click(*grid, {5, 5});
    EXPECT_EQ(source.take(), (QStringList{"deselect 0", "deselect 0"})) << "nor on a third quick click";

    // The rule ignores which cell the last mouse-up was on.
    clock.advance(5);
    click(*grid, {5, 5});
    source.take();
    clock.advance(0.1);
    // The second click lands on another cell 0.1 seconds after the first. It still counts as
    // double and is reported for the new cell, 1.
    click(*grid, {45, 5});
    EXPECT_EQ(source.take(), (QStringList{"deselect 0", "select 1", "deselect 1", "double 1"}));

    clock.advance(5);
    click(*grid, {125, 5}); // the strip right of the columns
    EXPECT_EQ(source.take(), (QStringList{"deselect 1"}));
    EXPECT_TRUE(grid->selection().empty());
}

TEST_F(GridTest, UnselectOnMouseUpNeverReportsADoubleClick)
{
    auto grid = makeGrid(6, 130);
    grid->setUnselectOnMouseUp(true);
    click(*grid, {5, 5});
    // This gap is shorter than the 0.1 seconds that make a double click elsewhere, so the missing
    // report is due to the option and not to the timing.
    clock.advance(0.05);
    click(*grid, {5, 5});
    EXPECT_FALSE(source.take().contains(QStringLiteral("double 0")));
    EXPECT_TRUE(grid->selection().empty());
}

TEST_F(GridTest, SelectionRules)
{
    auto grid = makeGrid(6, 130);
    // The lowest index wins, not the first one named: 4 is listed first, yet 2 is selected.
    grid->selectCellsAtIndexes({4, 2});
    EXPECT_EQ(grid->selection(), std::set<qsizetype>{2}) << "only the lowest without multiple selection";
    grid->setAllowsMultipleSelection(true);
    grid->selectCellsAtIndexes({4, 2});
    EXPECT_EQ(grid->selection(), (std::set<qsizetype>{2, 4}));
    source.take();
    // Six cells have the indexes 0 to 5, so 6 is the first one out of range. It is not ignored: it
    // empties the selection, with one report for each cell that was in it.
    grid->selectCellAtIndex(6);
    EXPECT_TRUE(grid->selection().empty()) << "out of range clears the selection";
    EXPECT_EQ(source.take(), (QStringList{"deselect 2", "deselect 4"}));
    grid->setAllowsSelection(false);
    grid->selectCellsAtIndexes({1});
    EXPECT_TRUE(grid->selection().empty());
}

TEST_F(GridTest, ArrowKeysMoveTheSelectionAndClearItPastAnEdge)
{
    auto grid = makeGrid(7, 130); // 3 x 3, the last row holds only index 6
    struct Case {
        qsizetype from;
        Qt::Key key;
        // Empty means that the key leaves nothing selected.
        std::optional<qsizetype> to;
    };
    // Left and right step by 1, up and down by the 3 columns. From 3, down is 6, the last cell;
    // from 4 it would be 7, which does not exist.
    const Case cases[] = {
        {4, Qt::Key_Left, 3}, {4, Qt::Key_Right, 5}, {4, Qt::Key_Up, 1},      {3, Qt::Key_Down, 6},
        {4, Qt::Key_Down, {}}, // no cell in the last row below
        {0, Qt::Key_Left, {}}, {6, Qt::Key_Right, {}}, {1, Qt::Key_Up, {}},    {5, Qt::Key_Down, {}},
        {6, Qt::Key_Down, {}},
    };
    for (const Case &c : cases) {
        // Selects afresh for each case, because the key before may have cleared the selection.
        grid->selectCellAtIndex(c.from);
        source.take();
        QTest::keyClick(grid.get(), c.key);
        if (c.to)
            EXPECT_EQ(grid->selection(), std::set<qsizetype>{*c.to}) << c.from << " key " << c.key;
        else
            EXPECT_TRUE(grid->selection().empty()) << c.from << " key " << c.key;
    }
    grid->selectCellAtIndex(2);
    source.take();
    // A key that is not an arrow goes to the delegate together with the selected index.
    QTest::keyClick(grid.get(), Qt::Key_A);
    EXPECT_EQ(source.take(), QStringList{"key 2"});
    grid->deselectAllCells();
    source.take();
    QTest::keyClick(grid.get(), Qt::Key_A);
    EXPECT_TRUE(source.take().isEmpty()) << "keys without a selection are dropped";
}

TEST_F(GridTest, AReloadBetweenBeginAndCommitRunsOnceAtTheCommit)
{
    auto grid = makeGrid(2, 130);
    grid->beginChanges();
    source.count = 5;
    grid->reloadData();
    grid->reloadData();
    // The source already answers 5, but the reload is held back until the commit, so the grid goes
    // on with 2.
    EXPECT_EQ(grid->numberOfCells(), 2);
    grid->commitChanges();
    EXPECT_EQ(grid->numberOfCells(), 5);
    EXPECT_EQ(grid->numberOfRows(), 2);

    grid->beginChanges();
    // The source changes without a reload call, so the commit must not pick up the 9.
    source.count = 9;
    grid->commitChanges();
    EXPECT_EQ(grid->numberOfCells(), 5) << "without a reload the commit only lays out";
}

TEST_F(GridTest, HoverMarksTheCellUnderThePointer)
{
    auto grid = makeGrid(3, 130);
    const auto move = [&](QPointF at) {
        // The event is built by hand and sent straight to the grid, which works although this grid
        // is never shown.
        QMouseEvent event(QEvent::MouseMove, at, grid->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(grid.get(), &event);
    };
    move({45, 5});
    EXPECT_EQ(grid->lastHoverCellIndex(), 1);
    EXPECT_TRUE(grid->cellAtIndex(1)->isHovering());
    move({5, 5});
    // Moving on must clear the old cell's mark as well as set the new one.
    EXPECT_FALSE(grid->cellAtIndex(1)->isHovering());
    EXPECT_TRUE(grid->cellAtIndex(0)->isHovering());
    grid->hoverOutOfLastCell();
    EXPECT_FALSE(grid->cellAtIndex(0)->isHovering());
    EXPECT_EQ(grid->lastHoverCellIndex(), GridCollectionView::NotFound);
}

} // namespace
