// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A view of equal cells in rows and columns, row 0 at the top (Qt's y-down coordinates, the
// natural way for a grid). It makes cells only for the visible rows and a margin row around them,
// asks its data source for each cell by index, keeps cells that scroll out in reuse queues by
// identifier, keeps a selection with single-click, drag and double-click rules, marks the cell
// under the pointer as hovered and moves the selection with the arrow keys.
//
// It is usually the widget of a QScrollArea (without widgetResizable): the area hands it the
// viewport's width through setFrame(), and the view makes its own height from the rows it needs
// (at least the viewport's height). Scrolling moves the view, and a move refreshes the cells.
//
// Indexes are qsizetype; NotFound stands for "no cell". A cell size with a side of 0 or less lays
// out no columns and no rows, so no division by the cell size can go wrong.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

class GridCollectionView;
class GridCollectionViewCell;
class QKeyEvent;
class QScrollArea;
class QVariantAnimation;

/// Supplies the count and the cells. Required.
class GridCollectionViewDataSource
{
public:
    virtual ~GridCollectionViewDataSource() = default;
    /// Asked once in every reload that is not deferred.
    [[nodiscard]] virtual qsizetype numberOfCellsInCollectionView(GridCollectionView &view) = 0;
    /// The cell for `index`: one from dequeueReusableCellWithIdentifier() or a new one (the view takes
    /// it as its child); nullptr leaves the index without a cell.
    [[nodiscard]] virtual GridCollectionViewCell *cellForIndex(GridCollectionView &view, qsizetype index) = 0;
};

/// Told about selection, double clicks and keys; every message is optional.
class GridCollectionViewDelegate
{
public:
    virtual ~GridCollectionViewDelegate() = default;
    /// An index entered the selection that was not selected just before.
    virtual void didSelectCellAtIndex(GridCollectionView &view, qsizetype index)
    {
        (void)view;
        (void)index;
    }
    /// An index that was selected was selected again within the double-click interval.
    virtual void didDoubleClickedCellAtIndex(GridCollectionView &view, qsizetype index)
    {
        (void)view;
        (void)index;
    }
    /// A selected index was deselected.
    virtual void didDeselectCellAtIndex(GridCollectionView &view, qsizetype index)
    {
        (void)view;
        (void)index;
    }
    /// A key other than the arrows went down while `index` was selected (once per selected index).
    virtual void keyEventForCellAtIndex(GridCollectionView &view, QKeyEvent *event, qsizetype index)
    {
        (void)view;
        (void)event;
        (void)index;
    }
};

class GridCollectionView : public QWidget
{
    Q_OBJECT

public:
    static constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();
    /// The animated relayout's duration.
    static constexpr int kLayoutAnimationMs = 100;

    explicit GridCollectionView(QWidget *parent = nullptr);
    ~GridCollectionView() override;

    // Data source and delegate: not owned; clear them before they go.
    void setDataSource(GridCollectionViewDataSource *dataSource) { m_dataSource = dataSource; }
    [[nodiscard]] GridCollectionViewDataSource *dataSource() const { return m_dataSource; }
    void setDelegate(GridCollectionViewDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] GridCollectionViewDelegate *delegate() const { return m_delegate; }

    [[nodiscard]] bool allowsSelection() const { return m_allowsSelection; }
    void setAllowsSelection(bool allows) { m_allowsSelection = allows; }
    [[nodiscard]] bool allowsMultipleSelection() const { return m_allowsMultipleSelection; }
    void setAllowsMultipleSelection(bool allows) { m_allowsMultipleSelection = allows; }
    [[nodiscard]] bool unselectOnMouseUp() const { return m_unselectOnMouseUp; }
    void setUnselectOnMouseUp(bool unselect) { m_unselectOnMouseUp = unselect; }

    /// Fixed column or row counts (at least 1); nothing for automatic. Relayout animated.
    void setDesiredNumberOfColumns(std::optional<qsizetype> columns);
    [[nodiscard]] std::optional<qsizetype> desiredNumberOfColumns() const { return m_desiredColumns; }
    void setDesiredNumberOfRows(std::optional<qsizetype> rows);
    [[nodiscard]] std::optional<qsizetype> desiredNumberOfRows() const { return m_desiredRows; }

    [[nodiscard]] qsizetype numberOfColumns() const { return m_numberOfColumns; }
    [[nodiscard]] qsizetype numberOfRows() const { return m_numberOfRows; }
    [[nodiscard]] qsizetype numberOfCells() const { return m_numberOfCells; }

    /// Stores the size and relays out without animation. 40 x 40 after set-up.
    void setCellSize(const QSizeF &size);
    [[nodiscard]] QSizeF cellSize() const { return m_cellSize; }

    /// Sets the view's geometry (in its parent) and relays out without animation. The enclosing
    /// scroll view calls it when its viewport changes; the layout itself sets the size directly, so
    /// a subclass's override runs only for frame changes from outside.
    virtual void setFrame(const QRect &frame);

    /// Drops every cell and the selection (no messages), asks the count again and lays out animated.
    /// Between beginChanges() and commitChanges() it only remembers that it was asked.
    void reloadData();
    void beginChanges();
    void commitChanges();
    [[nodiscard]] bool isUpdatingData() const { return m_updatingData; }

    /// A cell from that identifier's queue (made ready with prepareForReuse()), or nullptr.
    [[nodiscard]] GridCollectionViewCell *dequeueReusableCellWithIdentifier(const QString &identifier);
    /// The shown cell of `index`, or nullptr.
    [[nodiscard]] GridCollectionViewCell *cellAtIndex(qsizetype index) const;
    /// The shown cells by index.
    [[nodiscard]] QList<GridCollectionViewCell *> visibleCells() const;
    /// How many cells wait in the queue of `identifier`.
    [[nodiscard]] qsizetype queuedCellCount(const QString &identifier) const;

    /// The cell rectangle of `index` (the zero rectangle out of range).
    [[nodiscard]] QRectF rectForCellAtIndex(qsizetype index) const;
    /// (column, row) of `index`; the zero point out of range.
    [[nodiscard]] QPoint positionOfCellAtIndex(qsizetype index) const;
    /// The index at (column, row); NotFound outside the grid.
    [[nodiscard]] qsizetype indexOfCellAtPosition(const QPointF &position) const;
    /// The index under `point` (view coordinates); NotFound outside every cell.
    [[nodiscard]] qsizetype indexOfCellAtPoint(const QPointF &point) const;
    /// Indexes of the shown cells whose frames meet `rect`.
    [[nodiscard]] std::set<qsizetype> indexesOfCellsInRect(const QRectF &rect) const;
    /// The part of the view that can be seen: the scroll view's viewport in view coordinates, or the bounds.
    [[nodiscard]] QRect visibleRect() const;
    /// The indexes that get cells: the visible rows, one row above and one or two below. [first, end).
    [[nodiscard]] std::pair<qsizetype, qsizetype> visibleRange() const;

    /// The selected indexes (may include indexes without a shown cell).
    [[nodiscard]] std::set<qsizetype> selection() const { return m_selection; }
    void selectCellAtIndex(qsizetype index);
    void selectCellsAtIndexes(const std::set<qsizetype> &indexes);
    void deselectCellAtIndex(qsizetype index);
    void deselectCellsAtIndexes(const std::set<qsizetype> &indexes);
    void deselectAllCells();

    virtual void hoverOverCellAtIndex(qsizetype index);
    void hoverOutOfCellAtIndex(qsizetype index);
    void hoverOutOfLastCell();
    [[nodiscard]] qsizetype lastHoverCellIndex() const { return m_lastHoverCellIndex; }

    void updateLayout() { updateLayout(true); }
    void updateLayout(bool animated);
    /// The columns of `width`; in a scroll area, those its size gives with the cells there are.
    [[nodiscard]] qsizetype columnsFitting(int width) const;
    void reorderCellsAnimated(bool animated);
    void removeInvisibleCells();
    void addMissingCells();
    void queueCell(GridCollectionViewCell *cell);
    /// The view scrolled: cells leave and join the visible range.
    void scrollViewDidScroll();

    /// The scroll area whose widget this view is, or nullptr.
    [[nodiscard]] QScrollArea *enclosingScrollView() const;

    /// Called by a cell when the pointer enters or leaves it; views that show a tooltip for cut
    /// titles take it (the base does nothing).
    virtual void cellPointerEntered(GridCollectionViewCell &cell) { (void)cell; }
    virtual void cellPointerExited(GridCollectionViewCell &cell) { (void)cell; }

    /// The current clock's time in seconds (platform::Clock, which tests replace).
    [[nodiscard]] static double now();
    /// The double-click interval in seconds.
    [[nodiscard]] static double doubleClickInterval();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

    // The gesture handlers, each as the base class does them; subclasses call them first.
    virtual void mouseDown(QMouseEvent *event);
    virtual void mouseDragged(QMouseEvent *event);
    virtual void mouseUp(QMouseEvent *event);
    /// Pointer moves without a button.
    virtual void mouseMoved(QMouseEvent *event);
    virtual void mouseExited();
    virtual void keyDown(QKeyEvent *event);
    /// Scrolls the enclosing scroll view toward `point` (view coordinates) when it lies outside
    /// the visible part.
    void autoscroll(const QPointF &point);

private:
    void setSizeDirectly(const QSize &size);
    void trackPointer(const QPointF &point);
    void removeAllCells();

    GridCollectionViewDataSource *m_dataSource = nullptr;
    GridCollectionViewDelegate *m_delegate = nullptr;
    bool m_allowsSelection = true;
    bool m_allowsMultipleSelection = false;
    std::optional<qsizetype> m_desiredColumns;
    std::optional<qsizetype> m_desiredRows;
    qsizetype m_numberOfColumns = 0;
    qsizetype m_numberOfRows = 0;
    qsizetype m_numberOfCells = 0;
    QSizeF m_cellSize{40, 40};
    qsizetype m_lastHoverCellIndex = NotFound;
    QHash<QString, QList<GridCollectionViewCell *>> m_reusableCellQueues;
    std::map<qsizetype, GridCollectionViewCell *> m_visibleCells;
    std::set<qsizetype> m_selection;
    double m_lastSelection = -1e9;
    double m_lastDoubleClick = -1e9;
    bool m_unselectOnMouseUp = false;
    bool m_updatingData = false;
    bool m_calledReloadData = false;
    bool m_settingSize = false;
    QPointer<GridCollectionViewCell> m_pointerCell;
    QPointer<QVariantAnimation> m_layoutAnimation;
};
