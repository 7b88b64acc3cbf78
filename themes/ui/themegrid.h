// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A grid of square picture cells for the theme pickers: as many columns of whole cells as fit the
// width (at least one), as many rows as the cells need, and exactly the height of those rows.

#include <QImage>
#include <QString>
#include <QWidget>

struct ThemeGridCell {
    QImage image;
    QString text;
    bool selected = false;
};

/// What a grid shows and whom it tells of a click.
class ThemeGridDataSource
{
public:
    virtual ~ThemeGridDataSource() = default;
    [[nodiscard]] virtual int numberOfCells() const = 0;
    [[nodiscard]] virtual ThemeGridCell cellForIndex(int index) const = 0;
    virtual void didSelectCellAtIndex(int index) = 0;
};

class ThemeGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int cellSize = 40;

    /// A grid over `source` (not owned; it must outlive the grid or be cleared).
    explicit ThemeGrid(ThemeGridDataSource *source, QWidget *parent = nullptr);

    void setDataSource(ThemeGridDataSource *source) { m_source = source; }
    /// Asks the data source again and takes the height of the rows the cells need.
    void reloadData();

    [[nodiscard]] int numberOfColumns() const;
    [[nodiscard]] int numberOfRows() const;
    [[nodiscard]] int cellCount() const { return int(m_cells.size()); }
    [[nodiscard]] const ThemeGridCell &cellAt(int index) const { return m_cells.at(index); }
    /// The cell's rectangle in the grid (y-down widget coordinates).
    [[nodiscard]] QRect rectForCell(int index) const;
    /// The cell under `point`, or -1.
    [[nodiscard]] int indexAt(const QPoint &point) const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ThemeGridDataSource *m_source = nullptr;
    QList<ThemeGridCell> m_cells;
};
