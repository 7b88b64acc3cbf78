// SPDX-License-Identifier: GPL-3.0-or-later
// editor-open: writes a note of about 1 MB of styled text with 20 pictures (800 x 600) as an RTFD
// package, and one of 10 KB of the same text without pictures; then for each prints the time from
// reading the file to the first painted frame of the note editor (read, convert, lay out, paint;
// the first note a process opens also meets the fonts for the first time),
// and the latency from a key press at the end of the note to its repaint (median and worst of 100),
// and the resident memory after it; last, a note of ten 5600 x 5600 pictures.
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include "bench/editor/notetext.h"
#include "editor/ktnotetextview.h"
#include "platform/text/rtfd.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextDocument>

#include <algorithm>
#include <cstdio>
#include <vector>

using platform::AttributedString;
using platform::TextAttributes;

namespace {

double ms(qint64 ns) { return double(ns) / 1e6; }

/// The process's resident memory now, in MB (0 where /proc is not there).
double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

void measure(const char *label, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    const auto read = platform::readRichTextFile(path);
    if (!read) {
        std::printf("%s: cannot read %s\n", label, qPrintable(path));
        return;
    }
    const qint64 readNs = timer.nsecsElapsed();
    KTNoteTextView view;
    view.setTextContainerInset({3, 6});
    view.resize(500, 700);
    view.setNoteText(read->text);
    const qint64 convertNs = timer.nsecsElapsed();
    view.show();
    const QImage frame = view.viewport()->grab().toImage();
    const qint64 firstFrameNs = timer.nsecsElapsed();
    (void)frame;
    // The rest of a long text is laid out just after the first frame.
    QCoreApplication::processEvents();
    const qint64 laidOutNs = timer.nsecsElapsed();
    const double memory = residentMb();

    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    view.setTextCursor(end);
    view.setFocus();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    std::vector<qint64> latencies;
    for (int i = 0; i < 100; ++i) {
        const char c = "abcdefghij "[i % 11];
        QKeyEvent press(QEvent::KeyPress, c == ' ' ? Qt::Key_Space : Qt::Key_A + (c - 'a'), Qt::NoModifier,
                        QString(QChar::fromLatin1(c)));
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, press.text());
        QElapsedTimer key;
        key.start();
        QCoreApplication::sendEvent(view.viewport(), &press);
        QCoreApplication::sendEvent(view.viewport(), &release);
        QCoreApplication::processEvents();
        view.viewport()->repaint();
        latencies.push_back(key.nsecsElapsed());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%-28s %9lld chars %3lld pictures | read %7.1f ms | +convert %7.1f ms | first frame %7.1f ms | all laid out %7.1f ms | "
                "key to repaint median %6.2f ms, worst %6.2f ms | resident %6.0f MB\n",
                label, static_cast<long long>(read->text.length()), static_cast<long long>(read->text.attachments().size()),
                ms(readNs), ms(convertNs - readNs), ms(firstFrameNs), ms(laidOutNs), ms(latencies[latencies.size() / 2]),
                ms(latencies.back()), memory);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("skiffpane.*.debug=false"));
    QTemporaryDir folder;
    if (qEnvironmentVariableIsSet("EDITOR_OPEN_KEEP"))
        folder.setAutoRemove(false), std::printf("notes in %s\n", qPrintable(folder.path()));
    const QString big = folder.filePath(QStringLiteral("Big.rtfd"));
    const QString small = folder.filePath(QStringLiteral("Small.rtfd"));
    const QString huge = folder.filePath(QStringLiteral("Huge.rtfd"));
    if (!platform::writeRtfd(big, benchStyledText(1024 * 1024, 20)) || !platform::writeRtfd(small, benchStyledText(10 * 1024, 0))) {
        std::printf("cannot write the notes\n");
        return 1;
    }
    measure("10 KB note, first opened", small);
    measure("10 KB note", small);
    measure("1 MB note, 20 pictures", big);
    // Ten pictures of 5600 x 5600 pixels shown at the note's width: decoded at the size shown.
    if (!platform::writeRtfd(huge, benchStyledText(2 * 1024, 10, QSize(5600, 5600)))) {
        std::printf("cannot write the note of huge pictures\n");
        return 1;
    }
    measure("ten 5600x5600 pictures", huge);
    return 0;
}
