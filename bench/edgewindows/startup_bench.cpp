// SPDX-License-Identifier: GPL-3.0-or-later
// bench-startup [--notes N ...] [--idle S] [--settle S] [--program PATH]: starts the real program on
// documents folders of N generated notes (default 0, 100 and 1,000; each in a fresh temporary HOME)
// and prints the time from exec to every tab mapped (and to the log's "notes shown", when every
// tab was made and asked to map), the resident memory then, the CPU used over the
// first S seconds after that (default 10), and over S seconds more once the first ones are over,
// and the resident memory at the end (once every tab was drawn).
// Needs an X display: run it inside tests/e2e/xsession.sh.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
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

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    double idle = 10;
    QString program = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("skiffpane"));
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--notes") && i + 1 < args.size())
            sizes.append(args.at(++i).toInt());
        else if (args.at(i) == QLatin1String("--idle") && i + 1 < args.size())
            idle = args.at(++i).toDouble();
        else if (args.at(i) == QLatin1String("--program") && i + 1 < args.size())
            program = args.at(++i);
    }
    if (sizes.isEmpty())
        sizes = {0, 100, 1000};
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

    std::printf("%8s %14s %14s %14s %12s %12s %14s %14s\n", "notes", "all mapped ms", "logged ms", "resident MB",
                "CPU % then", "CPU % idle", "MB per 1000", "MB at the end");
    double emptyMb = 0;
    for (const int n : sizes) {
        QTemporaryDir home;
        const QString notes = home.filePath(QStringLiteral(".local/share/Skiffpane"));
        QDir().mkpath(notes);
        QDir().mkpath(home.filePath(QStringLiteral("run")));
        QFile::setPermissions(home.filePath(QStringLiteral("run")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (int i = 0; i < n; ++i)
            writeNote(QDir(notes).filePath(QStringLiteral("note %1.rtf").arg(i)), i);

        QProcess skiffpane;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral(".local/share")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral(".cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        skiffpane.setProcessEnvironment(env);
        skiffpane.setProcessChannelMode(QProcess::MergedChannels);
        skiffpane.setStandardOutputFile(home.filePath(QStringLiteral("log")));

        QElapsedTimer clock;
        clock.start();
        skiffpane.start(program, {});
        if (!skiffpane.waitForStarted(5000)) {
            std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
            return 1;
        }
        // The program logs "notes shown" once every tab was made and asked to map. Only then is the
        // display polled: each poll reads every window's attributes, and polling earlier would
        // hold up the very X server the start is waiting on.
        qint64 shownMs = -1;
        while (clock.elapsed() < 60000) {
            QFile log(home.filePath(QStringLiteral("log")));
            if (log.open(QIODevice::ReadOnly) && log.readAll().contains("notes shown")) {
                shownMs = clock.elapsed();
                break;
            }
            QThread::msleep(5);
        }
        qint64 mappedMs = n == 0 ? shownMs : -1;
        while (n > 0 && shownMs >= 0 && clock.elapsed() < 60000) {
            if (visibleTabs(display, root) >= n) {
                mappedMs = clock.elapsed();
                break;
            }
            QThread::msleep(10);
        }
        const qint64 pid = skiffpane.processId();
        const double mb = double(residentKb(pid)) / 1024.0;
        const double cpu0 = cpuSeconds(pid);
        QThread::usleep(static_cast<unsigned long>(idle * 1e6));
        const double cpu1 = cpuSeconds(pid);
        const double cpu = (cpu1 - cpu0) / idle * 100.0;
        QThread::usleep(static_cast<unsigned long>(idle * 1e6));
        const double idleCpu = (cpuSeconds(pid) - cpu1) / idle * 100.0;
        const double endMb = double(residentKb(pid)) / 1024.0;
        if (n == 0)
            emptyMb = mb;
        std::printf("%8d %14lld %14lld %14.1f %12.2f %12.2f %14s %14.1f\n", n, static_cast<long long>(mappedMs),
                    static_cast<long long>(shownMs), mb, cpu, idleCpu,
                    n > 0 && emptyMb > 0 ? qPrintable(QString::number((mb - emptyMb) * 1000.0 / n, 'f', 1)) : "-",
                    endMb);
        std::fflush(stdout);
        skiffpane.terminate();
        skiffpane.waitForFinished(10000);
    }
    xcb_disconnect(display);
    return 0;
}
