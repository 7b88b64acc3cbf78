// SPDX-License-Identifier: GPL-3.0-or-later
// rtf-bench [--reader] [MiB ...] | --inputs DIR | --lists
// First the reader alone on plain, styled, group-heavy and picture-heavy inputs of each size (median
// and spread of MiB/s, in full and for the attributes alone); with --reader only that. Then reads and writes generated notes of the given
// sizes (default 1 and 10 MiB) of styled runs, a thousand paragraphs and unicode text; prints MiB/s
// (in process, best of several runs), peak memory over the text size, and, like with like, whole processes on the same file run
// the same number of times (our reader as rtf-inspect, `unrtf --text`, `pandoc -f rtf -t plain`)
// with the median and spread of each; then the time
// to lay out a package of 1,000 and 10,000 pictures that all want the same file name, and the time
// and peak memory of rtf-inspect's JSON for a note of a million runs. --inputs writes the reader's
// 1 MiB inputs into DIR. Last (with --lists only that), notes made of lists of 1,000 to 100,000 items
// into the editor's document and back.

#include "platform/text/rtfattributesreader.h"
#include "platform/text/rtfd.h"
#include "platform/text/rtfreader.h"
#include "platform/text/rtfwriter.h"
#include "platform/text/textdocumentconverter.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

using namespace platform;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double MB = 1024.0 * 1024.0; // a MiB

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Best of `repeats` runs, so that a cold cache or a scheduler hiccup does not count.
double timeBest(int repeats, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, seconds(Clock::now() - start));
    }
    return best;
}

// Peak resident memory of this process in bytes. Resetting the peak (clear_refs 5) lets each step
// report its own; where that is refused, the figure is the process-wide peak.
qint64 peakRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return qint64(usage.ru_maxrss) * 1024;
}

qint64 currentRss()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return 0;
}

bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

// Extra memory a step needs at its peak, over what the process held before it.
qint64 stepPeak(const std::function<void()> &work)
{
    const qint64 before = currentRss();
    resetPeak();
    work();
    return std::max<qint64>(0, peakRss() - before);
}

// A note of about `paragraphChars` characters in each of 1000 paragraphs, in runs of a few words
// that change font, traits, colour, underline and links, with accents, Greek, Cyrillic, CJK and
// characters above U+FFFF.
AttributedString generateNote(qsizetype paragraphChars)
{
    // Mostly ASCII words as notes are, with one word in eight from other scripts.
    const QStringList ascii = {
        QStringLiteral("note"),       QStringLiteral("plain"),       QStringLiteral("text"),
        QStringLiteral("with"),       QStringLiteral("some"),        QStringLiteral("words"),
        QStringLiteral("meeting"),    QStringLiteral("Tuesday"),     QStringLiteral("list:"),
        QStringLiteral("{braces}"),   QStringLiteral("back\\slash"), QStringLiteral("tab\there"),
        QStringLiteral("a"),          QStringLiteral("the"),         QStringLiteral("remember"),
        QStringLiteral("2024-03-01"),
    };
    const QStringList unicode = {
        QStringLiteral("café"),   QStringLiteral("naïve"),    QStringLiteral("Straße"), QStringLiteral("λόγος"),
        QStringLiteral("привет"), QStringLiteral("日本語"),   QStringLiteral("한국어"), QStringLiteral("emoji😀"),
        QStringLiteral("𝄞clef"),  QStringLiteral("“quoted”"),
    };
    std::vector<AttributesPtr> styles;
    for (int i = 0; i < 8; ++i) {
        TextAttributes a;
        Font f;
        f.name = i % 3 == 2 ? QStringLiteral("Menlo-Regular") : QStringLiteral("Helvetica");
        f.familyClass = i % 3 == 2 ? FontFamilyClass::Nil : FontFamilyClass::Swiss;
        f.pointSize = 12 + (i % 4) * 2;
        f.bold = i & 1;
        f.italic = i & 4;
        a.font = f;
        if (i % 4 == 1)
            a.foregroundColor = Color::rgb(ColorSpace::SRGB, 0.8, 0.1, 0.1 * i);
        if (i == 3)
            a.underlineStyle = LineStyle::Single;
        if (i == 6)
            a.link = QStringLiteral("https://example.org/page?id=6");
        ParagraphStyle p;
        p.tabStops = {{TextTab::Kind::Left, 36}, {TextTab::Kind::Left, 72}};
        a.setParagraphStyle(p);
        styles.push_back(std::make_shared<const TextAttributes>(a));
    }
    AttributedString::Builder builder;
    builder.reserve(paragraphChars * 1000 + 1000);
    quint32 seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int paragraph = 0; paragraph < 1000; ++paragraph) {
        qsizetype written = 0;
        while (written < paragraphChars) {
            const AttributesPtr &style = styles[next() % styles.size()];
            const int count = 1 + int(next() % 6);
            QString run;
            for (int w = 0; w < count; ++w) {
                const quint32 pick = next();
                run += pick % 8 == 0 ? unicode[int((pick / 8) % unicode.size())]
                                     : ascii[int((pick / 8) % ascii.size())];
                run += u' ';
            }
            builder.append(QStringView(run), style);
            written += run.size();
        }
        builder.append(QChar(u'\n'), styles[paragraph % styles.size()]);
    }
    return builder.take();
}

// A note whose RTF form is about `bytes` long.
AttributedString noteOfSize(qsizetype bytes)
{
    qsizetype chars = std::max<qsizetype>(16, bytes / 1000 / 2);
    AttributedString note;
    for (int attempt = 0; attempt < 4; ++attempt) {
        note = generateNote(chars);
        const qsizetype size = writeRtf(note).size();
        if (std::abs(double(size - bytes)) < bytes * 0.02)
            break;
        chars = std::max<qsizetype>(16, qsizetype(double(chars) * double(bytes) / double(size)));
    }
    return note;
}

// Inputs of four kinds for the reader alone, each about `bytes` long, deterministic.
// Plain: one font, words and line ends. Group-heavy: as word processors write, every run its own
// group with a dozen control words and paragraphs restating their formatting. Picture-heavy: pictures
// as hexadecimal data between short paragraphs.
struct ReaderInput {
    const char *name;
    QByteArray rtf;
};

QByteArray plainRtf(qsizetype bytes)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2822\n{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
                     "{\\colortbl;\\red255\\green255\\blue255;}\n\\pard\\pardirnatural\\partightenfactor0\n\n\\f0\\fs24 \\cf0 ";
    rtf.reserve(bytes + 256);
    const char *words[] = {"note ", "plain ", "text ", "with ", "some ", "words ", "meeting ", "Tuesday ",
                           "remember ", "the ", "a ", "2024-03-01 "};
    quint32 seed = 777;
    while (rtf.size() < bytes) {
        for (int w = 0; w < 12; ++w)
            rtf += words[((seed = seed * 1103515245u + 12345u) >> 8) % 12];
        rtf += "\\\n";
    }
    rtf += "}";
    return rtf;
}

QByteArray groupHeavyRtf(qsizetype bytes)
{
    QByteArray rtf = "{\\rtf1\\adeflang1025\\ansi\\ansicpg1252\\uc1\\adeff0\\deff0\\stshfdbch0\\stshfloch0"
                     "{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2{\\*\\panose 02020603050405020304}Times New Roman;}"
                     "{\\f1\\fswiss\\fcharset0\\fprq2{\\*\\panose 020b0604020202020204}Arial;}}\n"
                     "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green0\\blue255;}\n"
                     "{\\*\\rsidtbl \\rsid1312\\rsid4567}{\\*\\generator Writer;}\n";
    rtf.reserve(bytes + 512);
    const char *words[] = {"note ", "plain ", "text ", "with ", "some ", "words ", "meeting ", "Tuesday ",
                           "caf\\'e9 ", "na\\'efve ", "\\u955\\'3f\\u8057\\'3f ", "{braces} "};
    quint32 seed = 4242;
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    while (rtf.size() < bytes) {
        rtf += "\\pard\\plain \\ltrpar\\ql \\li0\\ri0\\sa120\\widctlpar\\wrapdefault\\aspalpha\\aspnum\\faauto"
               "\\adjustright\\rin0\\lin0\\itap0 \\rtlch\\fcs1 \\af0\\afs24\\alang1025 \\ltrch\\fcs0 "
               "\\f0\\fs24\\lang1033\\langfe1033\\cgrid\\langnp1033\\langfenp1033 ";
        for (int run = 0; run < 10; ++run) {
            const quint32 pick = next();
            rtf += "{\\rtlch\\fcs1 \\af1 \\ltrch\\fcs0 ";
            if (pick & 1)
                rtf += "\\b";
            if (pick & 2)
                rtf += "\\i";
            if (pick & 4)
                rtf += "\\cf2";
            rtf += pick & 8 ? "\\f1" : "\\f0";
            rtf += "\\insrsid1312 ";
            for (int w = 0; w < 1 + int(pick >> 4) % 4; ++w)
                rtf += words[next() % 12];
            rtf += "}";
        }
        rtf += "{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\insrsid4567 \\par }\n";
    }
    rtf += "}";
    return rtf;
}

QByteArray pictureHeavyRtf(qsizetype bytes)
{
    QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\n";
    rtf.reserve(bytes + 256);
    QByteArray hex;
    for (int line = 0; line < 64; ++line) {
        for (int i = 0; i < 64; ++i)
            hex += "0123456789abcdef"[(line * 7 + i * 13) & 0xf];
        hex += "\n";
    }
    while (rtf.size() < bytes) {
        rtf += "\\pard Caption of the picture below\\par\n"
               "{\\*\\shppict{\\pict{\\*\\picprop\\shplid1025{\\sp{\\sn shapeType}{\\sv 75}}}"
               "\\picscalex100\\picscaley100\\picw2000\\pich2000\\picwgoal1134\\pichgoal1134\\pngblip\n";
        for (int block = 0; block < 4; ++block)
            rtf += hex;
        rtf += "}}{\\nonshppict{\\pict\\wmetafile8\\picw2000\\pich2000\n" + hex + "}}\\par\n";
    }
    rtf += "}";
    return rtf;
}

std::vector<ReaderInput> readerInputs(qsizetype bytes)
{
    return {{"plain", plainRtf(bytes)},
            {"styled", writeRtf(noteOfSize(bytes))},
            {"group-heavy", groupHeavyRtf(bytes)},
            {"picture-heavy", pictureHeavyRtf(bytes)}};
}

// The reader alone on each kind of input: median and half the spread of `repeats` reads.
void readerThroughput(double megabytes, int repeats)
{
    std::printf("\n== reader on %.1f MiB inputs, %d reads each, median ± half the spread\n", megabytes, repeats);
    for (const ReaderInput &input : readerInputs(qsizetype(megabytes * MB))) {
        std::vector<double> rates;
        qsizetype length = -1;
        for (int i = 0; i < repeats; ++i) {
            const auto start = Clock::now();
            const std::optional<RichTextDocument> read = readRtf(input.rtf);
            const double t = seconds(Clock::now() - start);
            if (!read) {
                std::printf("  %-14s did not read\n", input.name);
                break;
            }
            length = read->text.length();
            rates.push_back(input.rtf.size() / MB / t);
        }
        if (rates.empty())
            continue;
        std::sort(rates.begin(), rates.end());
        std::printf("  %-14s %8.1f ± %5.1f MiB/s  (%lld bytes, %lld characters)\n", input.name,
                    rates[rates.size() / 2], (rates.back() - rates.front()) / 2, qint64(input.rtf.size()),
                    qint64(length));
        // What opening a note reads: the verdict and the attributes, without the text.
        std::vector<double> attributeRates;
        for (int i = 0; i < repeats; ++i) {
            const auto start = Clock::now();
            const bool read = readRtfAttributes(input.rtf).has_value();
            attributeRates.push_back(input.rtf.size() / MB / seconds(Clock::now() - start));
            if (!read)
                break;
        }
        std::sort(attributeRates.begin(), attributeRates.end());
        std::printf("  %-14s %8.1f ± %5.1f MiB/s  attributes only\n", "", attributeRates[attributeRates.size() / 2],
                    (attributeRates.back() - attributeRates.front()) / 2);
    }
}

// Wall time of a program run on `file`, or nothing when it is missing or fails.
std::optional<double> timeProgram(const QString &program, const QStringList &arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty() && !QFileInfo(program).isExecutable())
        return std::nullopt;
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return seconds(Clock::now() - start);
}

// Median and half the spread of `runs` whole-process runs; nothing when the program is missing or fails.
struct ProcessTimes
{
    double median = 0;
    double halfSpread = 0;
};
std::optional<ProcessTimes> timeProgramRuns(const QString &program, const QStringList &arguments, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const std::optional<double> t = timeProgram(program, arguments);
        if (!t)
            return std::nullopt;
        times.push_back(*t);
    }
    std::sort(times.begin(), times.end());
    return ProcessTimes{times[times.size() / 2], (times.back() - times.front()) / 2};
}

void benchmark(double megabytes, const QString &folder)
{
    const AttributedString note = noteOfSize(qsizetype(megabytes * MB));
    const QByteArray rtf = writeRtf(note);
    const QString path = folder + QStringLiteral("/note-%1MiB.rtf").arg(megabytes);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size()) {
        std::fprintf(stderr, "rtf-bench: cannot write %s\n", qPrintable(path));
        return;
    }
    file.close();

    const int repeats = megabytes <= 2 ? 30 : 5;
    const double rtfMB = rtf.size() / MB;
    const double textMB = note.length() * 2 / MB; // UTF-16
    std::printf("\n== %.1f MiB note: %lld bytes of RTF, %lld characters in %lld runs, %lld paragraphs\n", megabytes,
                qint64(rtf.size()), qint64(note.length()), qint64(note.runs().size()),
                qint64(note.string().count(u'\n')));

    std::optional<RichTextDocument> read;
    const double readTime = timeBest(repeats, [&] { read = readRtf(rtf); });
    if (!read || read->text.string() != note.string()) {
        std::fprintf(stderr, "rtf-bench: the generated note did not read back\n");
        return;
    }
    QByteArray written;
    const double writeTime = timeBest(repeats, [&] { written = writeRtf(read->text); });
    std::printf("read   %8.1f MiB/s  (%.4f s, in process, best of %d)\n", rtfMB / readTime, readTime, repeats);
    std::printf("write  %8.1f MiB/s  (%.4f s, in process, best of %d)\n", written.size() / MB / writeTime, writeTime,
                repeats);

    read.reset();
    written.clear();
    written.squeeze();
    malloc_trim(0); // hand freed memory back, so each step's peak is its own
    const qint64 readPeak = stepPeak([&] { read = readRtf(rtf); });
    malloc_trim(0);
    const qint64 writePeak = stepPeak([&] { written = writeRtf(read->text); });
    std::printf("memory read  peak +%.1f MiB = %.2f x the text (%.1f MiB as UTF-16), %.2f x the file\n", readPeak / MB,
                readPeak / MB / textMB, textMB, readPeak / MB / rtfMB);
    std::printf("memory write peak +%.1f MiB = %.2f x the text\n", writePeak / MB, writePeak / MB / textMB);

    // The editor's side: the note into a QTextDocument and back.
    QTextDocument document;
    TextDocumentConverter converter;
    const double toDocument = timeBest(1, [&] { converter.setDocumentText(document, read->text); });
    AttributedString back;
    const double fromDocument = timeBest(1, [&] { back = converter.attributedString(document); });
    std::printf("QTextDocument  in %.3f s, out %.3f s, round trip %s\n", toDocument, fromDocument,
                back == read->text ? "identical" : "DIFFERS");

    // Whole processes against whole processes, each run as often as the others.
    const int processRuns = 5;
    const struct {
        const char *name;
        QString program;
        QStringList arguments;
    } programs[] = {
        {"rtf-inspect (ours)", QCoreApplication::applicationDirPath() + QStringLiteral("/rtf-inspect"), {path}},
        {"unrtf --text", QStringLiteral("unrtf"), {QStringLiteral("--text"), path}},
        {"pandoc -f rtf -t plain",
         QStringLiteral("pandoc"),
         {QStringLiteral("-f"), QStringLiteral("rtf"), QStringLiteral("-t"), QStringLiteral("plain"), path}},
    };
    std::printf("whole processes, %d runs each, median ± half the spread:\n", processRuns);
    std::optional<ProcessTimes> ours;
    bool beatsOthers = true;
    for (const auto &program : programs) {
        const std::optional<ProcessTimes> t = timeProgramRuns(program.program, program.arguments, processRuns);
        if (!t) {
            std::printf("  %-24s not run (missing or failed)\n", program.name);
            if (&program != &programs[0])
                beatsOthers = false;
            continue;
        }
        if (&program == &programs[0])
            ours = t;
        std::printf("  %-24s %8.1f MiB/s  (%.3f ± %.3f s)", program.name, rtfMB / t->median, t->median, t->halfSpread);
        if (ours && &program != &programs[0]) {
            std::printf(": ours is %.1f x faster", t->median / ours->median);
            beatsOthers = beatsOthers && t->median > ours->median;
        }
        std::printf("\n");
    }
    beatsOthers = beatsOthers && ours.has_value();
    const double readRate = rtfMB / readTime;
    const double writeRate = written.size() / MB / writeTime;
    std::printf("targets: read >= 100 MiB/s and faster than both: %s; write >= 100 MiB/s: %s\n",
                readRate >= 100 && beatsOthers ? "met" : "NOT MET", writeRate >= 100 ? "met" : "NOT MET");
}

} // namespace

// rtf-inspect on a note of `runs` runs (bold switched on and off word by word). Its peak memory is
// read from the children's usage, so this runs before any other child program.
void inspectRuns(int runs, const QString &folder)
{
    QByteArray rtf = "{\\rtf1\\ansi ";
    rtf.reserve(qsizetype(runs) * 8 + 16);
    for (int i = 0; i < runs; ++i)
        rtf += (i % 2 == 0) ? "\\b w \\b0 " : "x ";
    rtf += "}";
    const QString path = folder + QStringLiteral("/runs.rtf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(rtf) != rtf.size()) {
        std::printf("rtf-inspect: cannot write %s\n", qPrintable(path));
        return;
    }
    file.close();
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/rtf-inspect"), {path});
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::printf("rtf-inspect on %d runs: failed\n", runs);
        return;
    }
    const double t = seconds(Clock::now() - start);
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    std::printf("rtf-inspect JSON of a %.1f MiB note of %d runs: %.2f s, peak memory %.0f MiB\n",
                double(rtf.size()) / MB, runs, t, double(usage.ru_maxrss) / 1024.0);
}

// A package's pictures all named "Picture.png" (pasted screenshots are): each needs a unique name.
void packageNames(int pictures)
{
    AttributedString::Builder builder;
    // A real picture: a bare signature makes the naming step's decoder complain once a picture.
    QByteArray png;
    {
        QImage pixel(1, 1, QImage::Format_ARGB32);
        pixel.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        pixel.save(&buffer, "PNG");
    }
    for (int i = 0; i < pictures; ++i) {
        auto attributes = std::make_shared<TextAttributes>();
        attributes->attachment = std::make_shared<TextAttachment>(FileWrapper::regularFile(png, QStringLiteral("Picture.png")));
        builder.append(QChar(AttachmentCharacter), attributes);
    }
    const AttributedString text = builder.take();
    qsizetype children = 0;
    const double t = timeBest(3, [&] { children = rtfdFileWrapper(text).fileWrappers().size(); });
    std::printf("package of %d pictures named alike: %.3f s to name and lay out (%lld files)\n", pictures, t,
                qlonglong(children));
}

// A note of `items` list paragraphs: three in four a numbered level under a bulleted one, or all of
// one numbered list. Into the editor's document and back, RTF written and read (and written again:
// the same bytes), and ten items pasted at its end.
void listNote(int items, bool oneNumberedList)
{
    TextAttributes outer, inner;
    ParagraphStyle p;
    p.textLists = {TextList{}};
    p.headIndent = 36;
    outer.setParagraphStyle(p);
    p.textLists.append(TextList{QStringLiteral("{decimal}."), 1});
    p.headIndent = 72;
    inner.setParagraphStyle(p);
    AttributedString note;
    for (int i = 0; i < items; ++i)
        note.append(QStringLiteral("item %1 of the list\n").arg(i), i % 4 == 0 && !oneNumberedList ? outer : inner);
    TextDocumentConverter converter;
    QTextDocument document;
    const double in = timeBest(3, [&] { converter.setDocumentText(document, note); });
    AttributedString back;
    const double out = timeBest(3, [&] { back = converter.attributedString(document); });
    QByteArray rtf;
    const double write = timeBest(3, [&] { rtf = writeRtf(note); });
    std::optional<RichTextDocument> read;
    const double readTime = timeBest(3, [&] { read = readRtf(rtf); });
    const AttributedString ten = note.attributedSubstring({0, note.length() / items * 10});
    const double paste = timeBest(3, [&] {
        QTextCursor cursor(&document);
        cursor.movePosition(QTextCursor::End);
        converter.insertAttributedString(cursor, ten);
    });
    std::printf("%s of %6d items: QTextDocument in %.3f s, out %.3f s (%s); RTF write %.3f s, read %.3f s "
                "(%s); ten items pasted at its end %.4f s\n",
                oneNumberedList ? "one numbered list" : "nested lists     ", items, in, out,
                back == note ? "identical" : "DIFFERS", write, readTime,
                read && writeRtf(read->text) == rtf ? "rewritten alike" : "REWRITTEN OTHERWISE", paste);
}

void listNotes()
{
    for (const int items : {1000, 10000, 100000})
        listNote(items, false);
    for (const int items : {1000, 10000, 30000})
        listNote(items, true);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() == 2 && args.at(0) == u"--inputs") {
        // The reader's inputs as files, to compare what two builds of the reader make of them.
        for (const ReaderInput &input : readerInputs(qsizetype(MB))) {
            QFile out(args.at(1) + u'/' + QLatin1StringView(input.name) + QStringLiteral(".rtf"));
            if (!out.open(QIODevice::WriteOnly) || out.write(input.rtf) != input.rtf.size()) {
                std::fprintf(stderr, "rtf-bench: cannot write %s\n", qPrintable(out.fileName()));
                return 1;
            }
        }
        return 0;
    }
    const bool readerOnly = args.removeAll(QStringLiteral("--reader")) > 0;
    if (args.removeAll(QStringLiteral("--lists")) > 0) {
        listNotes();
        return 0;
    }
    QList<double> sizes;
    for (const QString &arg : std::as_const(args))
        if (const double mb = arg.toDouble(); mb > 0)
            sizes.append(mb);
    if (sizes.isEmpty())
        sizes = {1, 10};
    for (double mb : sizes)
        readerThroughput(mb, mb <= 2 ? 15 : 5);
    if (readerOnly)
        return 0;

    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::fprintf(stderr, "rtf-bench: no temporary folder\n");
        return 1;
    }
    std::printf("rtf-bench: generated notes in %s (in-process times are the best of several runs; whole\n"
                "processes, start-up included, are compared with each other only)\n",
                qPrintable(folder.path()));
    inspectRuns(1000000, folder.path());
    for (double mb : sizes)
        benchmark(mb, folder.path());
    for (const int pictures : {1000, 10000})
        packageNames(pictures);
    listNotes();
    return 0;
}
