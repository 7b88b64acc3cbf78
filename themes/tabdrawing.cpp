// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/tabdrawing.h"

#include "framework/drawutils.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace TabDrawing {

namespace {

// One pass of a box blur of radius r over one channel, along rows (stride 1) or columns.
void boxBlur(std::vector<float> &data, int width, int height, int r, bool horizontal)
{
    // A window of one cell would change nothing.
    if (r <= 0)
        return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    // The results overwrite `data`, but the window still needs the old value of cells already
    // passed, so each line is read from a copy.
    std::vector<float> line(static_cast<size_t>(length));
    const float norm = 1.0f / float(2 * r + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float & {
            return horizontal ? data[size_t(l) * size_t(width) + size_t(i)] : data[size_t(i) * size_t(width) + size_t(l)];
        };
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = at(i);
        float sum = 0;
        // Cells beyond the ends count as zero while the divisor stays 2r + 1, so the blur fades
        // out at the border instead of repeating the edge.
        for (int i = -r; i <= r; ++i)
            sum += (i >= 0 && i < length) ? line[size_t(i)] : 0.0f;
        for (int i = 0; i < length; ++i) {
            at(i) = sum * norm;
            const int add = i + r + 1;
            const int drop = i - r;
            if (add < length)
                sum += line[size_t(add)];
            if (drop >= 0)
                sum -= line[size_t(drop)];
        }
    }
}

} // namespace

platform::Path roundedRectPath(const platform::Rect &rect, double ovalWidth, double ovalHeight,
                               const QTransform &transform)
{
    platform::Path path;
    path.setFillRule(platform::FillRule::Winding);
    DrawUtils::addRoundedRectToCGPath(path, transform, rect, ovalWidth, ovalHeight);
    return path;
}

platform::Color defaultShadowColor()
{
    return platform::Color::deviceRGB(0, 0, 0, 1.0 / 3.0);
}

QImage shadowOf(const QImage &source, double sigma, const platform::Color &color)
{
    // The fixed format makes every pixel one 32-bit QRgb, which the row casts below rely on. Only
    // the alpha is read from it; the source's own colours are dropped.
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width();
    const int h = image.height();
    std::vector<float> alpha(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * size_t(w) + size_t(x)] = float(qAlpha(row[x])) / 255.0f;
    }
    // Three box passes approximate a Gaussian of that sigma.
    const int r = sigma > 0 ? std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1.0) / 2.0))) : 0;
    // The radius comes from matching variances: three boxes of width 2r + 1 add up to ((2r + 1)² -
    // 1) / 4, which is set equal to sigma². For sigma 5 this gives (sqrt(101) - 1) / 2 = 4.52,
    // rounded to 5. Rows and columns can be blurred separately because a box blur splits into the
    // two directions.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, w, h, r, true);
        boxBlur(alpha, w, h, r, false);
    }
    const auto rgba = color.rgba();
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The sliding sum can drift slightly below 0 or above 1 through float rounding, which
            // the clamp takes back.
            const double a = std::clamp(double(alpha[size_t(y) * size_t(w) + size_t(x)]) * rgba[3], 0.0, 1.0);
            // The format is premultiplied, so each colour channel has to be scaled by the alpha as
            // well.
            row[x] = qRgba(int(rgba[0] * a * 255 + 0.5), int(rgba[1] * a * 255 + 0.5), int(rgba[2] * a * 255 + 0.5),
                           int(a * 255 + 0.5));
        }
    }
    return out;
}

void fillPathWithShadow(platform::GraphicsContext &context, const platform::Path &path, const platform::Color &fill,
                        platform::Point offset, double blur, const platform::Color &shadowColor)
{
    if (path.isEmpty())
        return;
    // With no blur and no offset the shadow would lie exactly under the fill, so it is left out.
    if (blur > 0 || offset.x != 0 || offset.y != 0) {
        // The shadow is made in base space, where its offset and blur belong.
        const QTransform ctm = context.ctm();
        const QPainterPath base = ctm.map(path.qpainterPath());
        // The margin must hold the full reach of the blur, or the shadow gets a hard edge. A blur
        // of 5 at 2 pixels per point gives sigma 5 and radius 5; three passes reach 15 pixels, or
        // 7.5 points, within the margin of ceil(7.5) + 2 = 10.
        const double margin = std::ceil(blur * 1.5) + 2;
        const QRectF bounds = base.boundingRect().adjusted(-margin, -margin, margin, margin);
        const double ppp = BrinkersExtension::maximumScaleFactor();
        const QSize pixels(int(std::ceil(bounds.width() * ppp)), int(std::ceil(bounds.height() * ppp)));
        // A layer that is empty or too large costs only the shadow; the path itself is still
        // filled below.
        if (pixels.width() > 0 && pixels.height() > 0 && pixels.width() <= ThemePictures::kMaxPixelSide
            && pixels.height() <= ThemePictures::kMaxPixelSide) {
            QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
            // A new QImage holds undefined pixels, and leftovers would show up in the shadow.
            layer.fill(Qt::transparent);
            {
                // The inner block ends the painter before the layer is read by shadowOf().
                QPainter p(&layer);
                p.setRenderHint(QPainter::Antialiasing);
                // Base space (y-up) to the layer's pixels (y-down).
                p.setTransform(QTransform::fromTranslate(-bounds.x(), -bounds.bottom())
                               * QTransform::fromScale(ppp, -ppp));
                p.fillPath(base, Qt::black);
            }
            // A context blur of b spreads about b / 2 as a Gaussian sigma.
            const QImage shadow = shadowOf(layer, blur / 2.0 * ppp, shadowColor);
            context.saveGState();
            // Cancels the current transform, because the bounds are already in base space. The
            // offset therefore keeps its direction even when the caller has turned or flipped the
            // context, as the side tabs do.
            context.concatCTM(ctm.inverted());
            drawImageUpright(context,
                             platform::Rect(bounds.x() + offset.x, bounds.y() + offset.y, bounds.width(),
                                            bounds.height()),
                             shadow);
            context.restoreGState();
        }
    }
    // The fill comes after the shadow so that it covers it, and in the caller's own coordinates,
    // which the restore above brought back.
    context.saveGState();
    context.setFillColor(fill);
    context.fillPath(path, platform::FillRule::Winding);
    context.restoreGState();
}

QImage renderBitmap(double width, double height, double scale,
                    const std::function<void(platform::GraphicsContext &, const platform::Rect &)> &draw)
{
    const int pw = int(width * scale);
    const int ph = int(height * scale);
    // Callers get a null image for a size below one pixel or above the limit, and `draw` is not
    // run.
    if (pw <= 0 || ph <= 0 || pw > ThemePictures::kMaxPixelSide || ph > ThemePictures::kMaxPixelSide)
        return {};
    QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        platform::GraphicsContext context(&painter, ph);
        // Drawing that takes no context (the framework's) draws into this one.
        const platform::CurrentContextScope current(&context);
        // From here on `draw` works in points, whatever the scale.
        context.scaleCTM(scale, scale);
        // The rectangle is worked out from the whole pixels, not the requested size: 50.5 points
        // at scale 1.5 make 75 pixels, so `draw` gets a width of 50 and nothing is placed on a
        // cut-off pixel.
        draw(context, platform::Rect(0, 0, pw / scale, ph / scale));
    }
    return image;
}

QFont systemFont(double pixelSize, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // A size in pixels keeps the metrics independent of the screen's dots per inch; fractions are
    // cut off, so 12.9 becomes 12.
    font.setPixelSize(int(pixelSize));
    font.setBold(bold);
    return font;
}

void drawImageUpright(platform::GraphicsContext &context, const platform::Rect &rect, const QImage &image)
{
    // The ratio is changed on a copy, which leaves the caller's image alone. At ratio 1 the
    // image's size is its pixel count, and `rect` alone decides how large it appears.
    QImage pixels = image;
    pixels.setDevicePixelRatio(1.0);
    context.drawImage(rect, pixels);
}

} // namespace TabDrawing
