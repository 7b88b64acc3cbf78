// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the shading pictures laid over the fold's panels and writes them as PNG files into the
// folder given as the only argument.
//
// Each picture is black with an alpha ramp; it is stretched over a whole panel, so one pixel
// across and a smooth ramp along the fold axis are enough. A panel that turns away from the eye
// darkens towards its crease at the far edge; the panel after it turns back towards the eye and
// keeps only a little shade near the crease it shares.

#include <QDir>
#include <QImage>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int kLength = 64;
// One pixel across: a panel row then shows one colour, which draws far faster than a stretched
// multi-pixel row.
constexpr int kAcross = 1;

// alpha(t): t runs from 0 at the panel's hinge side to 1 at its far side.
QImage ramp(bool alongX, const std::function<double(double)> &alpha)
{
    QImage image(alongX ? kLength : kAcross, alongX ? kAcross : kLength, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const double t = (alongX ? x : y) / double(kLength - 1);
            image.setPixel(x, y, qRgba(0, 0, 0, qBound(0, int(alpha(t) * 255 + 0.5), 255)));
        }
    return image;
}

double away(double t) { return 0.08 + 0.42 * t * t; }
double back(double t) { return 0.30 * (1 - t) * (1 - t); }

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeshading FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "makeshading: cannot create %s\n", argv[1]);
        return 1;
    }
    // The darker picture serves both fold directions: it deepens towards the far edge and corner.
    QImage darker(kLength, kLength, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kLength; ++y)
        for (int x = 0; x < kLength; ++x) {
            const double t = std::max(x, y) / double(kLength - 1);
            darker.setPixel(x, y, qRgba(0, 0, 0, int((0.18 + 0.52 * t * t) * 255 + 0.5)));
        }
    const struct {
        const char *name;
        QImage image;
    } pictures[] = {
        {"OrigamiShadowTop.png", ramp(false, away)},
        {"OrigamiShadowBottom.png", ramp(false, back)},
        {"OrigamiShadowTopDarker.png", darker},
        {"OrigamiShadowBottomLeft.png", ramp(true, away)},
        {"OrigamiShadowTopLeft.png", ramp(true, back)},
        {"OrigamiShadowTopRight.png", ramp(true, [](double t) { return 0.06 + 0.38 * t * t; })},
        {"OrigamiShadowBottomRight.png", ramp(true, [](double t) { return 0.26 * (1 - t) * (1 - t); })},
    };
    for (const auto &picture : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(picture.name));
        if (!picture.image.save(path, "PNG")) {
            std::fprintf(stderr, "makeshading: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
