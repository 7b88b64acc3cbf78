// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/inputregion.h"

#include "platform/windows/windowbackend.h"

#include <QTransform>

namespace platform::InputRegion {

// Hands input regions to the window backend and builds them from a picture's alpha. The picture is
// scanned row by row in pixels, equal neighbouring rows are merged into taller rectangles, and the
// result is turned into points and moved by the offset.
void set(QWindow *window, const QRegion &region)
{
    WindowBackend::instance().setInputRegion(window, region);
}

QRegion fromImageAlpha(const QImage &image, QPoint offset)
{
    if (image.isNull())
        return {};
    // An image with no alpha channel is painted throughout, so it skips the scan and gives its
    // whole rectangle.
    const QImage argb = image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_ARGB32) : QImage();
    if (argb.isNull())
        return QRegion(QRect(QPoint(), image.deviceIndependentSize().toSize())).translated(offset);
    // Runs of painted pixels per row; equal neighbouring rows grow one band of rectangles.
    QRegion pixels;
    QList<QRect> band;
    auto flush = [&] {
        for (const QRect &r : band)
            pixels += r;
        band.clear();
    };
    QList<std::pair<int, int>> runs;
    QList<std::pair<int, int>> previous;
    for (int y = 0; y < argb.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        runs.clear();
        int x = 0;
        while (x < argb.width()) {
            while (x < argb.width() && qAlpha(row[x]) == 0)
                ++x;
            const int start = x;
            while (x < argb.width() && qAlpha(row[x]) != 0)
                ++x;
            if (x > start)
                runs.append({start, x - start});
        }
        // If rows 0 to 2 each have one run of 5 pixels from x 2, they end as a single rectangle 5
        // wide and 3 high.
        if (runs == previous && !band.isEmpty()) {
            for (QRect &r : band)
                r.setHeight(r.height() + 1);
        } else {
            flush();
            for (const auto &[start, width] : runs)
                band.append(QRect(start, y, width, 1));
        }
        previous = runs;
    }
    // The last band has no differing row after it to flush it.
    flush();
    const qreal dpr = image.devicePixelRatio();
    if (dpr != 1.0 && dpr > 0) {
        // Rounded outward, so that no painted point loses its input.
        QRegion points;
        for (const QRect &r : pixels) {
            // At a ratio of 2, pixels 3 to 5 cover 1.5 to 3 points, and the region takes points 1
            // and 2 whole.
            const QRectF f(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr);
            points += f.toAlignedRect();
        }
        pixels = points;
    }
    return pixels.translated(offset);
}

} // namespace platform::InputRegion
