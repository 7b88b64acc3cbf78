// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures the windows name from the bundle are shipped at scale 1 and 2, each the drawing
// of its source in art/ui/ (so that an edited source cannot go out without its pictures).

#include "platform/data/bundle.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

QImage drawn(QSvgRenderer &svg, int scale)
{
    QImage image(svg.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter, QRectF(QPointF(), QSizeF(image.size())));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

/// The largest difference of any channel of any pixel.
int largestDifference(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return worst;
}

} // namespace

TEST(ShippedPictures, EveryNamedPictureIsTheDrawingOfItsSourceAtBothScales)
{
    const platform::Bundle &bundle = platform::Bundle::main();
    // The resize cursors of an open note's handles, the folder level's back buttons, the ends of the
    // tab-size and icon-spacing sliders.
    const char *names[] = {"ResizeCursorV",   "ResizeCursorH",          "ResizeCursorDR",  "ResizeCursorDL",
                           "NavigationBack",  "NavigationBackSelected", "WhiteBackButton", "WhiteBackButtonSelected",
                           "PinSwatchSmall",  "PinSwatchLarge",         "IconSpacingSmall", "IconSpacingLarge"};
    const QDir art(QStringLiteral(SKP_SOURCE_DIR "/art/ui"));
    for (const char *name : names) {
        SCOPED_TRACE(name);
        QSvgRenderer svg(art.filePath(QString::fromLatin1(name) + QStringLiteral(".svg")));
        ASSERT_TRUE(svg.isValid()) << "every picture has its source";
        for (const int scale : {1, 2}) {
            const QString file = QString::fromLatin1(name) + (scale == 2 ? QStringLiteral("@2x") : QString());
            const QString path = bundle.pathForResource(file, QStringLiteral("png"));
            ASSERT_FALSE(path.isEmpty()) << file.toStdString() << " is shipped";
            const QImage shipped = QImage(path).convertToFormat(QImage::Format_ARGB32);
            ASSERT_EQ(shipped.size(), svg.defaultSize() * scale) << file.toStdString();
            EXPECT_LE(largestDifference(shipped, drawn(svg, scale)), 2)
                << file.toStdString() << " is out of date: run build/bin/render-art art/ui resources/skiffpane";
        }
    }
}
