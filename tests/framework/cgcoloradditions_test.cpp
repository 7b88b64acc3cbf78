// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/cgcoloradditions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using platform::Color;
using platform::ColorSpace;

TEST(HexColor, Writes)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Components are limited to 0..1, scaled to just under 256 and cut to whole numbers: 0.2 gives
    // 51.19..., so 51, or 33 in hex. Alpha is not written, and NaN counts as 0.
    const std::pair<Color, QString> cases[] = {
        {Color::calibratedRGB(1, 1, 1), "#ffffff"},
        {Color::calibratedRGB(0, 0, 0), "#000000"},
        // Doubles, not 16-bit channels: 0.5 scales to 127.99..., never 128.
        {Color::calibratedWhite(0.5), "#7f7f7f"},
        {Color::deviceRGB(0.2, 0.4, 0.6, 0.1), "#336699"},
        // Out-of-range components from settings files still give seven characters.
        {Color::calibratedRGB(1.02, -0.01, 0.5), "#ff007f"},
        {Color::calibratedRGB(nan, 1e300, -1e300), "#00ff00"},
    };
    for (const auto &[color, hex] : cases)
        EXPECT_EQ(CGColorAdditions::hexadecimalValueOfAnNSColor(color), hex) << qPrintable(hex);
    // A pattern has no RGB components to write, so there is no text at all.
    EXPECT_FALSE(CGColorAdditions::hexadecimalValueOfAnNSColor(Color::pattern()));
}

TEST(HexColor, Reads)
{
    struct Case {
        QString text;
        std::optional<std::uint32_t> rgb;
    };
    // The text must have exactly seven characters, and the first one is not looked at, so
    // "X1a2b3c" is read. A "0x" or white space before the digits is skipped, but at least one
    // digit is needed.
    const Case cases[] = {
        {"#ffffff", 0xffffff},
        {"#1a2b3c", 0x1a2b3c},
        {"X1a2b3c", 0x1a2b3c},
        {"#1A2B3C", 0x1a2b3c},
        // Digits are read up to the first non-digit: the red byte comes from one digit alone.
        {"#12345z", 0x012345},
        {"#0x1234", 0x1234},
        {"# \t1234", 0x1234},
        {"#zzzzzz", std::nullopt},
        {"#ffffff0", std::nullopt},
        {"#fffff", std::nullopt},
        {"ffffff", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        const std::optional<Color> read = CGColorAdditions::colorWithHexString(c.text);
        ASSERT_EQ(read.has_value(), c.rgb.has_value()) << qPrintable(c.text);
        if (read) {
            // Comparing with the packed form tests the parsing alone; the division into components
            // has its own test below.
            EXPECT_EQ(*read, CGColorAdditions::colorWithRGBHex(*c.rgb)) << qPrintable(c.text);
        }
    }
}

TEST(HexColor, PackedValuesDivideInSinglePrecisionAndIgnoreTheTopByte)
{
    const Color c = CGColorAdditions::colorWithRGBHex(0xff7f0080);
    EXPECT_EQ(c, CGColorAdditions::colorWithRGBHex(0x7f0080));
    EXPECT_EQ(c.space(), ColorSpace::CalibratedRGB);
    // The expected value is divided as float and then widened. 127.0 / 255.0 in double differs in
    // the last digits and would fail this exact comparison.
    EXPECT_EQ(c.component(0), static_cast<double>(127.0f / 255.0f));
    EXPECT_EQ(c.component(1), 0.0);
    EXPECT_EQ(c.component(2), static_cast<double>(128.0f / 255.0f));
    EXPECT_EQ(c.alpha(), 1.0);
}

TEST(HexColor, EveryByteRoundTrips)
{
    // Three different values per colour reveal swapped channels: k = 10 gives "#0af505". The round
    // trip holds because 10 / 255 scales to 10.04, which is cut back to 10.
    for (std::uint32_t k = 0; k < 256; ++k) {
        const QString hex = QStringLiteral("#%1%2%3")
                                .arg(k, 2, 16, QLatin1Char('0'))
                                .arg(255 - k, 2, 16, QLatin1Char('0'))
                                .arg(k / 2, 2, 16, QLatin1Char('0'));
        const std::optional<Color> read = CGColorAdditions::colorWithHexString(hex);
        ASSERT_TRUE(read);
        EXPECT_EQ(CGColorAdditions::hexadecimalValueOfAnNSColor(*read), hex);
    }
}

TEST(CGColor, AlwaysFourRGBComponents)
{
    const Color grey = CGColorAdditions::CGColor(Color::calibratedWhite(0.25, 0.5));
    EXPECT_EQ(grey, Color::genericRGB(0.25, 0.25, 0.25, 0.5));
    EXPECT_EQ(grey.componentCount(), 4);
    EXPECT_EQ(CGColorAdditions::CGColor(Color::deviceRGB(0.1, 0.2, 0.3, 0.4)), Color::genericRGB(0.1, 0.2, 0.3, 0.4));
    // Where the hex writer gives nothing for a pattern, this falls back to opaque black.
    EXPECT_EQ(CGColorAdditions::CGColor(Color::pattern()), Color::genericRGB(0, 0, 0, 1));
}

TEST(CGColor, ColorFromComponentsReadsGreyByItsModel)
{
    EXPECT_EQ(CGColorAdditions::colorWithCGColor(Color::genericRGB(0.1, 0.2, 0.3, 0.4)),
              Color::deviceRGB(0.1, 0.2, 0.3, 0.4));
    // The second component of a grey is its alpha, not its green; the white value fills all three
    // channels.
    EXPECT_EQ(CGColorAdditions::colorWithCGColor(Color::deviceWhite(0.7, 0.2)), Color::deviceRGB(0.7, 0.7, 0.7, 0.2));
}

} // namespace
