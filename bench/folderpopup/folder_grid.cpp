// SPDX-License-Identifier: GPL-3.0-or-later
// folder-grid: a folder grid of 10,000 entries with 64-pixel icons in a 600 x 400 scroll view.
// Prints the time of a reload, the cells that exist after it, the time of one scroll step (median
// and worst of a scroll through every row, 60 points a step), how many cells the whole scroll made,
// and the time to paint the view (median of 50). Then a folder level of 1,000 files on disk, shown:
// the time from a Finder label set on one file from outside (the extended attribute written
// directly, as another program does) to its cell drawn again with the label, with the watching's
// own delays as the program has them, and the wakeups in three idle seconds after. Runs on the
// offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "folderpopup/grid/gridcollectionviewcell.h"
#include "folderpopup/levels/skpviewcontroller.h"
#include "folderpopup/views/skpcollectionview.h"
#include "folderpopup/views/skpscrollview.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>

#include <sys/xattr.h>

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

// Counts what wakes the application (timers, sockets) and when a widget was last painted.
class EventCounter : public QObject
{
public:
    int wakeups = 0;
    qint64 lastPaint = -1;
    QElapsedTimer clock;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer || event->type() == QEvent::SockAct || event->type() == QEvent::ZeroTimerEvent)
            ++wakeups;
        if (event->type() == QEvent::Paint)
            lastPaint = clock.nsecsElapsed();
        return false;
    }
};

void waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

void labelToRedrawnCell()
{
    constexpr int kFiles = 1000;
    QTemporaryDir dir;
    for (int i = 0; i < kFiles; ++i) {
        QFile file(dir.filePath(QStringLiteral("file-%1.txt").arg(i, 4, 10, QLatin1Char('0'))));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
    SKPViewController level(QUrl::fromLocalFile(dir.path()), nullptr, {});
    level.view()->resize(600, 400);
    level.view()->show();
    waitFor([] { return false; }, 1500); // icons load, the first paints pass
    const SKPItemEntryPtr first = level.itemForIndex(0);
    if (!first) {
        std::printf("label to redrawn cell: the level listed nothing\n");
        return;
    }
    EventCounter counter;
    counter.clock.start();
    qApp->installEventFilter(&counter);
    QByteArray info(32, '\0');
    info[9] = char(6 << 1); // the red label
    const QByteArray path = QFile::encodeName(first->url.toLocalFile());
    const qint64 set = counter.clock.nsecsElapsed();
    if (::setxattr(path.constData(), "user.com.apple.FinderInfo", info.constData(), size_t(info.size()), 0) != 0) {
        std::printf("label to redrawn cell: no user extended attributes in %s\n", qPrintable(dir.path()));
        qApp->removeEventFilter(&counter);
        return;
    }
    // The entries take the label before the grid is asked to draw them.
    qint64 labelled = -1;
    QObject::connect(&level, &SKPViewController::entriesChanged, &counter, [&] {
        const SKPItemEntryPtr entry = level.itemForIndex(0);
        if (labelled < 0 && entry && !entry->colors.isEmpty())
            labelled = counter.clock.nsecsElapsed();
    });
    waitFor([&] { return labelled >= 0 && counter.lastPaint > labelled; }, 10000);
    const bool redrawn = labelled >= 0 && counter.lastPaint > labelled;
    waitFor([] { return false; }, 4000);
    counter.wakeups = 0;
    waitFor([] { return false; }, 3000);
    qApp->removeEventFilter(&counter);
    std::printf("label set on a file (%d in the folder) to its cell redrawn: %s%.0f ms; idle wakeups in 3 s: %d\n", kFiles,
                redrawn ? "" : "NOT REDRAWN after", double((redrawn ? counter.lastPaint : counter.clock.nsecsElapsed()) - set) / 1e6,
                counter.wakeups);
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
    scroll.hide();
    labelToRedrawnCell();
    return 0;
}
