// SPDX-License-Identifier: GPL-3.0-or-later
// bench-startup [--notes N ...] [--idle S] [--settle S] [--program PATH]: starts the real program on
// documents folders of N generated notes (default 0, 100 and 1,000; each in a fresh temporary HOME)
// and prints the time from exec to every tab mapped (and to the log's "notes shown", when every
// tab was made and asked to map), the resident memory then, the CPU used over the
// first S seconds after that (default 10), and over S seconds more once the first ones are over.
// Needs an X display: run it inside tests/e2e/xsession.sh.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <unistd.h>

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

int visibleTabs()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--classname"), QStringLiteral("^skiffpane$")});
    search.waitForFinished(5000);
    return int(search.readAllStandardOutput().count('\n'));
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
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "bench-startup needs an X display (run it inside tests/e2e/xsession.sh)\n");
        return 2;
    }

    std::printf("%8s %14s %14s %14s %12s %12s %14s\n", "notes", "all mapped ms", "logged ms", "resident MB",
                "CPU % then", "CPU % idle", "MB per 1000");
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
            if (visibleTabs() >= n) {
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
        if (n == 0)
            emptyMb = mb;
        std::printf("%8d %14lld %14lld %14.1f %12.2f %12.2f %14s\n", n, static_cast<long long>(mappedMs),
                    static_cast<long long>(shownMs), mb, cpu, idleCpu,
                    n > 0 && emptyMb > 0 ? qPrintable(QString::number((mb - emptyMb) * 1000.0 / n, 'f', 1)) : "-");
        std::fflush(stdout);
        skiffpane.terminate();
        skiffpane.waitForFinished(10000);
    }
    return 0;
}
