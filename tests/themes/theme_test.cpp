// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/graphics/graphicscontext.h"
#include "tests/themes/themetestbase.h"
#include "themes/notetheme.h"
#include "themes/svgcolor.h"

#include <QPainter>

using themetest::character;
using themetest::classify;

namespace {

class ThemeTest : public ThemeTestBase
{
protected:
    // "marker": only a bottom picture; "mirror": bottom and left; "full": all four.
    void writeMarkers()
    {
        themetest::writeZlibPNG(m_bundle, QStringLiteral("m"), themetest::markerImage(50, 20));
        themetest::writeZlibPNG(m_bundle, QStringLiteral("ml"), themetest::markerImage(20, 50));
        themetest::writeDescription(
            m_bundle, QStringLiteral("T"),
            {character(QStringLiteral("marker"), {{"imageBottom", "m"}, {"descender", 8}}),
             character(QStringLiteral("mirror"), {{"imageBottom", "m"}, {"imageLeft", "ml"}})});
    }
    std::unique_ptr<Theme> themeFor(const QString &id)
    {
        auto theme = std::make_unique<Theme>(1.0);
        theme->setIdentifier(id);
        return theme;
    }
};

// Pixels probed at fractions of the bitmap, so the checks read like the picture.
char at(const QImage &image, double fx, double fy)
{
    return classify(image.pixel(int(fx * (image.width() - 1)), int(fy * (image.height() - 1))));
}

} // namespace

TEST_F(ThemeTest, ScaleFollowsTheHeaderWindowSize)
{
    struct Case {
        std::optional<int> stored;
        double scale;
        std::optional<int> after;
    };
    const Case cases[] = {{std::nullopt, 0.2, std::nullopt}, {0, 0.2, 0}, {50, 0.6, 50},
                          {100, 1.0, 100},                   {150, 1.0, 100}, {-5, 1.0, 100}};
    platform::UserDefaults &d = platform::UserDefaults::standard();
    const QString key = QStringLiteral("HeaderWindowSize");
    for (const Case &c : cases) {
        if (c.stored)
            d.setInteger(*c.stored, key);
        else
            d.removeObjectForKey(key);
        // The settings settle the stored size once; the theme takes the scale it gives.
        Settings settings(d);
        const Theme theme(themeScaleForHeaderSize(settings.settleHeaderWindowSize()));
        EXPECT_DOUBLE_EQ(theme.scale(), c.scale) << c.stored.value_or(-1000);
        EXPECT_EQ(d.contains(key), c.after.has_value());
        if (c.after) {
            EXPECT_EQ(d.integerForKey(key), *c.after);
        }
    }
}

TEST_F(ThemeTest, MissingEdgesAreTurnedFromTheBottomPicture)
{
    writeMarkers();
    manager();
    auto theme = themeFor(QStringLiteral("marker"));
    const QImage bottom = theme->headerImageForBottom();
    const QImage top = theme->headerImageForTop();
    const QImage left = theme->headerImageForLeft();
    const QImage right = theme->headerImageForRight();
    ASSERT_EQ(bottom.size(), QSize(50, 20));
    ASSERT_EQ(top.size(), QSize(50, 20));
    ASSERT_EQ(left.size(), QSize(20, 50));
    ASSERT_EQ(right.size(), QSize(20, 50));
    // Bottom as drawn: red along the bottom, blue at the left end.
    EXPECT_EQ(at(bottom, 0.5, 0.95), 'r');
    EXPECT_EQ(at(bottom, 0.05, 0.4), 'b');
    EXPECT_EQ(at(bottom, 0.6, 0.4), 'g');
    // Top: a half turn, not a mirror: red at the top, blue at the right.
    EXPECT_EQ(at(top, 0.5, 0.02), 'r');
    EXPECT_EQ(at(top, 0.95, 0.6), 'b');
    EXPECT_EQ(at(top, 0.05, 0.6), 'g');
    // Left: a quarter turn clockwise: red on the left column, blue at the top.
    EXPECT_EQ(at(left, 0.02, 0.5), 'r');
    EXPECT_EQ(at(left, 0.6, 0.05), 'b');
    EXPECT_EQ(at(left, 0.6, 0.95), 'g');
    // Right: a quarter turn counter-clockwise: red on the right column, blue at the bottom.
    EXPECT_EQ(at(right, 0.98, 0.5), 'r');
    EXPECT_EQ(at(right, 0.4, 0.95), 'b');
    EXPECT_EQ(at(right, 0.4, 0.05), 'g');
}

TEST_F(ThemeTest, RightEdgeMirrorsTheLeftPictureWhateverItsPointSize)
{
    writeMarkers();
    // The left picture also as @2x: read on a 2x screen, 20 x 50 pixels for 10 x 25 points.
    themetest::writeZlibPNG(m_bundle, QStringLiteral("ml@2x"), themetest::markerImage(20, 50));
    for (double screenScale : {1.0, 2.0}) {
        BrinkersExtension::setMaximumScaleFactorOverride(screenScale);
        manager();
        auto theme = themeFor(QStringLiteral("mirror"));
        ASSERT_EQ(theme->imageForAnchor(KTAnchorLeft).deviceIndependentSize().width(), 20 / screenScale);
        const QImage right = theme->headerImageForRight();
        ASSERT_EQ(right.size(), QSize(20, 50));
        EXPECT_EQ(at(right, 0.95, 0.4), 'b') << screenScale; // blue moved to the right
        EXPECT_EQ(at(right, 0.5, 0.95), 'r') << screenScale; // still red at the bottom
        for (int x = 0; x < right.width(); ++x)
            EXPECT_GT(qAlpha(right.pixel(x, 25)), 200) << "column " << x << " cut off at scale " << screenScale;
    }
}

TEST_F(ThemeTest, ShadowFallsDownwardOnEveryEdge)
{
    QImage square(40, 40, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter(&square).fillRect(10, 10, 20, 20, QColor(128, 128, 128));
    themetest::writeZlibPNG(m_bundle, QStringLiteral("sq"), square);
    themetest::writeDescription(m_bundle, QStringLiteral("T"), {character(QStringLiteral("sq"), {{"imageBottom", "sq"}})});
    manager();
    auto theme = themeFor(QStringLiteral("sq"));
    for (KTAnchor a = 0; a < 4; ++a) {
        const QImage bitmap = theme->headerImageForAnchor(a);
        ASSERT_FALSE(bitmap.isNull()) << a;
        const int below = qAlpha(bitmap.pixel(20, 31));
        const int above = qAlpha(bitmap.pixel(20, 8));
        EXPECT_GT(below, above) << "anchor " << a;
        EXPECT_GT(below, 0) << "anchor " << a;
    }
}

TEST_F(ThemeTest, SizesFollowScaleAndScreenScale)
{
    themetest::writeZlibPNG(m_bundle, QStringLiteral("big"), themetest::markerImage(200, 80));
    themetest::writeDescription(m_bundle, QStringLiteral("T"),
                                {character(QStringLiteral("big"), {{"imageBottom", "big"}, {"descender", 8}})});
    BrinkersExtension::setMaximumScaleFactorOverride(2.0);
    manager();
    auto theme = themeFor(QStringLiteral("big"));
    theme->setScale(0.5);
    EXPECT_EQ(theme->headerImageForBottom().size(), QSize(100, 40));
    EXPECT_EQ(theme->sizeForAnchor(KTAnchorBottom), (platform::Size{50, 20}));
    EXPECT_EQ(theme->sizeForAnchor(KTAnchorLeft), (platform::Size{20, 50}));
    EXPECT_DOUBLE_EQ(theme->descenderForBottom(), 4.0);
    for (KTAnchor bad : {KTAnchor(7), KTAnchor(-1), KTAnchorNone, KTAnchorSample}) {
        EXPECT_EQ(theme->sizeForAnchor(bad), (platform::Size{0, 0})) << bad;
        EXPECT_TRUE(theme->createScaledImageForAnchor(bad, 0).isNull()) << bad;
        platform::BitmapContext bitmap({60, 60});
        theme->drawForAnchor(bad, {0, 0, 60, 60}, bitmap.context());
        EXPECT_TRUE(themetest::isBlank(bitmap.finish())) << bad;
    }
}

TEST_F(ThemeTest, DrawingPutsTheBitmapOnTheEdge)
{
    writeMarkers();
    manager();
    auto theme = themeFor(QStringLiteral("marker"));
    QImage canvas(50, 20, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        platform::GraphicsContext context(&painter, 20);
        theme->drawForAnchor(KTAnchorBottom, {0, 0, 50, 20}, context);
    }
    EXPECT_EQ(at(canvas, 0.5, 0.95), 'r');
    EXPECT_EQ(at(canvas, 0.05, 0.4), 'b');
}

TEST_F(ThemeTest, CopiesShareThePicturesButNotTheBitmaps)
{
    writeMarkers();
    manager();
    auto theme = themeFor(QStringLiteral("marker"));
    theme->setTitle(QStringLiteral("Title"));
    const QImage before = theme->headerImageForBottom();
    auto copy = theme->copy();
    EXPECT_EQ(copy->identifier(), QStringLiteral("marker"));
    EXPECT_EQ(copy->title(), QStringLiteral("Title"));
    EXPECT_EQ(copy->imageForAnchor(KTAnchorBottom).cacheKey(), theme->imageForAnchor(KTAnchorBottom).cacheKey());
    EXPECT_EQ(copy->headerImageForBottom(), before);
    copy->setScale(0.5);
    EXPECT_EQ(copy->headerImageForBottom().size(), QSize(25, 10));
    EXPECT_EQ(theme->headerImageForBottom().cacheKey(), before.cacheKey());
    EXPECT_DOUBLE_EQ(copy->descenderForBottom(), 4.0);
}

TEST_F(ThemeTest, NoteColourTintsTheArtOnlyWhileLoading)
{
    themetest::writeZlibSVG(m_bundle, QStringLiteral("y"), themetest::solidSVG(20, 10, QStringLiteral("#FEF38B")));
    themetest::writeDescription(m_bundle, QStringLiteral("T"), {character(QStringLiteral("y"), {{"imageBottom", "y"}})});
    manager();
    auto blue = std::make_unique<Theme>(1.0);
    blue->setUserInfo({{QStringLiteral("documentBackgroundColor"),
                        QVariant::fromValue(platform::Color::calibratedRGB(0, 0, 1))}});
    blue->setIdentifier(QStringLiteral("y"));
    auto red = std::make_unique<Theme>(1.0);
    red->setUserInfo({{QStringLiteral("documentBackgroundColor"),
                       QVariant::fromValue(platform::Color::calibratedRGB(1, 0, 0))}});
    red->setIdentifier(QStringLiteral("y"));
    auto plain = themeFor(QStringLiteral("y")); // no colour: white
    EXPECT_EQ(blue->imageForAnchor(KTAnchorBottom).pixel(10, 5), qRgb(0, 0, 255));
    EXPECT_EQ(red->imageForAnchor(KTAnchorBottom).pixel(10, 5), qRgb(255, 0, 0));
    EXPECT_EQ(plain->imageForAnchor(KTAnchorBottom).pixel(10, 5), qRgb(255, 255, 255));
    EXPECT_FALSE(themeSVGBackgroundColor().has_value());
    EXPECT_EQ(m_manager->collections().first()->imageForName(QStringLiteral("y"), m_bundle).pixel(10, 5),
              qRgb(0xFE, 0xF3, 0x8B));
}

TEST_F(ThemeTest, UnknownCharacterKeepsItsIdentifierAndShowsThePlaceholder)
{
    writeMarkers();
    manager();
    auto theme = themeFor(QStringLiteral("marker"));
    theme->setIdentifier(QStringLiteral("GoneCharacter"));
    EXPECT_EQ(theme->identifier(), QStringLiteral("GoneCharacter"));
    EXPECT_FALSE(theme->imageForAnchor(KTAnchorBottom).isNull()); // the placeholder
    EXPECT_TRUE(theme->imageForAnchor(KTAnchorTop).isNull());
    EXPECT_GT(theme->sizeForAnchor(KTAnchorLeft).width, 0); // turned from the placeholder
    EXPECT_DOUBLE_EQ(theme->descenderForBottom(), 0.0);
    EXPECT_EQ(theme->copy()->identifier(), QStringLiteral("GoneCharacter"));
}

TEST_F(ThemeTest, AnimationFrames)
{
    themetest::writeZlibPNG(m_bundle, QStringLiteral("f1"), themetest::markerImage(50, 20));
    themetest::writeZlibPNG(m_bundle, QStringLiteral("f2"), themetest::markerImage(50, 20));
    const QVariantList frames{QVariantMap{{"filename", "f1"}, {"time", 0.5}}, QVariantMap{{"filename", "nope"}, {"time", 1}},
                              QVariantMap{{"filename", "f2"}}, QVariantMap{{"time", 2}}, QStringLiteral("junk")};
    themetest::writeDescription(
        m_bundle, QStringLiteral("T"),
        {character(QStringLiteral("anim"), {{"imageBottom", "f1"}, {"animationBottom", frames}}),
         character(QStringLiteral("still"), {{"imageBottom", "f1"}}),
         character(QStringLiteral("broken"), {{"imageBottom", "f1"}, {"animationBottom", QVariantList{QVariantMap{{"filename", "nope"}}}}}),
         character(QStringLiteral("wrong"), {{"imageBottom", "f1"}, {"animationBottom", "not a list"}})});
    manager();
    auto theme = themeFor(QStringLiteral("anim"));
    const auto bottom = theme->animatedGIFForAnchor(KTAnchorBottom);
    ASSERT_TRUE(bottom.has_value());
    ASSERT_EQ(bottom->size(), 2);
    EXPECT_EQ(bottom->at(0).image.size(), QSize(50, 20)); // as loaded
    EXPECT_DOUBLE_EQ(bottom->at(0).duration, 0.5);
    EXPECT_DOUBLE_EQ(bottom->at(1).duration, 0.1); // no time: a tenth of a second
    theme->setScale(0.5);
    const auto right = theme->animatedGIFForAnchor(KTAnchorRight);
    ASSERT_EQ(right->size(), 2);
    EXPECT_EQ(right->at(0).image.size(), QSize(10, 25)); // turned, scaled
    EXPECT_EQ(at(right->at(0).image, 0.98, 0.5), 'r');

    EXPECT_FALSE(themeFor(QStringLiteral("still"))->animatedGIFForAnchor(KTAnchorBottom).has_value());
    EXPECT_TRUE(themeFor(QStringLiteral("broken"))->animatedGIFForAnchor(KTAnchorLeft)->isEmpty());
    EXPECT_FALSE(themeFor(QStringLiteral("wrong"))->animatedGIFForAnchor(KTAnchorBottom).has_value());
}

TEST_F(ThemeTest, TabsThatLookAlikeShareOneBitmapAsEachWouldDrawIt)
{
    writeMarkers();
    manager();
    // Scales and characters in one run: a bitmap kept for one look must never answer another.
    for (double scale : {1.0, 0.5}) {
        for (const QString &id : {QStringLiteral("marker"), QStringLiteral("mirror")}) {
            Theme first(scale);
            Theme second(scale);
            first.setIdentifier(id);
            second.setIdentifier(id);
            // The same pictures as new images: nothing kept matches them, so its bitmaps are made afresh.
            Theme fresh(scale);
            for (KTAnchor a = 0; a < 4; ++a) {
                const QImage own = first.imageForAnchor(a);
                fresh.setImage(own.isNull() ? own : own.copy(), first.rawDescenderForAnchor(a), a);
            }
            for (KTAnchor a = 0; a < 4; ++a) {
                SCOPED_TRACE(testing::Message() << id.toStdString() << " at " << scale << ", edge " << a);
                const QImage shared = first.headerImageForAnchor(a);
                ASSERT_FALSE(shared.isNull());
                EXPECT_EQ(second.headerImageForAnchor(a).constBits(), shared.constBits());
                const QImage made = fresh.headerImageForAnchor(a);
                EXPECT_NE(made.constBits(), shared.constBits());
                EXPECT_EQ(made.size(), shared.size());
                EXPECT_TRUE(made == shared);
            }
        }
    }
}
