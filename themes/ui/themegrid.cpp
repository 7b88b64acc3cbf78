// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/themegrid.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace {

// Room around a picture inside its cell, and the selection mark's corner radius.
constexpr int kPictureInset = 3;
constexpr qreal kMarkRadius = 5;

} // namespace

// The grid starts empty: the source is only remembered here, and the first reloadData() fetches
// its cells. Painting and hit testing then work from that copy, so a later change in the source
// shows only after another reloadData().
ThemeGrid::ThemeGrid(ThemeGridDataSource *source, QWidget *parent) : QWidget(parent), m_source(source) {}

int ThemeGrid::numberOfColumns() const
{
    // Only whole cells count: a width of 130 gives 130 / 40 = 3 columns. A width below 40 would
    // give 0, and the minimum of 1 keeps the divisions by this number valid.
    return std::max(1, width() / cellSize);
}

int ThemeGrid::numberOfRows() const
{
    const int columns = numberOfColumns();
    // Rounds up, so a part-filled last row counts: 7 cells in 3 columns give (7 + 2) / 3 = 3 rows,
    // and no cells give 0.
    return (int(m_cells.size()) + columns - 1) / columns;
}

void ThemeGrid::reloadData()
{
    m_cells.clear();
    const int n = m_source ? std::max(0, m_source->numberOfCells()) : 0;
    for (int i = 0; i < n; ++i)
        m_cells.append(m_source->cellForIndex(i));
    setFixedHeight(numberOfRows() * cellSize);
    update();
}

QRect ThemeGrid::rectForCell(int index) const
{
    const int columns = numberOfColumns();
    // Cells run left to right, then down: with 3 columns, index 7 lies in column 1 of row 2, at
    // (40, 80).
    return QRect((index % columns) * cellSize, (index / columns) * cellSize, cellSize, cellSize);
}

int ThemeGrid::indexAt(const QPoint &point) const
{
    // Integer division rounds towards zero, so without this test x = -5 would fall into column 0.
    if (point.x() < 0 || point.y() < 0)
        return -1;
    const int column = point.x() / cellSize;
    // The strip right of the last whole column belongs to no cell. At width 130, x = 125 would
    // otherwise give column 3 and so the first cell of the next row.
    if (column >= numberOfColumns())
        return -1;
    const int index = (point.y() / cellSize) * numberOfColumns() + column;
    return index < m_cells.size() ? index : -1;
}

QSize ThemeGrid::sizeHint() const
{
    return {width(), numberOfRows() * cellSize};
}

void ThemeGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Another width may hold another number of columns.
    if (height() != numberOfRows() * cellSize)
        setFixedHeight(numberOfRows() * cellSize);
}

void ThemeGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < m_cells.size(); ++i) {
        const ThemeGridCell &cell = m_cells.at(i);
        const QRect r = rectForCell(i);
        // The mark is painted before the picture, which therefore stays unshaded on top of it.
        if (cell.selected) {
            QColor mark = palette().color(QPalette::Highlight);
            mark.setAlphaF(0.45);
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), kMarkRadius, kMarkRadius);
        }
        if (!cell.image.isNull()) {
            // Aspect fit, centred: samples come in any size and scale.
            const QRectF room = QRectF(r).adjusted(kPictureInset, kPictureInset, -kPictureInset, -kPictureInset);
            QSizeF size = cell.image.deviceIndependentSize();
            size.scale(room.size(), Qt::KeepAspectRatio);
            const QRectF target(room.center().x() - size.width() / 2, room.center().y() - size.height() / 2,
                                size.width(), size.height());
            painter.drawImage(target, cell.image);
        }
        if (!cell.text.isEmpty()) {
            painter.setPen(palette().color(QPalette::Text));
            painter.drawText(r, Qt::AlignCenter, cell.text);
        }
    }
}

void ThemeGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int index = indexAt(event->position().toPoint());
    // The grid does not change the selected flag itself; the source decides what a click means.
    if (index >= 0 && m_source)
        m_source->didSelectCellAtIndex(index);
    event->accept();
}
