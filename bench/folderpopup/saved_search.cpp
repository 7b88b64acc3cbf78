// SPDX-License-Identifier: GPL-3.0-or-later
// saved-search-bench [--folders N] [--files M] [--dir PATH]: makes a tree of M files in N folders
// (default 100,000 in 5,000; text, notes, pictures, PDFs; dates over the last 60 days; one text
// file in 50 holds "needle") and prints, for a name query, a date query and a text-content query,
// the time to the first result and to the full results of a saved search, beside `find` (and
// `grep -rl` for contents) on the same tree, with the ratio. Then, with the query live: the time
// from creating a new matching file to its arrival (five times, the median), and the CPU time the
// process spends in three idle seconds. The tree is read warm (each tool runs once before it is
// timed).

#include "platform/storage/metadataquery.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <utime.h>

namespace {

// User and system time summed over every thread of the process, so work done on worker threads
// counts too.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// File i goes into folder i % folders, so the files spread evenly, and its suffix follows i % 8.
// Everything derives from the number, so the same counts give the same names and contents.
void makeTree(const QString &root, int folders, int files)
{
    static const char *const kSuffixes[] = {"txt", "md", "png", "pdf", "rtf", "txt", "jpg", "csv"};
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // Folders are grouped by the square root of their count: 5,000 gives 70 to a group, so
    // folder-101 lies in top-1. The live test in main repeats this formula to find its folders.
    const int perTop = std::max(1, int(std::sqrt(double(folders))));
    for (int f = 0; f < folders; ++f)
        QDir().mkpath(QStringLiteral("%1/top-%2/folder-%3").arg(root).arg(f / perTop).arg(f));
    for (int i = 0; i < files; ++i) {
        const int f = i % folders;
        const char *suffix = kSuffixes[i % 8];
        const QString path = QStringLiteral("%1/top-%2/folder-%3/file-%4.%5").arg(root).arg(f / perTop).arg(f).arg(i).arg(QLatin1StringView(suffix));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            continue;
        // These three remainders are the txt and md suffixes. A multiple of 50 leaves an even
        // remainder by 8, so only 0 can meet both tests: the needle lands in each file whose
        // number divides by 200, 500 of 100,000.
        if (i % 8 == 0 || i % 8 == 1 || i % 8 == 5)
            file.write(i % 50 == 0 ? "a line of text with the needle in it\n" : "a line of ordinary text, nothing more\n");
        else
            file.write("\x89PNG....");
        // Closing flushes the buffered write, which would otherwise come after utime and reset the
        // date to now.
        file.close();
        // File 61 is dated one day and one hour back; the extra hour keeps even the newest files
        // in the past.
        const qint64 when = now - qint64(i % 60) * 86400 - 3600;
        struct utimbuf t {when, when};
        ::utime(QFile::encodeName(path).constData(), &t);
    }
}

// Times are in milliseconds; -1 stands for a moment that never came, such as the first output of a
// tool that printed nothing.
struct Timing {
    double first = -1, full = -1;
    int count = 0;
};

Timing runQuery(const QString &text, const QString &root)
{
    Timing t;
    const std::optional<platform::SavedSearch> search = platform::SavedSearch::parse(text);
    if (!search)
        return t;
    platform::MetadataQuery query(*search, {root});
    QSignalSpy finished(&query, &platform::MetadataQuery::didFinishGathering);
    QElapsedTimer clock;
    clock.start();
    query.start(false);
    // Runs the event loop until gathering ends or ten minutes pass. The outcome is not checked, so
    // a timeout shows as a full time near 600,000 ms.
    finished.wait(600000);
    t.full = double(clock.nsecsElapsed()) / 1e6;
    t.first = query.firstResultSeconds() * 1000;
    t.count = query.resultCount();
    return t;
}

// Counts one result per line of standard output; error messages stay on their own channel and out
// of the count. A program that fails to start skips the loop and returns a count of 0.
Timing runTool(const QString &program, const QStringList &arguments)
{
    Timing t;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    process.waitForStarted();
    QByteArray out;
    // Goes on after the process has exited until its last output is read. The first time is that
    // of the first chunk to arrive, which may hold many matches.
    while (process.state() != QProcess::NotRunning || process.bytesAvailable()) {
        process.waitForReadyRead(50);
        const QByteArray chunk = process.readAllStandardOutput();
        if (!chunk.isEmpty() && t.first < 0)
            t.first = double(clock.nsecsElapsed()) / 1e6;
        out += chunk;
        if (process.state() == QProcess::NotRunning && !process.bytesAvailable())
            break;
    }
    t.full = double(clock.nsecsElapsed()) / 1e6;
    t.count = int(out.count('\n'));
    return t;
}

// The ratio compares the full times: 50 ms against the tool's 100 ms prints 0.50, so below 1 the
// saved search was quicker.
void row(const char *what, const Timing &ours, const Timing &theirs, const char *tool)
{
    std::printf("%-8s saved search: first %8.1f ms, all %8.1f ms, %6d results | %-8s first %8.1f ms, all %8.1f ms, %6d | ratio %.2f\n",
                what, ours.first, ours.full, ours.count, tool, theirs.first, theirs.full, theirs.count,
                theirs.full > 0 ? ours.full / theirs.full : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int folders = 5000, files = 100000;
    QString dir;
    const QStringList args = app.arguments();
    // Options are read in pairs, so a last option without a value is ignored and an unknown one
    // takes its value with it.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--folders")
            folders = args.at(i + 1).toInt();
        else if (args.at(i) == u"--files")
            files = args.at(i + 1).toInt();
        else if (args.at(i) == u"--dir")
            dir = args.at(i + 1);
    }
    // Removed with its contents when main returns; a tree made under --dir stays.
    QTemporaryDir temporary;
    const QString root = (dir.isEmpty() ? temporary.path() : dir) + QStringLiteral("/tree");
    QElapsedTimer clock;
    clock.start();
    makeTree(root, folders, files);
    std::printf("tree: %d files in %d folders, made in %.1f s\n", files, folders, double(clock.elapsed()) / 1000);

    const QString since = QDateTime::currentDateTime().addDays(-3).date().startOfDay().toString(Qt::ISODate);
    // The name pattern matches file-37.txt, file-77.txt and so on, one in 40. The find for dates
    // has no type filter, so it also lists the folders, which were just made.
    struct Query {
        const char *what;
        QString query;
        QString program;
        QStringList arguments;
        const char *tool;
    } const queries[] = {
        {"name", QStringLiteral("kMDItemFSName == \"*7.txt\""), QStringLiteral("find"),
         {root, QStringLiteral("-name"), QStringLiteral("*7.txt")}, "find"},
        {"date", QStringLiteral("kMDItemFSContentChangeDate > $time.today(-3)"), QStringLiteral("find"),
         {root, QStringLiteral("-newermt"), since}, "find"},
        {"content", QStringLiteral("kMDItemTextContent == \"*needle*\""), QStringLiteral("grep"),
         {QStringLiteral("-rl"), QStringLiteral("needle"), root}, "grep -rl"},
    };
    for (const Query &q : queries) {
        (void)runTool(q.program, q.arguments); // warm
        (void)runQuery(q.query, root);
        // The two calls may run in either order, but not interleaved, so neither tool competes
        // with the other while timed.
        row(q.what, runQuery(q.query, root), runTool(q.program, q.arguments), q.tool);
    }

    // Live: new matching files, and the idle process.
    const std::optional<platform::SavedSearch> search = platform::SavedSearch::parse(QStringLiteral("kMDItemFSName == \"*7.txt\""));
    platform::MetadataQuery live(*search, {root});
    QSignalSpy finished(&live, &platform::MetadataQuery::didFinishGathering);
    live.start(true);
    finished.wait(600000);
    std::printf("live: %d folders watched%s\n", live.watchCount(), live.notes().isEmpty() ? "" : qPrintable(QStringLiteral(" (") + live.notes().join(u' ') + u')'));
    QList<double> arrivals;
    for (int k = 0; k < 5; ++k) {
        // With 5,000 folders, k = 1 gives folder-101, which is in top-1. For k = 3, folder-303 is
        // in top-4, so the path falls back to top-3/folder-3; that does not exist, and the file
        // goes into top-0/folder-0 instead.
        const QString path = QStringLiteral("%1/top-%2/folder-%3/new-%4-7.txt").arg(root).arg(k).arg(k * 101 % folders / std::max(1, int(std::sqrt(double(folders)))) == k ? k * 101 % folders : k).arg(k);
        const QString folder = QFileInfo(path).path();
        const QString target = QDir(folder).exists() ? path : QStringLiteral("%1/top-0/folder-0/new-%2-7.txt").arg(root).arg(k);
        QElapsedTimer arrival;
        // Started before the file is created, so the arrival time includes making and writing it.
        arrival.start();
        QFile file(target);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        file.close();
        bool seen = false;
        while (!seen && arrival.elapsed() < 10000) {
            // Lets the query handle its events between looks at the results; the wait limits the
            // precision to about 5 ms.
            QTest::qWait(5);
            for (const platform::SavedSearchResult &r : *live.results()) {
                if (r.path == target) {
                    seen = true;
                    break;
                }
            }
        }
        arrivals.append(seen ? double(arrival.nsecsElapsed()) / 1e6 : -1);
    }
    // Files not seen within ten seconds count as -1 and sort first: with two of them the median is
    // the quickest real arrival, with three it is -1.
    std::sort(arrivals.begin(), arrivals.end());
    std::printf("live: a new matching file shows after %.0f ms (median of 5; %.0f to %.0f)\n", arrivals.at(2), arrivals.first(), arrivals.last());
    // Idle in the event loop itself (QTest::qWait would wake every few milliseconds).
    const double before = cpuSeconds();
    QTimer::singleShot(3000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("idle: %.1f ms of CPU in 3 s with the query live\n", (cpuSeconds() - before) * 1000);
    live.stop();
    return 0;
}
