// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/editor/notetext.h"

#include "platform/text/textattributes.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

using platform::AttributedString;
using platform::TextAttributes;

// Appends runs of eight random words until the text holds at least `bytes` characters, ending on a
// whole run, so it may go slightly over. The picture is encoded once and each attachment is built
// from the same PNG bytes.
AttributedString benchStyledText(qsizetype bytes, int pictures, QSize pictureSize)
{
    static const char *words[] = {"note", "edge", "window", "paper", "quick", "fold", "theme", "colour",
                                  "text", "picture", "zoom", "spelling", "link", "list", "morning", "plan"};
    // The fixed seed gives the same words on each call, so timings compare like with like.
    QRandomGenerator random(42);
    AttributedString::Builder builder;
    const auto style = [&](int n) {
        TextAttributes a;
        // Sizes cycle through 12, 14, 16 and 18: run 15 is bold, 18 points and red.
        a.font = platform::Font{.name = n % 3 == 0 ? "Helvetica-Bold" : "Helvetica", .pointSize = double(12 + n % 4 * 2),
                                .bold = n % 3 == 0};
        if (n % 5 == 0)
            a.foregroundColor = platform::Color::calibratedRGB(0.6, 0.1, 0.1);
        return std::make_shared<const TextAttributes>(a);
    };
    QImage image(pictureSize, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 200));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    // Dividing by one more than the count keeps the last picture before the end: 1048576 / 21 puts
    // one about every 49932 characters. Without pictures the mark lies past the loop's end.
    const qsizetype pictureEvery = pictures > 0 ? bytes / (pictures + 1) : bytes + 1;
    qsizetype nextPicture = pictureEvery;
    int placed = 0;
    int n = 0;
    while (builder.length() < bytes) {
        QString run;
        for (int w = 0; w < 8; ++w) {
            run += QString::fromLatin1(words[random.bounded(16)]);
            run += u' ';
        }
        if (++n % 12 == 0)
            run += u'\n';
        builder.append(run, style(n));
        if (placed < pictures && builder.length() >= nextPicture) {
            TextAttributes a;
            a.attachment = std::make_shared<const platform::TextAttachment>(
                platform::FileWrapper::regularFile(png, QStringLiteral("picture.png")));
            // The attachment hangs on this one character; the newline takes the run's style again.
            builder.append(QChar(QChar::ObjectReplacementCharacter), std::make_shared<const TextAttributes>(a));
            builder.append(QStringLiteral("\n"), style(n));
            ++placed;
            nextPicture += pictureEvery;
        }
    }
    return builder.take();
}
