// SPDX-License-Identifier: GPL-3.0-or-later
// folder-grid: a folder grid of 10,000 entries with 64-pixel icons in a 600 x 400 scroll view.
// Prints the time of a reload, the cells that exist after it, the time of one scroll step (median
// and worst of a scroll through every row, 60 points a step), how many cells the whole scroll made,
// and the time to paint the view (median of 50). Runs on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include "folderpopup/grid/gridcollectionviewcell.h"
#include "folderpopup/views/skpcollectionview.h"
#include "folderpopup/views/skpscrollview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class Level : public SKPCollectionViewDataSource, public SKPCollectionViewDelegate
{
public:
    explicit Level(int count)
    {
        QImage icon(64, 64, QImage::Format_ARGB32_Premultiplied);
        icon.fill(QColor(90, 140, 200));
        for (int i = 0; i < count; ++i) {
            auto entry = std::make_shared<SKPItemEntry>();
            entry->name = QStringLiteral("Document number %1 with a longer name.txt").arg(i);
            entry->url = QUrl::fromLocalFile(QStringLiteral("/tmp/folder/%1.txt").arg(i));
            entry->icon = icon;
            entries.push_back(entry);
        }
    }
    qsizetype numberOfCellsInCollectionView(GridCollectionView &) override { return qsizetype(entries.size()); }
    GridCollectionViewCell *cellForIndex(GridCollectionView &view, qsizetype index) override
    {
        GridCollectionViewCell *cell = view.dequeueReusableCellWithIdentifier(QStringLiteral("Cell-0"));
        if (!cell) {
            cell = new GridCollectionViewCell(QStringLiteral("Cell-0"));
            ++made;
        }
        cell->setText(entries[size_t(index)]->name);
        cell->setImage(entries[size_t(index)]->icon);
        return cell;
    }
    SKPItemEntryPtr itemForIndex(GridCollectionView &, qsizetype index) override { return entries[size_t(index)]; }

    std::vector<SKPItemEntryPtr> entries;
    int made = 0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    constexpr int kEntries = 10000;
    Level level(kEntries);
    SKPScrollView scroll;
    auto *grid = new SKPCollectionView;
    grid->setAllowsSelection(false);
    grid->setDataSource(&level);
    grid->setDelegate(&level);
    scroll.setCollectionView(grid);
    scroll.resize(600, 400);
    scroll.show();
    grid->setCellSize(QSizeF(90, 90));

    QElapsedTimer timer;
    timer.start();
    grid->reloadData();
    const double reloadMs = double(timer.nsecsElapsed()) / 1e6;
    const auto cellsAfterReload = grid->visibleCells().size();

    std::vector<double> steps;
    QScrollBar *bar = scroll.verticalScrollBar();
    const int before = level.made;
    for (int value = 0; value <= bar->maximum(); value += 60) {
        timer.restart();
        bar->setValue(value);
        steps.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    const int madeWhileScrolling = level.made - before;

    std::vector<double> paints;
    QImage frame(scroll.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 50; ++i) {
        timer.restart();
        scroll.render(&frame);
        paints.push_back(double(timer.nsecsElapsed()) / 1e6);
    }

    std::printf("folder grid: %d entries, %lld columns, %lld rows\n", kEntries, qlonglong(grid->numberOfColumns()),
                qlonglong(grid->numberOfRows()));
    std::printf("reload: %.2f ms, %lld cells after it\n", reloadMs, qlonglong(cellsAfterReload));
    std::printf("scroll step (%zu steps of 60 points): median %.3f ms, worst %.3f ms; cells made while scrolling: %d\n",
                steps.size(), median(steps), steps.empty() ? 0.0 : *std::max_element(steps.begin(), steps.end()),
                madeWhileScrolling);
    std::printf("paint of the view: median %.2f ms\n", median(paints));
    std::printf("cells in all: %d\n", level.made);
    return 0;
}
