// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/svgcolor.h"
#include "themes/themepictures.h"

#include <gtest/gtest.h>

namespace {

const platform::Color kBlue = platform::Color::calibratedRGB(0.2, 0.4, 0.8);

} // namespace

TEST(SVGColorHook, SubstitutesOnlyTheNoteYellowAndKeepsAlpha)
{
    const KTPackedColor yellow = KTPackColor(0xFE, 0xF3, 0x8B, 0x80);
    const KTPackedColor out = substituteSVGColor(yellow, kBlue);
    EXPECT_EQ(out, KTPackColor(51, 102, 204, 0x80));
    EXPECT_EQ(substituteSVGColor(KTPackColor(0xFE, 0xF3, 0x8C, 0x80), kBlue), KTPackColor(0xFE, 0xF3, 0x8C, 0x80));
    EXPECT_EQ(substituteSVGColor(yellow, std::nullopt), yellow);

    setThemeSVGBackgroundColor(kBlue);
    EXPECT_EQ(themeSubstituteSVGColor(yellow), out);
    const auto c = CGColorFromSVGColor(yellow).rgba();
    EXPECT_NEAR(c[0], 51 / 255.0, 1e-6);
    EXPECT_NEAR(c[3], 128 / 255.0, 1e-6);
    setThemeSVGBackgroundColor(std::nullopt);
    EXPECT_EQ(themeSubstituteSVGColor(yellow), yellow);
}

TEST(SVGColorHook, RewritesEveryColourForm)
{
    struct Case {
        const char *in;
        const char *out;
    };
    const Case cases[] = {
        {R"svg(<rect fill="#FEF38B"/>)svg", R"svg(<rect fill="#3366cc"/>)svg"},
        {R"svg(<rect fill='#fef38b' stroke="#FEF38B"/>)svg", R"svg(<rect fill='#3366cc' stroke="#3366cc"/>)svg"},
        {R"svg(<stop offset="0" stop-color="#FeF38b"/>)svg", R"svg(<stop offset="0" stop-color="#3366cc"/>)svg"},
        {R"svg(<rect style="fill:#fef38b;stroke: rgb(254, 243, 139)"/>)svg", R"svg(<rect style="fill:#3366cc;stroke: #3366cc"/>)svg"},
        {R"svg(<style>.a { fill: rgb(99.6%, 95.3%, 54.5%) }</style>)svg", R"svg(<style>.a { fill: #3366cc}</style>)svg"},
        {R"svg(<rect fill="rgba(254,243,139,0.5)"/>)svg", R"svg(<rect fill="rgba(51,102,204,0.5)"/>)svg"},
        {R"svg(<stop style="stop-color:#FEF38B !important"/>)svg", R"svg(<stop style="stop-color:#3366cc !important"/>)svg"},
        // Left alone: other colours, short forms that are not the yellow, references, other attributes.
        {R"svg(<rect fill="#FEF38C" stroke="#ff8"/>)svg", R"svg(<rect fill="#FEF38C" stroke="#ff8"/>)svg"},
        {R"svg(<rect fill="url(#FEF38B)" id="FEF38B" fill-opacity="0.5"/>)svg", R"svg(<rect fill="url(#FEF38B)" id="FEF38B" fill-opacity="0.5"/>)svg"},
        {R"svg(<rect fill="gold"/>)svg", R"svg(<rect fill="gold"/>)svg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(applySVGColorHook(QByteArray(c.in), kBlue), QByteArray(c.out)) << c.in;
    EXPECT_EQ(applySVGColorHook(QByteArray(cases[0].in), std::nullopt), QByteArray(cases[0].in));
}

TEST(SVGColorHook, RenderedPictureTakesTheColourWithItsOpacity)
{
    const QByteArray svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4">)svg"
                           R"svg(<rect width="4" height="4" fill="#FEF38B" fill-opacity="0.5"/></svg>)svg";
    const QImage tinted = ThemePictures::renderSVG(svg, 1.0, kBlue);
    ASSERT_EQ(tinted.size(), QSize(4, 4));
    const QColor c = QColor::fromRgba(tinted.pixel(2, 2));
    EXPECT_NEAR(c.alpha(), 128, 2);
    EXPECT_NEAR(c.red() * 255 / c.alpha(), 51, 3);
    EXPECT_NEAR(c.blue() * 255 / c.alpha(), 204, 3);
    const QColor plain = QColor::fromRgba(ThemePictures::renderSVG(svg, 1.0, std::nullopt).pixel(2, 2));
    EXPECT_NEAR(plain.red() * 255 / plain.alpha(), 0xFE, 3);
}
