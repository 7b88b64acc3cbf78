// SPDX-License-Identifier: GPL-3.0-or-later
// list-folder [--files N ...]: makes folders of N files (default 1,000 and 10,000; a few kinds of
// file, a tenth of them folders) and prints, for each, the time of a folder level's full listing
// (names, types, dates and tags of every entry) cold and warm, of sorting it by each key, and of
// one change-tracking reconciliation (a shallow listing compared by URL). The level does all of
// this on the main thread, so these are the pauses a folder of that size costs.
// Then, for an unfolded folder item two folders below a folder that is renamed: the time from the
// rename to the item showing its folder again from the new place (with the watching's own delays
// as the program has them), and the wakeups of the item's timers and watches in three idle seconds.

#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "folderpopup/levels/ktfolderwindowcontroller.h"
#include "folderpopup/levels/skplevelentry.h"
#include "folderpopup/levels/skpnavigationcontroller.h"
#include "folderpopup/levels/skpviewcontroller.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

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

// A level unfolded on a folder of `count` files: the time until it shows its first cells and until
// it has every entry, and the longest the main thread was kept from its events meanwhile (the
// level's making included).
void unfoldLarge(int count)
{
    QTemporaryDir dir;
    fill(dir.path(), count);
    SKPViewController::setCollectionFactory([](SKPViewController &) { return std::unique_ptr<SKPLevelCollection>(); });
    KTDocument document;
    document.setFileType(FolderDocumentType);
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(FolderDocumentType);
    model->setFolderURL(QUrl::fromLocalFile(dir.path()));
    document.setModel(std::move(model));
    QElapsedTimer timer;
    timer.start();
    SKPViewController level(QUrl::fromLocalFile(dir.path()), &document, {});
    qint64 longest = timer.nsecsElapsed();
    qint64 first = level.images().isEmpty() ? -1 : longest;
    while (level.isListing()) {
        const qint64 before = timer.nsecsElapsed();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const qint64 after = timer.nsecsElapsed();
        longest = std::max(longest, after - before);
        if (first < 0 && !level.images().isEmpty())
            first = after;
    }
    std::printf("%8d %10.1fms %10.1fms %10.1fms %10lld\n", count, double(first) / 1e6, double(timer.nsecsElapsed()) / 1e6,
                double(longest) / 1e6, qlonglong(level.images().size()));
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    std::printf("\n%8s %12s %12s %12s %10s\n", "files", "first cells", "all listed", "longest block", "entries");
    for (const int count : arguments.contains(QStringLiteral("--files")) ? sizes : QList<int>{100000})
        unfoldLarge(count);
    std::printf("\n%8s %10s %12s %10s\n", "files", "", "rename->shown", "idle wakeups (3 s)");
    for (const int count : std::as_const(sizes))
        followRenamedGrandparent(count);
    return 0;
}
