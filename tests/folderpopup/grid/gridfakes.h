// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A data source that serves plain cells and a delegate that records what it is told.

#include "folderpopup/grid/gridcollectionview.h"
#include "folderpopup/grid/gridcollectionviewcell.h"

#include <QString>
#include <QStringList>

// Feeds a grid view and records what the view reports back. As data source it announces `count`
// cells and fills them with text; as delegate it appends a line such as "select 3" to `calls`, in
// the order of arrival. A test sets `count` and `withoutCell`, drives the view, then reads the
// counters or `take()`.
class FakeGridSource : public GridCollectionViewDataSource, public GridCollectionViewDelegate
{
public:
    qsizetype count = 0;
    int cellsMade = 0;
    int cellsAsked = 0;
    /// Indexes for which no cell is given.
    QList<qsizetype> withoutCell;
    QStringList calls;

    qsizetype numberOfCellsInCollectionView(GridCollectionView &) override { return count; }
    GridCollectionViewCell *cellForIndex(GridCollectionView &view, qsizetype index) override
    {
        // Counted before the refusal below, so indexes in `withoutCell` count as asked too.
        ++cellsAsked;
        if (withoutCell.contains(index))
            return nullptr;
        // `cellsMade` grows only when no cell can be reused, which lets a test measure recycling.
        GridCollectionViewCell *cell = view.dequeueReusableCellWithIdentifier(QStringLiteral("Cell"));
        if (!cell) {
            cell = new GridCollectionViewCell(QStringLiteral("Cell"));
            ++cellsMade;
        }
        // Set on reused cells as well, which would otherwise keep the text of their former index.
        cell->setText(QStringLiteral("Entry %1").arg(index));
        return cell;
    }
    void didSelectCellAtIndex(GridCollectionView &, qsizetype index) override { calls << QStringLiteral("select %1").arg(index); }
    void didDoubleClickedCellAtIndex(GridCollectionView &, qsizetype index) override
    {
        calls << QStringLiteral("double %1").arg(index);
    }
    void didDeselectCellAtIndex(GridCollectionView &, qsizetype index) override
    {
        calls << QStringLiteral("deselect %1").arg(index);
    }
    void keyEventForCellAtIndex(GridCollectionView &, QKeyEvent *, qsizetype index) override
    {
        calls << QStringLiteral("key %1").arg(index);
    }
    // Empties the record, so the next call returns just what came since.
    QStringList take()
    {
        QStringList taken = calls;
        calls.clear();
        return taken;
    }
};
