// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/themes/themefixtures.h"

#include "platform/data/userdefaults.h"
#include "tests/support/test_env.h"
#include "themes/themedata.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

namespace themetest {

// Makes the bundle files that theme tests load and sorts the pixels of pictures so tests can
// compare them. Descriptions pass through ThemeData::xmlPropertyList and pictures through
// ThemeData::deflate before skptest::writeFile stores them in the bundle's folder. markerImage
// paints the colours that classify recognises, so a test can compare letters instead of exact
// pixel values.
void writeDescription(const QString &bundle, const QString &key, const QVariantList &characters)
{
    const auto xml = ThemeData::xmlPropertyList(characters);
    ASSERT_TRUE(xml.has_value());
    skptest::writeFile(QDir(bundle).filePath(key + QStringLiteral(".plist")), *xml);
}

void writeZlibPNG(const QString &bundle, const QString &name, const QImage &image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    skptest::writeFile(QDir(bundle).filePath(name + QStringLiteral(".png")), ThemeData::deflate(buffer.data()));
}

void writeZlibSVG(const QString &bundle, const QString &name, const QByteArray &svg)
{
    skptest::writeFile(QDir(bundle).filePath(name + QStringLiteral(".svg")), ThemeData::deflate(svg));
}

QByteArray solidSVG(int w, int h, const QString &fill, const QString &extra)
{
    // Each single arg() fills every place of the lowest marker left, so one `w` serves the size,
    // the viewBox and the rectangle. The two-string arg() fills %3 and %4 in one pass, so percent
    // signs in `fill` are not taken for markers.
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" viewBox=\"0 0 %1 %2\">"
                          "<rect x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" fill=\"%3\"/>%4</svg>")
        .arg(w)
        .arg(h)
        .arg(fill, extra)
        .toUtf8();
}

QImage markerImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    // Integer fifths: at 50 x 50, red covers rows 40 to 49 and blue covers columns 0 to 9 of rows
    // 0 to 39.
    p.fillRect(0, h - h / 5, w, h / 5, QColor(255, 0, 0));
    p.fillRect(0, 0, w / 5, h - h / 5, QColor(0, 0, 255));
    return image;
}

QVariantMap character(const QString &id, const QVariantMap &keys)
{
    QVariantMap c = keys;
    c.insert(QStringLiteral("ID"), id);
    return c;
}

void resetThemeDefaults()
{
    platform::UserDefaults &d = platform::UserDefaults::standard();
    for (const char *key : {"HeaderWindowSize", "ThemeIdentifierOrder", "disabledCollectionPaths",
                            "ThemeManagerRecents", "KTDefaultThemeIdentifier", "KTSKPThemeSelectedTag"})
        d.removeObjectForKey(QString::fromLatin1(key));
}

bool isBlank(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

int darkPixels(const QImage &image, const QRect &rect)
{
    int n = 0;
    // Clipping keeps pixel() inside the image; bottom() and right() are inclusive, and an empty
    // overlap runs no loop.
    const QRect r = rect.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 200 && qGray(p) < 90)
                ++n;
        }
    return n;
}

char classify(QRgb pixel)
{
    // Low alpha is settled first, which also keeps a zero alpha out of the divisions below.
    const int a = qAlpha(pixel);
    if (a < 40)
        return 't';
    // Unpremultiply before comparing channels.
    const int r = qRed(pixel) * 255 / a, g = qGreen(pixel) * 255 / a, b = qBlue(pixel) * 255 / a;
    // Half-transparent red stored premultiplied as 128 with alpha 128 gives 128 * 255 / 128 = 255
    // here.
    if (r > 180 && g < 80 && b < 80)
        return 'r';
    if (b > 180 && r < 80 && g < 80)
        return 'b';
    if (std::abs(r - g) < 30 && std::abs(g - b) < 30 && r > 90 && r < 170)
        return 'g';
    return '?';
}

} // namespace themetest
