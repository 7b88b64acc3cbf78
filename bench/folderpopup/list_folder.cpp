// SPDX-License-Identifier: GPL-3.0-or-later
// list-folder [--files N ...]: makes folders of N files (default 1,000 and 10,000; a few kinds of
// file, a tenth of them folders) and prints, for each, the time of a folder level's full listing
// (names, types, dates and tags of every entry) cold and warm, of sorting it by each key, and of
// one change-tracking reconciliation (a shallow listing compared by URL). The level does all of
// this on the main thread, so these are the pauses a folder of that size costs.

#include "folderpopup/levels/skplevelentry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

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

} // namespace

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
    return 0;
}
