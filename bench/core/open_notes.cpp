// SPDX-License-Identifier: GPL-3.0-or-later
// open-notes [--notes N ...] [--latency S]: opens documents folders of N generated notes (default
// 1,000 and 10,000; 10 KB of styled RTF each, with their JSON state) headless, each size in its own
// process, and prints the time to have every document read with its model, the peak memory, the
// time to notice and revert one note changed on disk, the time to merely read the same files, and
// the time and memory to then have every note's text at hand.
//
// open-notes --folder DIR [--list]: the same figures for an existing folder of notes; with --list,
// one JSON line per document (file, type, title, anchor, location, windowSize, themeID, textLength,
// hasAttachments). The folder is only read: nothing in it is written.

#include "appsupport/applicationfolders.h"
#include "appsupport/xattr.h"
#include "core/controller/ktdocumentcontroller.h"
#include "core/model/datamodel.h"
#include "platform/files/bookmark.h"
#include "platform/base/fileio.h"
#include "platform/data/userdefaults.h"
#include "tests/fakes/testservices.h"
#include "themes/theme.h"
#include "themes/thememanager.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// More than any note file; a file past it is no note and is not timed.
constexpr qsizetype kMaxReadBytes = qsizetype(1) << 30;

qint64 peakRssBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

QByteArray rtfEscaped(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    for (const char c : text) {
        if (c == '\\' || c == '{' || c == '}')
            out += '\\';
        out += c;
    }
    return out;
}

// About `size` bytes of RTF: paragraphs of words in several fonts, sizes, colours and styles, with
// the note's state record as the document comment.
QByteArray generatedNote(int index, int size, QRandomGenerator &random)
{
    std::unique_ptr<DataModel> model = DataModel::defaultModelForType(RTFDocumentType);
    model->setLocation({double(index % 100) / 100.0, 0});
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2639\n"
                     "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fmodern\\fcharset0 Courier;}\n"
                     "{\\colortbl;\\red255\\green255\\blue255;\\red200\\green30\\blue30;\\red20\\green90\\blue200;}\n"
                     "{\\info{\\doccomm "
                     + rtfEscaped(model->jsonData()) + "}}\n\\paperw11900\\paperh16840\\margl1440\\margr1440\n"
                     "\\pard\\tx566\\pardirnatural\\partightenfactor0\n\\f0\\fs24 \\cf0 ";
    static const char *const words[] = {"note", "edge", "tab", "window", "folder", "theme", "colour", "text",
                                        "screen", "paper", "pencil", "idea", "list", "todo", "later", "soon"};
    static const char *const styles[] = {"\\b ", "\\b0 ", "\\i ", "\\i0 ", "\\cf2 ", "\\cf3 ", "\\cf0 ",
                                         "\\f1 ", "\\f0 ", "\\fs28 ", "\\fs24 ", "\\ul ", "\\ulnone "};
    int word = 0;
    while (rtf.size() < size - 8) {
        if (word % 7 == 0)
            rtf += styles[random.bounded(int(std::size(styles)))];
        rtf += words[random.bounded(int(std::size(words)))];
        rtf += (++word % 40 == 0) ? "\\\n" : " ";
    }
    rtf += "}";
    return rtf;
}

double secondsSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e9;
}

// Reads every regular file below `folder` whole: in this process, and with `cat` itself. Links
// and special files (a FIFO, a link to /dev/zero) are not read; `cat` gets only the files read
// here, and none of its standard input.
double readTime(const QString &folder, qint64 *bytes, double *catSeconds)
{
    QStringList candidates;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        candidates << it.next();
    QStringList files;
    QElapsedTimer clock;
    clock.start();
    *bytes = 0;
    for (const QString &path : candidates) {
        if (const std::optional<QByteArray> data = platform::readRegularFile(path, kMaxReadBytes)) {
            *bytes += data->size();
            files << path;
        }
    }
    const double inProcess = secondsSince(clock);
    *catSeconds = -1;
    if (files.isEmpty())
        return inProcess;
    QProcess cat;
    cat.setStandardInputFile(QProcess::nullDevice());
    cat.setStandardOutputFile(QProcess::nullDevice());
    clock.restart();
    cat.start(QStringLiteral("cat"), QStringList{QStringLiteral("--")} + files);
    if (cat.waitForFinished(-1) && cat.exitStatus() == QProcess::NormalExit)
        *catSeconds = secondsSince(clock);
    return inProcess;
}

QJsonObject listing(const KTDocument &document)
{
    const DataModel *model = document.model();
    QJsonObject line{{QStringLiteral("file"), QFileInfo(document.fileURL().toLocalFile()).fileName()},
                     {QStringLiteral("type"), document.fileType()}};
    if (!model)
        return line;
    const Theme *theme = model->theme();
    line.insert(QStringLiteral("title"), theme && !theme->title().isEmpty() ? theme->title() : document.displayName());
    line.insert(QStringLiteral("anchor"), qint64(model->anchor()));
    line.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("x"), model->location().x},
                                                        {QStringLiteral("y"), model->location().y}});
    line.insert(QStringLiteral("windowSize"), QJsonObject{{QStringLiteral("width"), model->windowSize().width},
                                                          {QStringLiteral("height"), model->windowSize().height}});
    line.insert(QStringLiteral("themeID"), theme ? theme->identifier() : QString());
    const auto &text = model->attributedString();
    line.insert(QStringLiteral("textLength"), text ? qint64(text->length()) : 0);
    line.insert(QStringLiteral("hasAttachments"), text && text->containsAttachments());
    return line;
}

// Whatever the controller would show goes to stderr; questions take their default button.
class PrintedPrompts final : public UserPrompts
{
public:
    int ask(const KTAlert &alert) override
    {
        print(alert.message);
        return 0;
    }
    void notify(const QString &message, const QString &) override { print(message); }
    void showError(const QString &message, const QString &) override { print(message); }
    void openFolderAccess(const QString &) override {}

private:
    static void print(const QString &message) { std::fprintf(stderr, "alert: %s\n", qPrintable(message)); }
};

// Opens the documents folder the defaults name (or the default one) and prints the figures.
int measure(const QString &label, double latency, bool list, bool changeOne)
{
    qint64 bytes = 0;
    KTDocumentControllerOptions options;
    options.eventStreamLatency = latency;
    PrintedPrompts prompts;
    options.prompts = &prompts;
    options.versionStorePath = QDir::tempPath() + QStringLiteral("/open-notes-versions-unused");
    KTDocumentController controller(options);

    // Clear the peak so the figure is this open's, not the generation's.
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    QElapsedTimer clock;
    clock.start();
    controller.init();
    const double openSeconds = secondsSince(clock);
    const qint64 peak = peakRssBytes();
    if (list) {
        // The listing mode lists: no figures, and no file is read again.
        for (KTDocument *document : controller.ktDocuments())
            std::printf("%s\n", QJsonDocument(listing(*document)).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        return 0;
    }
    const QString folder = controller.documentsFolderPath();
    double catSeconds = 0;
    const double readSeconds = readTime(folder, &bytes, &catSeconds);

    qsizetype withModel = 0;
    for (KTDocument *document : controller.ktDocuments())
        withModel += document->model() ? 1 : 0;
    std::printf("%s: %lld documents (%lld with a model), %.1f MB on disk\n", qPrintable(label),
                qlonglong(controller.ktDocuments().size()), qlonglong(withModel), double(bytes) / 1e6);
    std::printf("  open every document: %.3f s\n", openSeconds);
    if (catSeconds >= 0)
        std::printf("  read the same files: %.3f s in this process, %.3f s with cat;  ratio open/cat: %.1f\n",
                    readSeconds, catSeconds, catSeconds > 0 ? openSeconds / catSeconds : 0.0);
    else
        std::printf("  read the same files: %.3f s in this process; no regular file for cat\n", readSeconds);
    std::printf("  peak memory while opening: %.1f MB\n", double(peak) / (1024.0 * 1024.0));

    // Note texts are read from the kept file bytes when first wanted (a window, a search): the
    // cost of wanting every one of them, as a search over all notes does.
    clock.restart();
    qsizetype characters = 0;
    for (KTDocument *document : controller.ktDocuments())
        if (document->model() && document->model()->attributedString())
            characters += document->model()->attributedString()->length();
    std::printf("  then read every note's text: %.3f s (%lld characters); peak memory then: %.1f MB\n",
                secondsSince(clock), qlonglong(characters), double(peakRssBytes()) / (1024.0 * 1024.0));

    if (changeOne && !controller.ktDocuments().isEmpty()) {
        KTDocument *target = controller.ktDocuments().at(controller.ktDocuments().size() / 2);
        const QString path = target->fileURL().toLocalFile();
        QRandomGenerator random(7);
        QByteArray changed = generatedNote(0, 2000, random);
        changed.insert(changed.lastIndexOf('}'), "CHANGEDONDISK");
        QElapsedTimer revertClock;
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            revertClock.start();
            file.write(changed);
            file.close();
        }
        const QPointer<KTDocument> watched = target;
        const auto reverted = [&] {
            return watched && watched->model() && watched->model()->attributedString()
                   && watched->model()->attributedString()->string().contains(QStringLiteral("CHANGEDONDISK"));
        };
        while (!reverted() && revertClock.elapsed() < qint64(latency * 1000) + 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (reverted())
            std::printf("  notice and revert one changed note: %.3f s (of which the watch latency %.3f s)\n",
                        secondsSince(revertClock), latency);
        else
            std::printf("  notice and revert one changed note: not reverted within %.0f s\n", latency + 30);
    }
    std::fflush(stdout);
    return 0;
}

// A fresh home for the defaults and the default folders, so the user's own are never touched.
void useTemporaryHome(const QString &home)
{
    qputenv("HOME", home.toUtf8());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home + QStringLiteral("/.cache")).toUtf8());
}

int runGenerated(int notes, double latency)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/open-notes-XXXXXX"));
    useTemporaryHome(home.path());
    skptest::TestServices services;
    services.installBasics();
    services.installThemes();
    const QString folder = defaultDocumentsFolderPath();
    QDir().mkpath(folder);
    QRandomGenerator random(42);
    for (int i = 0; i < notes; ++i) {
        QFile file(QStringLiteral("%1/Note %2.rtf").arg(folder).arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(generatedNote(i, 10 * 1024, random)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            return 1;
        }
    }
    return measure(QStringLiteral("%1 generated notes").arg(notes), latency, false, true);
}

int runFolder(const QString &folder, double latency, bool list)
{
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "not a folder: %s\n", qPrintable(folder));
        return 1;
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/open-notes-XXXXXX"));
    const QString absolute = QFileInfo(folder).absoluteFilePath();
    useTemporaryHome(home.path());
    skptest::TestServices services;
    services.installBasics();
    services.installThemes();
    const std::optional<QByteArray> bookmark = platform::Bookmark::create(absolute);
    if (!bookmark) {
        std::fprintf(stderr, "cannot use %s\n", qPrintable(absolute));
        return 1;
    }
    platform::UserDefaults::standard().setObject(*bookmark, QStringLiteral("KTDocumentControllerDocumentsFolderPath"));
    // Not changed on disk: a folder of the user's own is only read.
    return measure(absolute, latency, list, false);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    double latency = 3.0;
    QList<int> sizes;
    QString folder;
    bool list = false;
    bool child = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--latency") && i + 1 < args.size())
            latency = args[++i].toDouble();
        else if (arg == QLatin1String("--notes") && i + 1 < args.size())
            sizes << args[++i].toInt();
        else if (arg == QLatin1String("--folder") && i + 1 < args.size())
            folder = args[++i];
        else if (arg == QLatin1String("--list"))
            list = true;
        else if (arg == QLatin1String("--child"))
            child = true;
        else {
            std::fprintf(stderr, "usage: open-notes [--notes N ...] [--latency S] | --folder DIR [--list] [--latency S]\n");
            return 2;
        }
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\nskiffpane.*.info=false"));
    if (!folder.isEmpty())
        return runFolder(folder, latency, list);
    if (sizes.isEmpty())
        sizes = {1000, 10000};
    if (child)
        return runGenerated(sizes.first(), latency);
    // Each size in its own process, so each peak memory figure is that size's alone.
    int status = 0;
    for (const int notes : sizes) {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--child"), QStringLiteral("--notes"), QString::number(notes),
                       QStringLiteral("--latency"), QString::number(latency)});
        process.waitForFinished(-1);
        status |= process.exitCode();
    }
    return status;
}
