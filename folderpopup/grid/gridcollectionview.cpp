// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/grid/gridcollectionview.h"

#include "folderpopup/grid/gridcollectionviewcell.h"
#include "platform/base/clock.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QVariantAnimation>

#include <cmath>


// Lays out numbered cells row by row and keeps widgets just for the rows in or near the visible
// part, asking a data source for them and queueing them by identifier once they leave it. Data,
// size and column or row changes go through updateLayout(), which works out the grid, resizes the
// view, moves the cells it holds, queues those out of range and fetches the missing ones; a scroll
// repeats the last two steps. Mouse positions and arrow keys become an index that drives the
// selection, and the delegate hears of changes to it. Between beginChanges() and commitChanges()
// reloads and layouts are held back.
GridCollectionView::GridCollectionView(QWidget *parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events just while a button is down, and hovering would never
    // be noticed.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    reloadData();
}

GridCollectionView::~GridCollectionView()
{
    if (m_layoutAnimation)
        m_layoutAnimation->stop();
}

double GridCollectionView::now() { return platform::Clock::current().now(); }

double GridCollectionView::doubleClickInterval()
{
    // The style hint is in milliseconds; the result is in seconds to compare with now(), so 400
    // becomes 0.4.
    return double(QGuiApplication::styleHints()->mouseDoubleClickInterval()) / 1000.0;
}

void GridCollectionView::setDesiredNumberOfColumns(std::optional<qsizetype> columns)
{
    // The column count divides in updateLayout() and in the index arithmetic, so it may not drop
    // to 0. The row count is never a divisor, which is why its setter lets 0 through.
    if (columns)
        columns = std::max<qsizetype>(1, *columns);
    m_desiredColumns = columns;
    updateLayout(true);
}

void GridCollectionView::setDesiredNumberOfRows(std::optional<qsizetype> rows)
{
    if (rows)
        rows = std::max<qsizetype>(0, *rows);
    m_desiredRows = rows;
    updateLayout(true);
}

void GridCollectionView::setCellSize(const QSizeF &size)
{
    m_cellSize = size;
    updateLayout(false);
}

void GridCollectionView::setFrame(const QRect &frame)
{
    // The height given here does not last: updateLayout() replaces it with the height of the rows,
    // and the width too when a column count is desired.
    setGeometry(frame);
    updateLayout(false);
}

void GridCollectionView::setSizeDirectly(const QSize &size)
{
    m_settingSize = true;
    resize(size);
    m_settingSize = false;
}

QScrollArea *GridCollectionView::enclosingScrollView() const
{
    QWidget *viewport = parentWidget();
    auto *area = viewport ? qobject_cast<QScrollArea *>(viewport->parentWidget()) : nullptr;
    // QScrollArea puts its widget inside a viewport, so the area is the grandparent. The last
    // check rules out a view that sits in the viewport without being the widget the area scrolls.
    return area && area->widget() == this ? area : nullptr;
}

// Gives the column count for the width, at least 1 even when a cell is wider than the room. Inside
// a scroll area the argument is ignored and the area's own size decides.
qsizetype GridCollectionView::columnsFitting(int width) const
{
    const auto fitting = [this](double w) { return std::max<qsizetype>(1, qsizetype(std::floor(w / m_cellSize.width()))); };
    QScrollArea *area = enclosingScrollView();
    if (!area)
        return fitting(width);
    // From the area's size alone, never from whether its scroll bar shows now: otherwise the cells
    // laid out while the area was small keep a bar (and one column less) that the final size needs
    // not, and the grid's shape would depend on when its cells arrived.
    const QSize room = area->contentsRect().size();
    QScrollBar *bar = area->verticalScrollBar();
    const Qt::ScrollBarPolicy policy = area->verticalScrollBarPolicy();
    // A transient bar is drawn over the content and a switched-off one is not drawn, so neither
    // takes width from the cells.
    const bool overlaid = !bar || policy == Qt::ScrollBarAlwaysOff ||
                          area->style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, bar);
    const int narrow = room.width() - (overlaid ? 0 : bar->sizeHint().width());
    if (policy == Qt::ScrollBarAlwaysOn)
        return fitting(narrow);
    const qsizetype wide = fitting(room.width());
    // Tries the full width first and gives up room for the bar if the rows then do not fit. With
    // 100 by 100 cells, a room of 400 by 300 and a bar 15 wide, 12 cells make 3 rows of 4 and fit;
    // 13 cells need 4 rows, 400 high, so the width becomes 385 and the answer 3 columns.
    const qsizetype rows = (m_numberOfCells + wide - 1) / wide;
    return double(rows) * m_cellSize.height() <= room.height() ? wide : fitting(narrow);
}

// The order of steps matters: the column count comes first because the cell rectangles depend on
// it, and the resize comes before the cells because visibleRange() reads the view's new size.
// During a change block it does nothing, and commitChanges() lays out afterwards.
void GridCollectionView::updateLayout(bool animated)
{
    if (m_updatingData)
        return;
    const double cw = m_cellSize.width();
    const double ch = m_cellSize.height();
    // A side of 0 or less (a list row of a view that has no width yet) lays out nothing.
    const bool usable = std::isfinite(cw) && std::isfinite(ch) && cw > 0 && ch > 0;
    int width = this->width();
    if (!usable) {
        m_numberOfColumns = 0;
        m_numberOfRows = 0;
    } else {
        if (m_desiredColumns) {
            m_numberOfColumns = *m_desiredColumns;
            // A desired column count sets the width instead of following it: 3 columns of 100 make
            // the view 300 wide, whatever it was before.
            width = int(std::lround(double(m_numberOfColumns) * cw));
        } else {
            m_numberOfColumns = columnsFitting(width);
        }
        if (m_desiredRows)
            m_numberOfRows = *m_desiredRows;
        else
            m_numberOfRows = qsizetype(std::ceil(float(m_numberOfCells) / float(m_numberOfColumns)));
    }
    int height = usable ? int(std::lround(double(m_numberOfRows) * ch)) : 0;
    // Filling the viewport lets the view receive clicks below the last row, which clear the
    // selection.
    if (QScrollArea *area = enclosingScrollView())
        height = std::max(height, area->viewport()->height());
    setSizeDirectly(QSize(width, height));
    reorderCellsAnimated(animated);
    removeInvisibleCells();
    addMissingCells();
}

QRectF GridCollectionView::rectForCellAtIndex(qsizetype index) const
{
    if (index < 0 || index >= m_numberOfCells || m_numberOfColumns <= 0)
        return {};
    // Indexes run along a row before going down. With 4 columns of 100 by 80 cells, index 6 is
    // column 2 of row 1, at (200, 80).
    const qsizetype column = index % m_numberOfColumns;
    const qsizetype row = index / m_numberOfColumns;
    return QRectF(double(column) * m_cellSize.width(), double(row) * m_cellSize.height(), m_cellSize.width(),
                  m_cellSize.height());
}

QPoint GridCollectionView::positionOfCellAtIndex(qsizetype index) const
{
    // The point returned for a bad index is (0, 0), the same as for the first cell, so a caller
    // has to know that the index is valid.
    if (index < 0 || index >= m_numberOfCells || m_numberOfColumns <= 0)
        return {};
    return QPoint(int(index % m_numberOfColumns), int(index / m_numberOfColumns));
}

// Takes a position in grid units, column as x and row as y, not in pixels. Places past the end of
// a part-filled last row give NotFound.
qsizetype GridCollectionView::indexOfCellAtPosition(const QPointF &position) const
{
    if (position.x() < 0 || position.y() < 0 || position.x() >= double(m_numberOfColumns) ||
        position.y() >= double(m_numberOfRows))
        return NotFound;
    const qsizetype index = qsizetype(std::floor(position.y())) * m_numberOfColumns + qsizetype(std::floor(position.x()));
    return index >= m_numberOfCells ? NotFound : index;
}

qsizetype GridCollectionView::indexOfCellAtPoint(const QPointF &point) const
{
    if (point.x() < 0 || point.y() < 0 || point.x() >= width() || point.y() >= height())
        return NotFound;
    if (m_numberOfColumns <= 0 || !(m_cellSize.width() > 0) || !(m_cellSize.height() > 0))
        return NotFound;
    const qsizetype column = qsizetype(std::floor(point.x() / m_cellSize.width()));
    const qsizetype row = qsizetype(std::floor(point.y() / m_cellSize.height()));
    // The view can be wider than its columns. In a view 450 wide with 4 columns of 100, x = 430
    // gives column 4, which without this check would turn into the first cell of the next row.
    if (column >= m_numberOfColumns)
        return NotFound;
    const qsizetype index = row * m_numberOfColumns + column;
    return index >= m_numberOfCells ? NotFound : index;
}

// Looks at the widgets held now, at their present geometry: cells scrolled out of range are not
// reported, and during a layout animation the places on the way count.
std::set<qsizetype> GridCollectionView::indexesOfCellsInRect(const QRectF &rect) const
{
    std::set<qsizetype> indexes;
    for (const auto &[index, cell] : m_visibleCells)
        if (QRectF(cell->geometry()).intersects(rect))
            indexes.insert(index);
    return indexes;
}

QRect GridCollectionView::visibleRect() const
{
    // The area scrolls by moving the view to negative positions: scrolled down by 250, pos() is at
    // y = -250 and the visible part starts at 250.
    if (QScrollArea *area = enclosingScrollView())
        return QRect(-pos(), area->viewport()->size()) & rect();
    return rect();
}

// Gives a half-open range of indexes in whole rows, widened by one cell height above and below so
// that cells exist shortly before they scroll in. With cells 100 high, 4 columns and the visible
// part from 200 to 500, top is 100 and span 500: rows 1 to 5, indexes 4 up to but not including
// 24, cut to the number of cells.
std::pair<qsizetype, qsizetype> GridCollectionView::visibleRange() const
{
    const double ch = m_cellSize.height();
    if (m_numberOfColumns <= 0 || !(ch > 0))
        return {0, 0};
    const QRect visible = visibleRect();
    double top = double(visible.y()) - ch;
    const double span = double(visible.height()) + 2 * ch;
    if (top < 0)
        top = 0;
    const qsizetype first = qsizetype(std::floor(top / ch)) * m_numberOfColumns;
    const qsizetype end = std::min(qsizetype(std::floor((top + span) / ch)) * m_numberOfColumns, m_numberOfCells);
    // After the cut to the cell count the end can lie before the start; an empty range at the
    // start keeps the callers' loops from running.
    return end <= first ? std::pair<qsizetype, qsizetype>{first, first} : std::pair{first, end};
}

GridCollectionViewCell *GridCollectionView::cellAtIndex(qsizetype index) const
{
    const auto it = m_visibleCells.find(index);
    return it == m_visibleCells.end() ? nullptr : it->second;
}

QList<GridCollectionViewCell *> GridCollectionView::visibleCells() const
{
    QList<GridCollectionViewCell *> cells;
    for (const auto &[index, cell] : m_visibleCells)
        cells.append(cell);
    return cells;
}

qsizetype GridCollectionView::queuedCellCount(const QString &identifier) const
{
    return m_reusableCellQueues.value(identifier).size();
}

// Meant for the data source while it answers cellForIndex(): hands out the cell queued last under
// this identifier, reset by prepareForReuse(), or null when it has to make one itself.
GridCollectionViewCell *GridCollectionView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    auto it = m_reusableCellQueues.find(identifier);
    if (it == m_reusableCellQueues.end() || it->isEmpty())
        return nullptr;
    GridCollectionViewCell *cell = it->takeLast();
    cell->prepareForReuse();
    return cell;
}

void GridCollectionView::queueCell(GridCollectionViewCell *cell)
{
    if (!cell)
        return;
    // The index is compared with the map before it is reset below, and the entry goes only if it
    // holds this very cell, so another cell now shown at that index stays.
    const auto it = m_visibleCells.find(cell->index());
    if (it != m_visibleCells.end() && it->second == cell)
        m_visibleCells.erase(it);
    if (m_pointerCell == cell) {
        // Cleared before the call, so code run by mouseExited() no longer finds this cell as the
        // one under the pointer.
        m_pointerCell = nullptr;
        cell->mouseExited();
    }
    // A queued cell stays a hidden child: the view keeps owning it.
    cell->hide();
    cell->setIndex(-1);
    m_reusableCellQueues[cell->cellIdentifier()].append(cell);
}

void GridCollectionView::removeInvisibleCells()
{
    const auto [first, end] = visibleRange();
    // Collected first because queueCell() erases from the map this loop walks over.
    QList<GridCollectionViewCell *> leaving;
    for (const auto &[index, cell] : m_visibleCells)
        if (index < first || index >= end)
            leaving.append(cell);
    for (GridCollectionViewCell *cell : leaving)
        queueCell(cell);
}

void GridCollectionView::addMissingCells()
{
    if (!m_dataSource)
        return;
    const auto [first, end] = visibleRange();
    for (qsizetype index = first; index < end; ++index) {
        if (m_visibleCells.count(index))
            continue;
        GridCollectionViewCell *cell = m_dataSource->cellForIndex(*this, index);
        // A null answer leaves the place empty, and the data source is asked again at the next
        // scroll or layout.
        if (!cell)
            continue;
        // A cell handed out of a queue leaves it; one the data source made joins the view.
        for (auto &queue : m_reusableCellQueues)
            queue.removeAll(cell);
        if (cell->parentWidget() != this)
            cell->setParent(this);
        // The selection is kept by index in the view, not in the widgets, so a cell that scrolls
        // back in gets its selected look again here.
        if (m_selection.count(index))
            cell->setSelected(true);
        cell->setIndex(index);
        cell->setGeometry(rectForCellAtIndex(index).toRect());
        cell->show();
        m_visibleCells[index] = cell;
    }
}

void GridCollectionView::reorderCellsAnimated(bool animated)
{
    if (m_layoutAnimation) {
        // A running animation would go on steering the cells to the old layout. The new one starts
        // from the geometry they have at this moment, so an interrupted move continues from where
        // it was.
        m_layoutAnimation->stop();
        delete m_layoutAnimation;
    }
    if (!animated || !isVisible()) {
        for (const auto &[index, cell] : m_visibleCells)
            cell->setGeometry(rectForCellAtIndex(index).toRect());
        return;
    }
    struct Move {
        // Cells may be deleted while the animation runs, after a reload for instance; the guarded
        // pointer turns null and that move is skipped.
        QPointer<GridCollectionViewCell> cell;
        QRect from;
        QRect to;
    };
    auto moves = std::make_shared<QList<Move>>();
    for (const auto &[index, cell] : m_visibleCells)
        moves->append({cell, cell->geometry(), rectForCellAtIndex(index).toRect()});
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kLayoutAnimationMs);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [moves](const QVariant &value) {
        const double t = value.toDouble();
        for (const Move &move : *moves) {
            if (!move.cell)
                continue;
            // Linear between start and target, rounded to whole pixels: from 0 to 100 at t = 0.25
            // gives 25.
            const auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
            move.cell->setGeometry(QRect(mix(move.from.x(), move.to.x()), mix(move.from.y(), move.to.y()),
                                         mix(move.from.width(), move.to.width()),
                                         mix(move.from.height(), move.to.height())));
        }
    });
    m_layoutAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void GridCollectionView::scrollViewDidScroll()
{
    removeInvisibleCells();
    addMissingCells();
    update();
}

// Disposes of the queued cells as well as the visible ones, so after a reload nothing made for the
// old data is reused. The selection is left to the caller.
void GridCollectionView::removeAllCells()
{
    if (m_pointerCell) {
        m_pointerCell->mouseExited();
        m_pointerCell = nullptr;
    }
    const auto dispose = [](GridCollectionViewCell *cell) {
        cell->hide();
        cell->setIndex(-1);
        // Later: a cell may be the one whose event led here.
        cell->deleteLater();
    };
    for (const auto &[index, cell] : m_visibleCells)
        dispose(cell);
    for (const auto &queue : std::as_const(m_reusableCellQueues))
        for (GridCollectionViewCell *cell : queue)
            dispose(cell);
    m_visibleCells.clear();
    m_reusableCellQueues.clear();
}

void GridCollectionView::reloadData()
{
    if (m_updatingData) {
        // Inside a change block the request is just noted, and commitChanges() carries it out once
        // however often it was made.
        m_calledReloadData = true;
        return;
    }
    removeAllCells();
    // Cleared directly, so the delegate gets no deselect calls for a reload: the old indexes mean
    // nothing in the new data.
    m_selection.clear();
    m_numberOfCells = m_dataSource ? std::max<qsizetype>(0, m_dataSource->numberOfCellsInCollectionView(*this)) : 0;
    updateLayout(true);
    addMissingCells();
}

// Blocks do not nest: the state is a single flag, so the first commitChanges() ends them all.
void GridCollectionView::beginChanges() { m_updatingData = true; }

void GridCollectionView::commitChanges()
{
    // Reset first, as reloadData() and updateLayout() both return early while it is set.
    m_updatingData = false;
    if (m_calledReloadData)
        reloadData();
    else
        updateLayout(true);
    m_calledReloadData = false;
}

void GridCollectionView::selectCellAtIndex(qsizetype index)
{
    // An index outside the grid counts as empty space, so a click there clears the selection.
    if (index < 0 || index >= m_numberOfCells)
        index = NotFound;
    if (m_allowsSelection && index != NotFound)
        selectCellsAtIndexes({index});
    else
        deselectAllCells();
}

void GridCollectionView::selectCellsAtIndexes(const std::set<qsizetype> &indexes)
{
    if (!m_allowsSelection)
        return;
    // Taken before the selection is cleared: it tells a newly selected cell, reported as selected,
    // from one selected again, which may be a double click.
    const std::set<qsizetype> previous = m_selection;
    deselectAllCells();
    if (m_allowsMultipleSelection)
        m_selection = indexes;
    else if (!indexes.empty())
        m_selection = {*indexes.begin()};
    // A copy, because the delegate may change the selection while this loop runs.
    const std::set<qsizetype> selected = m_selection;
    for (const qsizetype index : selected) {
        if (GridCollectionViewCell *cell = cellAtIndex(index))
            cell->setSelected(true);
        if (!m_delegate)
            continue;
        if (!previous.count(index)) {
            m_delegate->didSelectCellAtIndex(*this, index);
            continue;
        }
        // A view that clears its selection on every mouse-up reports no double clicks.
        const double t = now();
        const double interval = doubleClickInterval();
        // A double click is a cell selected again soon after a mouse-up. With an interval of 0.4 s
        // and a first click released at 10.1, the press at 10.3 is 0.2 later and is reported. Its
        // release at 10.4 is also within 0.4 of 10.1, but just 0.1 after the reported double
        // click, so the second condition keeps it from counting twice.
        if (!m_unselectOnMouseUp && t - m_lastSelection <= interval && t - m_lastDoubleClick > interval) {
            m_lastDoubleClick = t;
            m_delegate->didDoubleClickedCellAtIndex(*this, index);
        }
    }
}

void GridCollectionView::deselectCellsAtIndexes(const std::set<qsizetype> &indexes)
{
    const std::set<qsizetype> previous = m_selection;
    // All indexes go before the first delegate call, so the delegate sees the finished selection.
    // Only those that were selected are reported.
    for (const qsizetype index : indexes)
        m_selection.erase(index);
    for (const qsizetype index : indexes) {
        if (GridCollectionViewCell *cell = cellAtIndex(index))
            cell->setSelected(false);
        if (m_delegate && previous.count(index))
            m_delegate->didDeselectCellAtIndex(*this, index);
    }
}

// The copy is needed: deselectCellsAtIndexes() erases from m_selection while it walks over its
// argument, which must not be the same set.
void GridCollectionView::deselectAllCells() { deselectCellsAtIndexes(std::set<qsizetype>(m_selection)); }

void GridCollectionView::deselectCellAtIndex(qsizetype index)
{
    if (index != NotFound)
        deselectCellsAtIndexes({index});
}

// Moves the hover state from the last index to this one. NotFound is a valid argument: it ends the
// old hover and starts none.
void GridCollectionView::hoverOverCellAtIndex(qsizetype index)
{
    if (index == m_lastHoverCellIndex)
        return;
    hoverOutOfCellAtIndex(m_lastHoverCellIndex);
    if (GridCollectionViewCell *cell = cellAtIndex(index))
        cell->setHovering(true);
    m_lastHoverCellIndex = index;
}

void GridCollectionView::hoverOutOfCellAtIndex(qsizetype index)
{
    if (index == NotFound)
        return;
    if (GridCollectionViewCell *cell = cellAtIndex(index))
        cell->setHovering(false);
}

void GridCollectionView::hoverOutOfLastCell()
{
    if (GridCollectionViewCell *cell = cellAtIndex(m_lastHoverCellIndex))
        cell->setHovering(false);
    m_lastHoverCellIndex = NotFound;
}

// Sends enter and leave calls to the cells by widget, separately from the hover state, which goes
// by index. It also runs during a drag, when hovering is not updated.
void GridCollectionView::trackPointer(const QPointF &point)
{
    GridCollectionViewCell *now = nullptr;
    if (rect().contains(point.toPoint()))
        now = cellAtIndex(indexOfCellAtPoint(point));
    if (now == m_pointerCell)
        return;
    // Guarded and replaced before the calls, so that handlers see the new state and a deleted cell
    // is not called.
    QPointer<GridCollectionViewCell> old = m_pointerCell;
    m_pointerCell = now;
    if (old)
        old->mouseExited();
    if (now)
        now->mouseEntered();
}

void GridCollectionView::mouseDown(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    selectCellAtIndex(indexOfCellAtPoint(event->position()));
}

void GridCollectionView::mouseDragged(QMouseEvent *event)
{
    selectCellAtIndex(indexOfCellAtPoint(event->position()));
    // The position is in the view's own coordinates, which are the ones ensureVisible() expects
    // for the widget it scrolls.
    autoscroll(event->position());
}

void GridCollectionView::mouseUp(QMouseEvent *event)
{
    selectCellAtIndex(indexOfCellAtPoint(event->position()));
    if (m_unselectOnMouseUp)
        deselectAllCells();
    // Set after the selection above. Set before it, the release of a single click would be 0 s
    // from the last mouse-up and count as a double click.
    m_lastSelection = now();
}

void GridCollectionView::mouseMoved(QMouseEvent *event) { hoverOverCellAtIndex(indexOfCellAtPoint(event->position())); }

void GridCollectionView::mouseExited() { hoverOutOfLastCell(); }

void GridCollectionView::autoscroll(const QPointF &point)
{
    if (QScrollArea *area = enclosingScrollView())
        area->ensureVisible(int(point.x()), int(point.y()), 0, 0);
}

void GridCollectionView::keyDown(QKeyEvent *event)
{
    if (m_selection.empty())
        return;
    // With several cells selected the arrows start from the lowest index, and the result is a
    // single selection.
    const qsizetype first = *m_selection.begin();
    std::optional<qsizetype> next;
    const QPoint position = positionOfCellAtIndex(first);
    switch (event->key()) {
    case Qt::Key_Left:
        next = first - 1;
        break;
    case Qt::Key_Right:
        next = first + 1;
        break;
    case Qt::Key_Down:
        // Up and Down go through grid positions: with 4 columns, index 5 is at (1, 1), so Down
        // asks for (1, 2), index 9, and Up for (1, 0), index 1. A place without a cell gives
        // NotFound, which leaves nothing selected.
        next = indexOfCellAtPosition(QPointF(position.x(), position.y() + 1));
        break;
    case Qt::Key_Up:
        next = indexOfCellAtPosition(QPointF(position.x(), position.y() - 1));
        break;
    default:
        break;
    }
    if (next) {
        deselectAllCells();
        selectCellAtIndex(*next);
        return;
    }
    if (!m_delegate)
        return;
    // Keys other than the arrows go to the delegate once for each selected cell, from a copy, as
    // the delegate may change the selection in response.
    const std::set<qsizetype> selected = m_selection;
    for (const qsizetype index : selected)
        m_delegate->keyEventForCellAtIndex(*this, event, index);
}

void GridCollectionView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseDown(event);
    else
        QWidget::mousePressEvent(event);
}

void GridCollectionView::mouseMoveEvent(QMouseEvent *event)
{
    trackPointer(event->position());
    if (event->buttons() & Qt::LeftButton)
        mouseDragged(event);
    else
        mouseMoved(event);
}

void GridCollectionView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        mouseUp(event);
    else
        QWidget::mouseReleaseEvent(event);
}

void GridCollectionView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // A point outside the view, so the cell last under the pointer gets its mouseExited().
    trackPointer(QPointF(-1, -1));
    mouseExited();
}

void GridCollectionView::keyPressEvent(QKeyEvent *event)
{
    keyDown(event);
    // Accepted even when nothing handled it, so keys pressed here do not travel on to the parent
    // widget.
    event->accept();
}

void GridCollectionView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // Inside a scroll area a move is a scroll.
    if (enclosingScrollView())
        scrollViewDidScroll();
}
