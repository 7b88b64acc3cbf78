// SPDX-License-Identifier: GPL-3.0-or-later
// bench-startup [--notes N[@SCALE] ...] [--idle S] [--runs R] [--program PATH]: starts the real
// program on documents folders of N generated notes (default 1,000, 10,000 and 30,000 at scale 1
// and 1,000 at scale 2; each in a fresh temporary HOME; SCALE goes to QT_SCALE_FACTOR) and prints,
// as the median of R runs (default 3) with the spread of the runs:
//   - the time from exec to every tab mapped, and to the log's "notes shown" (every tab made and
//     asked to map);
//   - the time until the start's work was done (the first second in which the program used no CPU);
//   - the memory then of the program (proportional set size), and how much the X server's private
//     memory grew;
//   - the CPU the program used over the S idle seconds after that (default 60);
//   - the time from SIGTERM to its exit.
// The waits are limited by the count (20 s and 2 ms a note); a program still running at the end
// is killed and reaped, never left behind.
// Needs an X display: run it inside tests/e2e/xsession.sh, which also names the X server's process.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdio>
#include <cstdlib>
#include <signal.h>
#include <unistd.h>
#include <vector>

namespace {

void writeNote(const QString &path, int index)
{
    const int anchor = index % 4;
    double along = std::fmod(0.1 + index * 0.618034, 1.0);
    along = std::clamp(along, 0.001, 0.999);
    const double lx = anchor == 2 ? 0 : anchor == 3 ? 1 : along;
    const double ly = anchor == 0 ? 0 : anchor == 1 ? 1 : along;
    const QByteArray record = QStringLiteral(
        "{\"anchor\":%1,\"windowWidth\":300,\"windowHeight\":200,\"detached\":false,\"expanded\":false,"
        "\"vertical\":true,\"headerPositionX\":0,\"headerPositionY\":0,\"locationX\":\"%2\",\"locationY\":\"%3\","
        "\"screenIndex\":0}")
                                  .arg(anchor)
                                  .arg(lx)
                                  .arg(ly)
                                  .toUtf8()
                                  .replace("{", "\\{")
                                  .replace("}", "\\}");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write("{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
               "{\\colortbl;\\red255\\green255\\blue255;}\n{\\info{\\doccomm ");
    file.write(record);
    file.write("}}\\f0\\fs24 \\cf0 Note ");
    file.write(QByteArray::number(index));
    file.write(" with a line of text to read.}\n");
}

// The viewable windows of class instance "skiffpane" anywhere in the tree (as `xdotool search
// --onlyvisible --classname` counts them). The tree is read a level at a time, and every window's
// attributes and class of a level are asked for together: a few round trips, however many
// windows, so that the count itself costs the display almost nothing (xdotool asks window by
// window and takes a second for a thousand).
int visibleTabs(xcb_connection_t *c, xcb_window_t root)
{
    int count = 0;
    std::vector<xcb_window_t> level{root};
    while (!level.empty()) {
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(level.size());
        for (const xcb_window_t w : level)
            trees.push_back(xcb_query_tree(c, w));
        std::vector<xcb_window_t> children;
        for (const xcb_query_tree_cookie_t cookie : trees) {
            if (xcb_query_tree_reply_t *reply = xcb_query_tree_reply(c, cookie, nullptr)) {
                const xcb_window_t *ids = xcb_query_tree_children(reply);
                children.insert(children.end(), ids, ids + xcb_query_tree_children_length(reply));
                std::free(reply);
            }
        }
        std::vector<xcb_get_window_attributes_cookie_t> attributes;
        std::vector<xcb_get_property_cookie_t> classes;
        for (const xcb_window_t w : children) {
            attributes.push_back(xcb_get_window_attributes(c, w));
            classes.push_back(xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64));
        }
        level.clear();
        for (size_t i = 0; i < children.size(); ++i) {
            xcb_get_window_attributes_reply_t *a = xcb_get_window_attributes_reply(c, attributes[i], nullptr);
            xcb_get_property_reply_t *p = xcb_get_property_reply(c, classes[i], nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            const QByteArray instance =
                p ? QByteArray(static_cast<const char *>(xcb_get_property_value(p)), xcb_get_property_value_length(p))
                        .split('\0')
                        .value(0)
                  : QByteArray();
            if (viewable && instance == "skiffpane")
                ++count;
            else if (viewable)
                level.push_back(children[i]);
            std::free(a);
            std::free(p);
        }
    }
    return count;
}

// Proportional set size in MiB: shared pages count in part, as they cost the machine.
double pssMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (pid <= 0 || !rollup.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Pss:"))
            return double(line.mid(4).trimmed().split(' ').first().toLongLong()) / 1024.0;
    }
    return -1;
}

// Private memory in MiB (USS): the X server's shared pages are also counted by every other X
// server on the machine, so its PSS moves with them.
double privateMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (pid <= 0 || !rollup.open(QIODevice::ReadOnly))
        return -1;
    qint64 kb = 0;
    for (const QByteArray &line : rollup.readAll().split('\n')) {
        if (line.startsWith("Private_Clean:") || line.startsWith("Private_Dirty:"))
            kb += line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
    }
    return double(kb) / 1024.0;
}

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which may hold spaces: utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct Row
{
    int notes = 0;
    double scale = 1;
};

// NaN where a run could not measure it.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
struct Run
{
    double mappedMs = kNone;
    double shownMs = kNone;
    double programMiB = kNone;
    double serverGrowthMiB = kNone;
    double idleCpuPercent = kNone;
    double quitMs = kNone;
    double settledMs = kNone;
};

// Median and half the spread of what the runs measured; "-" when a run could not measure it.
QString figure(std::vector<double> values, int precision)
{
    if (std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); }))
        return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    const double median = values[values.size() / 2];
    if (values.size() == 1)
        return QString::number(median, 'f', precision);
    return QStringLiteral("%1 ±%2").arg(QString::number(median, 'f', precision),
                                        QString::number((values.back() - values.front()) / 2, 'f', precision));
}

Run measure(const QString &program, const Row &row, double idle, xcb_connection_t *display, xcb_window_t root)
{
    Run run;
    QTemporaryDir home;
    const QString notes = home.filePath(QStringLiteral(".local/share/Skiffpane"));
    QDir().mkpath(notes);
    QDir().mkpath(home.filePath(QStringLiteral("run")));
    QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Not the first run: no welcome window joins the tabs.
    QDir().mkpath(home.filePath(QStringLiteral(".config")));
    QFile settings(home.filePath(QStringLiteral(".config/app.skiffpane.Skiffpane.plist")));
    if (settings.open(QIODevice::WriteOnly))
        settings.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>FirstRun</key><true/></dict></plist>\n");
    settings.close();
    for (int i = 0; i < row.notes; ++i)
        writeNote(QDir(notes).filePath(QStringLiteral("note %1.rtf").arg(i)), i);

    const qint64 server = qEnvironmentVariableIntValue("SKP_XSERVER_PID");
    const double serverBefore = privateMiB(server);

    QProcess skiffpane;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    if (row.scale != 1)
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(row.scale));
    else
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
    skiffpane.setProcessEnvironment(env);
    skiffpane.setProcessChannelMode(QProcess::MergedChannels);
    skiffpane.setStandardOutputFile(home.filePath(QStringLiteral("log")));

    // Long enough for the count, and not forever.
    const qint64 limitMs = 20000 + 2 * qint64(row.notes);
    QElapsedTimer clock;
    clock.start();
    skiffpane.start(program, {});
    if (!skiffpane.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        return run;
    }
    const qint64 pid = skiffpane.processId();
    // The program logs "notes shown" once every tab was made and asked to map. Only then is the
    // display polled: each poll reads every window's attributes, and polling earlier would
    // hold up the very X server the start is waiting on.
    while (clock.elapsed() < limitMs && skiffpane.state() == QProcess::Running) {
        QFile log(home.filePath(QStringLiteral("log")));
        if (log.open(QIODevice::ReadOnly) && log.readAll().contains("notes shown")) {
            run.shownMs = double(clock.elapsed());
            break;
        }
        QThread::msleep(5);
    }
    while (!std::isnan(run.shownMs) && clock.elapsed() < limitMs) {
        if (visibleTabs(display, root) >= row.notes) {
            run.mappedMs = double(clock.elapsed());
            break;
        }
        QThread::msleep(10);
    }
    if (!std::isnan(run.mappedMs)) {
        // Mapped is not done: the tabs' pictures are drawn after. Settled is the first second
        // in which the program used no CPU; only then is it weighed and watched while idle.
        double before = cpuSeconds(pid);
        while (clock.elapsed() < 2 * limitMs) {
            QThread::msleep(1000);
            const double now = cpuSeconds(pid);
            if (now - before < 0.005) {
                run.settledMs = double(clock.elapsed()) - 1000;
                break;
            }
            before = now;
        }
        run.programMiB = pssMiB(pid);
        const double serverAfter = privateMiB(server);
        if (serverBefore >= 0 && serverAfter >= 0)
            run.serverGrowthMiB = serverAfter - serverBefore;
        const double cpu0 = cpuSeconds(pid);
        QThread::usleep(static_cast<unsigned long>(idle * 1e6));
        run.idleCpuPercent = (cpuSeconds(pid) - cpu0) / idle * 100.0;
    }
    QElapsedTimer quit;
    quit.start();
    ::kill(static_cast<pid_t>(pid), SIGTERM);
    if (skiffpane.waitForFinished(static_cast<int>(limitMs)))
        run.quitMs = double(quit.elapsed());
    else {
        std::fprintf(stderr, "%d notes: the program did not quit within %lld ms of SIGTERM; killed\n", row.notes,
                     static_cast<long long>(limitMs));
        skiffpane.kill();
        skiffpane.waitForFinished(5000);
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<Row> rows;
    double idle = 60;
    int runs = 3;
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("skiffpane"));
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--notes") && i + 1 < args.size()) {
            const QStringList parts = args.at(++i).split(u'@');
            rows.append({parts.at(0).toInt(), parts.size() > 1 ? parts.at(1).toDouble() : 1.0});
        } else if (args.at(i) == QLatin1String("--idle") && i + 1 < args.size()) {
            idle = args.at(++i).toDouble();
        } else if (args.at(i) == QLatin1String("--runs") && i + 1 < args.size()) {
            runs = std::max(1, args.at(++i).toInt());
        } else if (args.at(i) == QLatin1String("--program") && i + 1 < args.size()) {
            program = args.at(++i);
        }
    }
    if (rows.isEmpty())
        rows = {{1000, 1}, {10000, 1}, {30000, 1}, {1000, 2}};
    int screenNumber = 0;
    xcb_connection_t *display = qEnvironmentVariableIsEmpty("DISPLAY") ? nullptr : xcb_connect(nullptr, &screenNumber);
    if (!display || xcb_connection_has_error(display)) {
        std::fprintf(stderr, "bench-startup needs an X display (run it inside tests/e2e/xsession.sh)\n");
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(display));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;

    if (qEnvironmentVariableIsEmpty("SKP_XSERVER_PID"))
        std::printf("the X server's process is not named (SKP_XSERVER_PID): its growth is not measured\n");
    std::printf("%d run(s) a row, medians ± half the spread; CPU over %.0f idle seconds\n", runs, idle);
    std::printf("%8s %6s %16s %14s %14s %16s %18s %12s %12s\n", "notes", "scale", "all mapped ms", "logged ms",
                "settled ms", "program MiB", "X server +MiB", "idle CPU %", "quit ms");
    for (const Row &row : rows) {
        std::vector<double> mapped, shown, settled, mib, server, cpu, quit;
        for (int r = 0; r < runs; ++r) {
            const Run run = measure(program, row, idle, display, root);
            mapped.push_back(run.mappedMs);
            shown.push_back(run.shownMs);
            settled.push_back(run.settledMs);
            mib.push_back(run.programMiB);
            server.push_back(run.serverGrowthMiB);
            cpu.push_back(run.idleCpuPercent);
            quit.push_back(run.quitMs);
        }
        std::printf("%8d %6s %16s %14s %14s %16s %18s %12s %12s\n", row.notes, qPrintable(QString::number(row.scale)),
                    qPrintable(figure(mapped, 0)), qPrintable(figure(shown, 0)), qPrintable(figure(settled, 0)),
                    qPrintable(figure(mib, 1)),
                    qPrintable(figure(server, 1)), qPrintable(figure(cpu, 2)), qPrintable(figure(quit, 0)));
        std::fflush(stdout);
    }
    xcb_disconnect(display);
    return 0;
}
