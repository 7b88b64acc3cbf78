// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/data/bundle.h"
#include "platform/graphics/image.h"

#include "tests/support/test_env.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Checks how images are sized, cropped, decoded and found by name. The two helpers build PNG input
// in memory, so the size limit can be tested with a forged header instead of a huge file; the
// other pictures come from fixture files. Lookup by name depends on the main bundle path and a
// cache, both shared across tests, so that test sets them first and resets them afterwards.
QByteArray encodePng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Computes the checksum a PNG chunk carries, bit by bit and without a table: start from all ones,
// fold in each byte, invert at the end.
quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        crc ^= static_cast<uchar>(ch);
        // When the low bit is set, 0 - 1 wraps to a mask of all ones and the polynomial is
        // applied; otherwise the mask is 0 and only the shift remains.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

} // namespace

TEST(Image, PointSizeAndPixelSizeDiffer)
{
    QImage pixels(20, 20, QImage::Format_ARGB32_Premultiplied);
    pixels.fill(Qt::red);
    const Image twoX(pixels, Size{10, 10});
    EXPECT_EQ(twoX.size(), (Size{10, 10}));
    EXPECT_EQ(twoX.pixelSize(), QSize(20, 20));
    // Pixels per point: 20 pixels across 10 points.
    EXPECT_DOUBLE_EQ(twoX.scale(), 2);

    pixels.setDevicePixelRatio(2);
    EXPECT_EQ(Image(pixels).size(), (Size{10, 10})); // no size given: pixels over the ratio

    const Image null;
    EXPECT_TRUE(null.isNull());
    EXPECT_EQ(null.size(), (Size{0, 0}));
    EXPECT_TRUE(null.cgImage().isNull());
}

TEST(Image, CgImageCutsAYUpRectangle)
{
    const Image updown = Image::fromFile(skptest::fixturePath(QStringLiteral("platform/bundle/images/updown.png")));
    ASSERT_EQ(updown.size(), (Size{2, 4}));
    EXPECT_EQ(updown.cgImage(Rect(0, 0, 2, 4)).size(), QSize(2, 4));
    const QImage bottom = updown.cgImage(Rect(0, 0, 2, 2)); // y-up: the lower half, which is blue
    ASSERT_EQ(bottom.size(), QSize(2, 2));
    EXPECT_EQ(QColor(bottom.pixel(0, 0)), QColor(Qt::blue));
    // With y counted upwards, y 2..4 of the 4-point height is the upper half.
    const QImage top = updown.cgImage(Rect(0, 2, 2, 2));
    EXPECT_EQ(QColor(top.pixel(1, 1)), QColor(Qt::red));
}

TEST(Image, UnreadableAndOversizedInputGiveNullImages)
{
    EXPECT_TRUE(Image::fromFile(QStringLiteral("/nonexistent/x.png")).isNull());
    EXPECT_TRUE(Image::fromData("not an image").isNull());
    EXPECT_TRUE(Image::fromData(QByteArray()).isNull());
    // A PNG header claiming 100000 x 100000 pixels is refused before decoding.
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::white);
    QByteArray png = encodePng(small);
    ASSERT_GT(png.size(), 24);
    const uchar big[8] = {0x00, 0x01, 0x86, 0xA0, 0x00, 0x01, 0x86, 0xA0};
    // Width and height, four bytes each, follow the 8-byte signature, the 4-byte chunk length and
    // the 4-byte chunk type, hence offset 16.
    png.replace(16, 8, reinterpret_cast<const char *>(big), 8);
    // The checksum has to match the altered header, or the data would be plainly corrupt. It
    // covers 4 type bytes and 13 data bytes from offset 12, so it is stored at 12 + 17 = 29, high
    // byte first.
    const quint32 crc = crc32(png.mid(12, 17)); // chunk type and data of IHDR
    const char crcBytes[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    png.replace(29, 4, crcBytes, 4);
    QString error;
    EXPECT_TRUE(decodeImage(png, "png", &error).isNull());
    EXPECT_TRUE(error.contains(QStringLiteral("too large"))) << error.toStdString();
    // The cap is a parameter.
    EXPECT_TRUE(decodeImage(encodePng(QImage(10, 10, QImage::Format_RGB32)), "png", &error, {}, 99).isNull());
    // The limit is inclusive: 10 x 10 is 100 pixels, refused at 99 and accepted at 100.
    EXPECT_FALSE(decodeImage(encodePng(QImage(10, 10, QImage::Format_RGB32)), "png", &error, {}, 100).isNull());
}

TEST(Image, SvgRendersAtItsOwnSize)
{
    const Image svg = Image::fromFile(skptest::fixturePath(QStringLiteral("platform/bundle/images/dot.svg")));
    ASSERT_FALSE(svg.isNull());
    EXPECT_EQ(svg.size(), (Size{8, 6}));
    EXPECT_EQ(QColor(svg.qimage().pixel(0, 0)), QColor(Qt::red));
    EXPECT_EQ(QColor(svg.qimage().pixel(0, svg.pixelSize().height() - 1)), QColor(Qt::blue));
}

TEST(Image, NamedLooksInTheMainBundle)
{
    Bundle::setMainBundlePath(skptest::fixturePath(QStringLiteral("platform/bundle/images")));
    Image::clearNamedCache();
    const Image png = Image::named(QStringLiteral("updown"));
    const Image svg = Image::named(QStringLiteral("dot"));
    const Image withSuffix = Image::named(QStringLiteral("dot.svg"));
    const Image missing = Image::named(QStringLiteral("nothing"));
    // The bundle path ends in images, so this name leads back to a picture that exists; a null
    // result means the name itself was refused.
    const Image escaping = Image::named(QStringLiteral("../images/updown"));
    Bundle::setMainBundlePath({});
    Image::clearNamedCache();
    EXPECT_EQ(png.size(), (Size{2, 4}));
    EXPECT_EQ(svg.size(), (Size{8, 6}));
    EXPECT_EQ(withSuffix.size(), (Size{8, 6}));
    EXPECT_TRUE(missing.isNull());
    EXPECT_TRUE(escaping.isNull());
}
