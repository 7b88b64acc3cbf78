// SPDX-License-Identifier: GPL-3.0-or-later
// list-folder [--files N ...]: makes folders of N files (default 1,000 and 10,000; a few kinds of
// file, a tenth of them folders) and prints, for each, the time of a folder level's full listing
// (names, types, dates and tags of every entry) cold and warm, of sorting it by each key, and of
// one change-tracking reconciliation (a shallow listing compared by URL): the work a level hands
// its worker. Then, for a level unfolded on folders of 1,000, 10,000 and 100,000 files (or N), the
// time until its grid has its first cells and until it has them all, the longest the main thread
// was kept from its events meanwhile, and the same for one file added and shown.
// Then, for an unfolded folder item two folders below a folder that is renamed: the time from the
// rename to the item showing its folder again from the new place (with the watching's own delays
// as the program has them), and the wakeups of the item's timers and watches in three idle seconds.

#include "appsupport/xattr.h"
#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "folderpopup/levels/ktfolderwindowcontroller.h"
#include "folderpopup/levels/skplisting.h"
#include "folderpopup/levels/skpnavigationcontroller.h"
#include "folderpopup/levels/skpviewcontroller.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <ctime>

namespace {

double millisecondsOf(const std::function<void()> &work, int runs = 1)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        work();
    return double(timer.nsecsElapsed()) / 1e6 / runs;
}

void fill(const QString &folder, int count)
{
    static const char *const kSuffixes[] = {"txt", "png", "pdf", "rtf", "md", "jpg", "csv", ""};
    for (int i = 0; i < count; ++i) {
        if (i % 10 == 9) {
            QDir(folder).mkdir(QStringLiteral("folder-%1").arg(i));
            continue;
        }
        const char *suffix = kSuffixes[i % 8];
        QFile file(QStringLiteral("%1/file-%2%3%4").arg(folder).arg(i).arg(*suffix ? "." : "", QString::fromLatin1(suffix)));
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
    }
}

// Counts the timer and socket events the application delivers: what wakes it.
class WakeupCounter : public QObject
{
public:
    int wakeups = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Timer || event->type() == QEvent::SockAct || event->type() == QEvent::ZeroTimerEvent)
            ++wakeups;
        return false;
    }
};

void followRenamedGrandparent(int count)
{
    QTemporaryDir dir;
    const QString grand = dir.filePath(QStringLiteral("Grand"));
    const QString shown = grand + QStringLiteral("/Parent/Shown");
    QDir().mkpath(shown);
    fill(shown, count);
    SKPViewController::setCollectionFactory([](SKPViewController &) { return std::unique_ptr<SKPLevelCollection>(); });
    KTFolderWindowController::setSaveHandler([](KTDocument &document) { document.model()->setDirty(false); });
    KTDocument document;
    document.setFileType(FolderDocumentType);
    document.setFileURL(QUrl::fromLocalFile(dir.filePath(QStringLiteral("Item.ktskp"))));
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(FolderDocumentType);
    model->setFolderURL(QUrl::fromLocalFile(shown));
    model->setExpanded(true);
    document.setModel(std::move(model));
    KTFolderWindowController controller(&document);
    controller.loadNib();

    const QString renamed = dir.filePath(QStringLiteral("Grand Renamed"));
    const QString now = renamed + QStringLiteral("/Parent/Shown");
    const auto showsNewPlace = [&] {
        auto *root = dynamic_cast<SKPViewController *>(controller.navigationController()->topViewController());
        return root && root->folderPath() == now && root->numberOfCells() >= count;
    };
    QElapsedTimer timer;
    timer.start();
    QDir().rename(grand, renamed);
    while (!showsNewPlace() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double followed = double(timer.nsecsElapsed()) / 1e6;

    // Settled; then three seconds of nothing happening.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 4000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    WakeupCounter counter;
    qApp->installEventFilter(&counter);
    settle.restart();
    while (settle.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 3000);
    qApp->removeEventFilter(&counter);
    std::printf("%8d %s %10.0fms %10d\n", count, showsNewPlace() ? "followed  " : "NOT FOUND ", followed, counter.wakeups);
    KTFolderWindowController::setSaveHandler({});
    SKPViewController::setCollectionFactory({});
}

} // namespace

// What one unfold of a large folder costs the main thread, timed from its events: a zero-delay
// probe timer fires whenever the event loop is free, so between two firings runs one stretch of
// the program's own work. Its length is counted in the main thread's processor time (on a loaded
// machine the wall-clock gap also holds the time other processes had the core) and, apart, in
// wall-clock time. The level's making counts as a stretch too.
struct UnfoldFigures {
    double firstCells = 0; // from the start of the unfold until the grid has its first cells
    double allListed = 0;
    double longestBlock = 0; // processor time
    double longestGap = 0;   // wall clock
    double changeShown = 0;  // from a file added to the level showing it
    double changeBlock = 0;
};

qint64 threadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The longest stretches between two turns of the event loop since reset().
class BlockProbe
{
public:
    BlockProbe()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { turn(); });
        reset();
        m_timer.start();
    }
    void reset()
    {
        m_wall.restart();
        m_lastWall = 0;
        m_lastCpu = threadNanoseconds();
        longestCpu = longestWall = 0;
    }
    void turn()
    {
        const qint64 wall = m_wall.nsecsElapsed();
        const qint64 cpu = threadNanoseconds();
        longestWall = std::max(longestWall, wall - m_lastWall);
        longestCpu = std::max(longestCpu, cpu - m_lastCpu);
        m_lastWall = wall;
        m_lastCpu = cpu;
    }
    [[nodiscard]] double elapsed() const { return double(m_wall.nsecsElapsed()) / 1e6; }
    qint64 longestCpu = 0;
    qint64 longestWall = 0;

private:
    QTimer m_timer;
    QElapsedTimer m_wall;
    qint64 m_lastWall = 0;
    qint64 m_lastCpu = 0;
};

UnfoldFigures unfoldOnce(const QString &folder, int round)
{
    KTDocument document;
    document.setFileType(FolderDocumentType);
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(FolderDocumentType);
    model->setFolderURL(QUrl::fromLocalFile(folder));
    model->setSortKey(QStringLiteral("name"));
    document.setModel(std::move(model));
    const auto runUntil = [](const std::function<bool()> &done) {
        while (!done())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    };
    UnfoldFigures figures;
    BlockProbe probe;
    double first = -1;
    auto level = std::make_unique<SKPViewController>(QUrl::fromLocalFile(folder), &document, std::weak_ptr<SKPIconCache>());
    QObject::connect(level.get(), &SKPViewController::entriesChanged, [&] {
        if (first < 0 && level->numberOfCells() > 0)
            first = probe.elapsed();
    });
    level->view()->resize(320, 220);
    level->view()->show();
    probe.turn();
    runUntil([&] { return !level->isListing(); });
    figures.allListed = probe.elapsed();
    figures.firstCells = first;
    figures.longestBlock = double(probe.longestCpu) / 1e6;
    figures.longestGap = double(probe.longestWall) / 1e6;

    // One file added: the change is reconciled (a listing of the whole folder) and shown.
    QFile(QStringLiteral("%1/0-added-%2").arg(folder).arg(round)).open(QIODevice::WriteOnly);
    const int before = level->numberOfCells();
    probe.reset();
    level->fileModifiedAtPath();
    probe.turn();
    runUntil([&] { return !level->isListing() && level->numberOfCells() == before + 1; });
    figures.changeShown = probe.elapsed();
    figures.changeBlock = double(probe.longestCpu) / 1e6;
    level.reset();
    SKPIconLoader::iconLoadingQueue().waitForDone();
    QCoreApplication::processEvents();
    return figures;
}

void unfoldLarge(int count)
{
    QTemporaryDir dir;
    fill(dir.path(), count);
    QList<UnfoldFigures> runs;
    for (int round = 0; round < 3; ++round)
        runs << unfoldOnce(dir.path(), round);
    const auto median = [&runs](double UnfoldFigures::*field) {
        QList<double> values;
        for (const UnfoldFigures &run : std::as_const(runs))
            values << run.*field;
        std::sort(values.begin(), values.end());
        return values.at(values.size() / 2);
    };
    std::printf("%8d %10.1fms %10.1fms %10.1fms %10.1fms %12.1fms %10.1fms\n", count, median(&UnfoldFigures::firstCells),
                median(&UnfoldFigures::allListed), median(&UnfoldFigures::longestBlock), median(&UnfoldFigures::longestGap),
                median(&UnfoldFigures::changeShown), median(&UnfoldFigures::changeBlock));
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication app(argc, argv);
    skptest::TestServices services;
    services.installBasics();
    services.installThemes();
    QList<int> sizes;
    const QStringList arguments = app.arguments();
    for (int i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments.at(i) == u"--files")
            sizes << arguments.at(++i).toInt();
    }
    if (sizes.isEmpty())
        sizes = {1000, 10000};
    std::printf("%8s %12s %12s %10s %10s %10s %12s\n", "files", "list cold", "list warm", "by name", "by date", "by type",
                "reconcile");
    for (const int count : std::as_const(sizes)) {
        QTemporaryDir dir;
        fill(dir.path(), count);
        const auto list = [&] { return SKPListing::listFolder(dir.path(), SKPListing::tagColors).value_or(SKPItemEntries()); };
        SKPItemEntries entries;
        const double cold = millisecondsOf([&] { entries = list(); });
        const double warm = millisecondsOf([&] { entries = list(); }, 3);
        const auto sortBy = [&entries](const QString &key) {
            return millisecondsOf([&] {
                SKPItemEntries copy = entries;
                SKPListing::sort(copy, key, true);
            }, 3);
        };
        const double byName = sortBy(QStringLiteral("name"));
        const double byDate = sortBy(QStringLiteral("modDate"));
        const double byType = sortBy(QStringLiteral("filetype"));
        const double reconcile = millisecondsOf([&] {
            (void)SKPListing::reconcile(entries, SKPListing::listNames(dir.path()));
        }, 3);
        std::printf("%8d %10.1fms %10.1fms %8.1fms %8.1fms %8.1fms %10.1fms\n", count, cold, warm, byName, byDate, byType,
                    reconcile);
    }
    std::printf("\nunfolded (median of three; blocks in main-thread processor time, gap in wall-clock time)\n"
                "%8s %12s %12s %12s %12s %14s %12s\n", "files", "first cells", "all listed", "longest block", "longest gap",
                "change shown", "its block");
    for (const int count : arguments.contains(QStringLiteral("--files")) ? sizes : QList<int>{1000, 10000, 100000})
        unfoldLarge(count);
    std::printf("\n%8s %10s %12s %10s\n", "files", "", "rename->shown", "idle wakeups (3 s)");
    for (const int count : std::as_const(sizes))
        followRenamedGrandparent(count);
    return 0;
}
