// SPDX-License-Identifier: GPL-3.0-or-later
// framework-bench [PARAGRAPHS]: lays out a generated note of styled paragraphs (default 2000) in full
// and again after one paragraph is replaced, and writes and reads its text archive; prints times,
// lines and MB/s.

#include "framework/attributedstringserialization.h"
#include "framework/ktframesetter.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

// Returns the shortest run in seconds, since interruptions by other work can only lengthen a run.
// Side effects of `work` carry over from one run to the next.
double bestOf(int repeats, const std::function<void()> &work)
{
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// The number makes each paragraph's text unique, which lets main find one by searching for its
// whole text.
QString paragraph(int i)
{
    return QStringLiteral("Paragraph %1: notes hang on the screen edge and unfold into a window when clicked, "
                          "with text that wraps over a few lines of the container.\n")
        .arg(i);
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QGuiApplication constructor, which picks the platform plugin; it replaces a
    // value set in the environment.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Text that is not a number gives 0 from atoi and so becomes 1 paragraph, not 2000.
    const int paragraphs = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;

    platform::AttributedString note;
    platform::TextAttributes regular, bold;
    regular.font = platform::Font{QStringLiteral("DejaVuSans"), 14};
    bold.font = platform::Font{QStringLiteral("DejaVuSans-Bold"), 14};
    bold.foregroundColor = platform::Color::deviceRGB(0.6, 0.1, 0.1, 1);
    for (int i = 0; i < paragraphs; ++i) {
        const QString text = paragraph(i);
        // "Paragraph " takes 10 characters, so the bold run ends two characters later: paragraph
        // 1234 splits into "Paragraph 12" and "34: notes...".
        note.append(text.left(12), bold);
        note.append(text.mid(12), regular);
    }
    const double megabytes = note.length() * 2.0 / 1e6;

    auto text = std::make_shared<CTAttributedString>(MacSerialization::CoreTextFromNSTextStorage(note));
    KTFramesetter setter(text);
    // The height is practically unlimited, so that the first frame, the one whose lines are
    // counted below, can hold the whole text.
    setter.setContainerSize({400, 1e9});
    const double full = bestOf(3, [&] { setter.invalidateLayout(); });
    const qsizetype lines = setter.frames().constFirst()->lines.size();

    // Replace the middle paragraph by one of the same length, back and forth.
    const qsizetype start = note.string().indexOf(paragraph(paragraphs / 2));
    // Measured once for all 20 passes: "notes" and "cards" both have five letters, so the range
    // stays valid after each replacement.
    const qsizetype length = paragraph(paragraphs / 2).size();
    bool flip = false;
    const double incremental = bestOf(20, [&] {
        QString replacement = paragraph(paragraphs / 2);
        // Odd passes write "cards" and even ones restore "notes", so every pass really changes the
        // text.
        if ((flip = !flip))
            replacement.replace(QLatin1String("notes"), QLatin1String("cards"));
        text->replaceCharacters({start, length}, replacement);
        // Comes after the edit; the first range counts in the old text, the second in the new.
        setter.invalidateLayoutWithOldRange({start, length}, {start, replacement.size()});
    });

    QByteArray archive;
    const double write = bestOf(3, [&] { archive = Serialization::serializedRepresentation(note); });
    std::optional<platform::AttributedString> back;
    const double read = bestOf(3, [&] { back = Serialization::attributedStringFromData(archive); });

    std::printf("text: %d paragraphs, %lld characters (%.2f MB UTF-16), %lld lines at 400 points\n", paragraphs,
                static_cast<long long>(note.length()), megabytes, static_cast<long long>(lines));
    std::printf("full layout:            %8.2f ms\n", full * 1e3);
    std::printf("relayout of one edit:   %8.3f ms (%.0fx faster)\n", incremental * 1e3, full / incremental);
    // Both archive rates divide the UTF-16 size of the text by the time, not the size of the
    // archive.
    std::printf("archive write:          %8.2f ms, %.1f MB/s, %lld bytes\n", write * 1e3, megabytes / write,
                static_cast<long long>(archive.size()));
    // A failed read and differing characters both print DIFFERS; attributes are not compared.
    std::printf("archive read:           %8.2f ms, %.1f MB/s%s\n", read * 1e3, megabytes / read,
                back && back->string() == note.string() ? "" : " (DIFFERS)");
    return 0;
}
