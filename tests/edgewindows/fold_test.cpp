// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/origamilayer.h"
#include "platform/layers/layerrenderer.h"

#include "tests/support/test_env.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using platform::Layer;
using platform::Point;
using platform::Rect;

namespace {

QImage notePicture(double w, double h, double scale)
{
    QImage image(int(w * scale), int(h * scale), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(QColor(250, 240, 180));
    QPainter p(&image);
    for (int y = 10; y < int(h) - 6; y += 12)
        p.fillRect(QRectF(8, y, w - 16 - (y * 7) % 30, 5), QColor(50, 60, 90));
    p.fillRect(QRectF(0, 0, w, 4), QColor(200, 60, 60));
    return image;
}

struct Fold {
    Layer root;
    OrigamiLayer *layer = nullptr;
};

// A fold set up in the owner's order, inside a root of `window` points.
std::unique_ptr<Fold> makeFold(KTAnchor anchor, Rect frame, unsigned folds, bool withImage = true, double scale = 1,
                               bool withTab = false)
{
    auto fold = std::make_unique<Fold>();
    fold->root.setFrame(Rect(0, 0, frame.maxX() + frame.x(), frame.maxY() + frame.y()));
    auto layer = std::make_unique<OrigamiLayer>();
    fold->layer = layer.get();
    layer->setAnchor(anchor);
    layer->setFrame(frame);
    const UIImage picture(platform::Image(notePicture(frame.width(), frame.height(), scale), frame.size));
    if (withImage)
        layer->setImage(picture);
    layer->setSubImage(UIImage());
    layer->setNumberOfFolds(folds);
    if (withImage)
        layer->updateImage(picture, scale);
    layer->setGeometryFlipped(true);
    fold->root.addSublayer(std::move(layer));
    if (withTab) {
        auto tab = std::make_unique<Layer>();
        tab->setBounds(KTIsVerticalAnchor(anchor) ? Rect(0, 0, 40, 12) : Rect(0, 0, 12, 40));
        tab->setBackgroundColor(platform::Color::deviceRGB(0.9, 0.45, 0.2, 1));
        fold->layer->setHeaderDescender(3);
        fold->layer->setHeaderOffset(10);
        fold->layer->setHeaderLayer(std::move(tab));
    }
    fold->layer->setProgress(0);
    return fold;
}

double turnAboutX(const QMatrix4x4 &m)
{
    return std::atan2(double(m(2, 1)), double(m(1, 1)));
}

double turnAboutY(const QMatrix4x4 &m)
{
    return std::atan2(double(m(0, 2)), double(m(0, 0)));
}

} // namespace

// Panels by extent and folds: the pitch is the extent over 2n rounded, the last panel takes the
// remainder, and the index follows from the strip's place.
TEST(OrigamiLayer, PanelsCutByPitch)
{
    const struct {
        KTAnchor anchor;
        Rect frame;
        unsigned folds;
        double pitch;
        double lastLength;
    } cases[] = {
        {KTAnchorTop, {0, 0, 300, 450}, 3, 75, 75},
        {KTAnchorBottom, {0, 0, 300, 1000}, 3, 167, 165},
        {KTAnchorLeft, {0, 0, 1000, 200}, 3, 167, 165},
        {KTAnchorRight, {0, 0, 301, 400}, 2, 75, 76},
        {KTAnchorTop, {0, 0, 100, 5}, 1, 3, 2}, // 2.5 rounds away from zero
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchor << " extent " << c.frame.height());
        auto fold = makeFold(c.anchor, c.frame, c.folds);
        const auto &panels = fold->layer->transformLayers();
        ASSERT_EQ(panels.size(), 2 * c.folds);
        const bool vertical = KTIsVerticalAnchor(c.anchor);
        for (size_t i = 0; i < panels.size(); ++i) {
            const Rect image = panels[i]->imageLayer()->bounds();
            const double length = vertical ? image.height() : image.width();
            EXPECT_EQ(length, i + 1 == panels.size() ? c.lastLength : c.pitch) << i;
            EXPECT_EQ(panels[i]->index(), i);
            EXPECT_EQ(panels[i]->horizontal(), !vertical);
            // Each panel hangs at the far edge of the one before it (the first at the layer's edge).
            const Point at = panels[i]->position();
            EXPECT_EQ(vertical ? at.y : at.x, i == 0 ? 0 : c.pitch) << i;
            EXPECT_EQ(panels[i]->superlayer(), i == 0 ? static_cast<Layer *>(fold->layer) : panels[i - 1]);
        }
    }
}

// Folding a 450-point top note with 3 folds halfway: the frame is cos(pi/4) as tall with its top
// edge fixed, panel 0 turns by -pi/4, the later ones by +-pi/2 against their predecessors, and the
// shading is p on even panels, 0.8 p on odd ones.
TEST(OrigamiLayer, FoldingTurnsAndShadesEveryPanel)
{
    auto fold = makeFold(KTAnchorTop, Rect(10, 20, 300, 450), 3);
    fold->layer->setProgress(0.5);
    const Rect f = fold->layer->frame();
    EXPECT_NEAR(f.height(), 450 * std::cos(M_PI / 4), 1e-9);
    EXPECT_NEAR(f.maxY(), 470, 1e-9);
    const auto &panels = fold->layer->transformLayers();
    for (size_t i = 0; i < panels.size(); ++i) {
        const double expected = i == 0 ? -M_PI / 4 : (i % 2 ? M_PI / 2 : -M_PI / 2);
        EXPECT_NEAR(turnAboutX(panels[i]->transform()), expected, 1e-6) << i;
        EXPECT_FLOAT_EQ(panels[i]->shadowLayer()->opacity(), i % 2 ? 0.4f : 0.5f) << i;
    }
    fold->layer->setProgress(1);
    EXPECT_NEAR(turnAboutX(panels[0]->transform()), -M_PI / 2, 1e-6);
    EXPECT_NEAR(fold->layer->frame().height(), 0, 1e-9);
    fold->layer->setProgress(0);
    for (const OrigamiTransformLayer *panel : panels) {
        EXPECT_TRUE(panel->transform().isIdentity());
        EXPECT_EQ(panel->shadowLayer()->opacity(), 0.0f);
    }
}

// Which frame edge stays put, by edge; horizontal panels turn about the vertical axis.
TEST(OrigamiLayer, FixedEdgeByAnchor)
{
    const struct {
        KTAnchor anchor;
        double x, y, w, h;
    } cases[] = {
        {KTAnchorBottom, 10, 20, 200, 300 * 0.5},
        {KTAnchorTop, 10, 20 + 300 * 0.5, 200, 300 * 0.5},
        {KTAnchorLeft, 10, 20, 200 * 0.5, 300},
        {KTAnchorRight, 10 + 200 * 0.5, 20, 200 * 0.5, 300},
    };
    for (const auto &c : cases) {
        auto fold = makeFold(c.anchor, Rect(10, 20, 200, 300), 2);
        fold->layer->setProgress(2.0 / 3); // cos(pi/3) = 0.5
        const Rect f = fold->layer->frame();
        EXPECT_NEAR(f.x(), c.x, 1e-9) << c.anchor;
        EXPECT_NEAR(f.y(), c.y, 1e-9) << c.anchor;
        EXPECT_NEAR(f.width(), c.w, 1e-9) << c.anchor;
        EXPECT_NEAR(f.height(), c.h, 1e-9) << c.anchor;
        if (!KTIsVerticalAnchor(c.anchor)) {
            EXPECT_NEAR(turnAboutY(fold->layer->transformLayers()[0]->transform()), M_PI / 3, 1e-6);
        }
    }
}

// The visible extent: rounded up, clamped within 0..E (a height above the extent used to give
// the arc cosine of a ratio above 1), and the progress that shows it.
TEST(OrigamiLayer, HeightSetsProgressWithinTheExtent)
{
    const struct {
        double height;
        double stored;
        double progress;
    } cases[] = {
        {0, 0, 1},         {450, 450, 0},          {99.2, 100, std::acos(100.0 / 450) / (M_PI / 2)},
        {460, 450, 0},     {1e9, 450, 0},          {-5, 0, 1},
        {-0.5, 0, 1},      {std::nan(""), 0, 1},
    };
    for (const auto &c : cases) {
        auto fold = makeFold(KTAnchorTop, Rect(0, 0, 300, 450), 3);
        fold->layer->setHeight(c.height);
        EXPECT_EQ(fold->layer->currentHeight(), c.stored) << c.height;
        EXPECT_NEAR(fold->layer->progress(), c.progress, 1e-6) << c.height;
        EXPECT_FALSE(std::isnan(fold->layer->frame().height())) << c.height;
    }
}

// Sliding moves the flat note with its free edge instead of turning the panels.
TEST(OrigamiLayer, SlidingMovesTheFlatNote)
{
    const struct {
        KTAnchor anchor;
        double shift; // panel 0's position along the fold axis at progress 0.5
    } cases[] = {
        {KTAnchorTop, -450 * (1 - std::cos(M_PI / 4))},
        {KTAnchorLeft, -450 * (1 - std::cos(M_PI / 4))},
        {KTAnchorBottom, 0},
        {KTAnchorRight, 0},
    };
    for (const auto &c : cases) {
        auto fold = makeFold(c.anchor, Rect(0, 0, 450, 450), 3);
        fold->layer->setSlidingAnimation(true);
        fold->layer->setProgress(0.5);
        EXPECT_NEAR(fold->layer->frame().height() * fold->layer->frame().width(), 450 * 450 * std::cos(M_PI / 4), 1e-6);
        const auto &panels = fold->layer->transformLayers();
        const Point at = panels[0]->position();
        EXPECT_NEAR(KTIsVerticalAnchor(c.anchor) ? at.y : at.x, c.shift, 1e-9) << c.anchor;
        for (const OrigamiTransformLayer *panel : panels)
            EXPECT_TRUE(panel->transform().isIdentity()) << c.anchor;
    }
}

// The stretch scales the flat note along the fold axis about its hinge and moves it so that the
// right end stays; the tab follows a shortened note. A folded note is flattened first.
TEST(OrigamiLayer, StretchScalesAndMovesThePanels)
{
    const struct {
        KTAnchor anchor;
        double e;
        QPointF move;
        QPointF tabMove;
    } cases[] = {
        {KTAnchorLeft, 30, {-30, 0}, {0, 0}},   {KTAnchorBottom, -20, {0, 20}, {0, 20}},
        {KTAnchorTop, 25, {0, -25}, {0, 0}},    {KTAnchorTop, -10, {0, 0}, {0, -10}},
        {KTAnchorRight, -15, {15, 0}, {15, 0}}, {KTAnchorRight, 15, {0, 0}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchor << " e " << c.e);
        auto fold = makeFold(c.anchor, Rect(0, 0, 200, 300), 2, true, 1, true);
        fold->layer->setProgress(0.4);
        fold->layer->expandWith(c.e, false, false);
        EXPECT_EQ(fold->layer->progress(), 0);
        const bool vertical = KTIsVerticalAnchor(c.anchor);
        const double extent = vertical ? 300 : 200;
        const QMatrix4x4 m = fold->layer->transformLayers()[0]->transform();
        EXPECT_FLOAT_EQ(m(vertical ? 1 : 0, vertical ? 1 : 0), float((extent + c.e) / extent));
        EXPECT_FLOAT_EQ(m(vertical ? 0 : 1, vertical ? 0 : 1), 1.0f);
        EXPECT_FLOAT_EQ(m(0, 3), float(c.move.x()));
        EXPECT_FLOAT_EQ(m(1, 3), float(c.move.y()));
        const QMatrix4x4 tab = fold->layer->headerLayer()->transform();
        EXPECT_FLOAT_EQ(tab(0, 3), float(c.tabMove.x()));
        EXPECT_FLOAT_EQ(tab(1, 3), float(c.tabMove.y()));
    }
}

// Letting go springs panel 0 back to rest over 0.2 s, past rest on the way.
TEST(OrigamiLayer, SpringBackEndsAtRestAfterAnOvershoot)
{
    double now = 50;
    Layer::setClock([&now] { return now; });
    auto fold = makeFold(KTAnchorLeft, Rect(0, 0, 200, 300), 2);
    fold->layer->expandWith(40, false, false);
    fold->layer->expandWith(0, true, false);
    OrigamiTransformLayer *first = fold->layer->transformLayers()[0];
    EXPECT_TRUE(first->transform().isIdentity()) << "the model value is already at rest";
    ASSERT_NE(first->animationForKey(QString::fromLatin1(OrigamiLayer::kSpringBackKey)), nullptr);
    EXPECT_FLOAT_EQ(first->presentationTransform(now)(0, 0), 1.2f);
    double lowest = 2;
    for (double t = 0; t < 0.2; t += 0.004)
        lowest = std::min(lowest, double(first->presentationTransform(now + t)(0, 0)));
    EXPECT_LT(lowest, 1.0);
    EXPECT_TRUE(first->presentationTransform(now + 0.2).isIdentity());
    EXPECT_FALSE(fold->root.isAnimating(now + 0.2));
    // A fold step drops the animation at once.
    fold->layer->setProgress(0.1);
    EXPECT_FALSE(first->hasAnimations());
    Layer::setClock(nullptr);
}

// The tab hangs at the note's free edge, overlapping it by the descender, after every step.
TEST(OrigamiLayer, TabFollowsTheFreeEdge)
{
    const struct {
        KTAnchor anchor;
        Point anchorPoint;
        Point at; // at progress 2/3, bounds 200 x 300 halved along the fold axis
    } cases[] = {
        {KTAnchorTop, {0, 0}, {10, 150 - 3}},
        {KTAnchorBottom, {0, 1}, {10, 3}},
        {KTAnchorLeft, {0, 0}, {100 - 3, 10}},
        {KTAnchorRight, {1, 0}, {3, 10}},
    };
    for (const auto &c : cases) {
        auto fold = makeFold(c.anchor, Rect(0, 0, 200, 300), 2, true, 1, true);
        fold->layer->setProgress(2.0 / 3);
        const Layer *tab = fold->layer->headerLayer();
        EXPECT_EQ(tab->anchorPoint(), c.anchorPoint) << c.anchor;
        EXPECT_NEAR(tab->position().x, c.at.x, 1e-9) << c.anchor;
        EXPECT_NEAR(tab->position().y, c.at.y, 1e-9) << c.anchor;
        EXPECT_EQ(fold->layer->sublayers().back().get(), tab) << "drawn above the panels";
        fold->layer->setNumberOfFolds(3);
        EXPECT_EQ(fold->layer->sublayers().back().get(), tab) << "still above rebuilt panels";
    }
}

TEST(OrigamiTransformLayer, FactoriesPlaceCutAndShadePanels)
{
    const UIImage image(platform::Image(notePicture(300, 450, 1), {300, 450}));
    auto panel = OrigamiTransformLayer::transformLayerFromImage(&image, nullptr, Rect(0, 225, 300, 75), {0.5, 0}, 0,
                                                                M_PI, false, 0);
    EXPECT_EQ(panel->index(), 3u);
    EXPECT_EQ(panel->position(), (Point{150, 75}));
    EXPECT_EQ(panel->imageLayer()->bounds(), Rect(0, 0, 300, 75));
    EXPECT_EQ(panel->imageLayer()->contents().size(), QSize(300, 75));
    EXPECT_EQ(panel->imageLayer()->contents(), image.CGImage().copy(0, 225, 300, 75));
    EXPECT_EQ(panel->shadowLayer()->bounds(), panel->imageLayer()->bounds());
    EXPECT_FALSE(panel->shadowLayer()->contents().isNull()) << "the shading picture is in the bundle";
    panel->setProgress(0.5);
    EXPECT_FLOAT_EQ(panel->shadowLayer()->opacity(), 0.4f);
    EXPECT_NEAR(turnAboutX(panel->transform()), M_PI / 2, 1e-6);

    // The last panel of a 1000-point extent with pitch 167 is 165 long.
    auto last = OrigamiTransformLayer::transformLayerFromImage(&image, nullptr, Rect(0, 835, 300, 167), {0.5, 0}, 0,
                                                               M_PI, false, 165);
    EXPECT_EQ(last->index(), 5u);
    EXPECT_EQ(last->imageLayer()->bounds().height(), 165);

    // Without a picture: no contents, a white background, still hinged by its anchor point.
    auto blank = OrigamiTransformLayer::transformLayerFromImageHorizontal(nullptr, nullptr, Rect(80, 0, 80, 300),
                                                                          {0, 0.5}, 0, -M_PI, false, 0, true);
    EXPECT_TRUE(blank->imageLayer()->contents().isNull());
    ASSERT_TRUE(blank->imageLayer()->backgroundColor());
    EXPECT_EQ(blank->imageLayer()->backgroundColor()->toQColor(), QColor(Qt::white));
    EXPECT_EQ(blank->position(), (Point{80, 150}));
    EXPECT_EQ(blank->index(), 1u);

    // A cut outside the picture leaves the panel without contents.
    auto outside = OrigamiTransformLayer::transformLayerFromImage(&image, nullptr, Rect(0, 600, 300, 75), {0.5, 0}, 0,
                                                                  M_PI, false, 0);
    EXPECT_TRUE(outside->imageLayer()->contents().isNull());
}

TEST(OrigamiTransformLayer, ShadingPictureByEdgeIndexAndDarker)
{
    const struct {
        bool horizontal;
        bool onTheRight;
        unsigned index;
        bool darker;
        const char *name;
    } cases[] = {
        {false, false, 0, false, "OrigamiShadowTop.png"},
        {false, false, 3, false, "OrigamiShadowBottom.png"},
        {false, false, 2, true, "OrigamiShadowTopDarker.png"},
        {false, false, 1, true, "OrigamiShadowBottom.png"},
        {true, false, 0, false, "OrigamiShadowBottomLeft.png"},
        {true, false, 1, false, "OrigamiShadowTopLeft.png"},
        {true, true, 0, false, "OrigamiShadowTopRight.png"},
        {true, true, 1, false, "OrigamiShadowBottomRight.png"},
        {true, true, 4, true, "OrigamiShadowTopDarker.png"},
        {true, false, 0, true, "OrigamiShadowTopDarker.png"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OrigamiTransformLayer::shadowPictureName(c.horizontal, c.onTheRight, c.index, c.darker),
                  QLatin1String(c.name))
            << c.horizontal << c.onTheRight << c.index << c.darker;
}

// A fold drawn at 1/4, 1/2 and 3/4 on each edge, against pictures of a known good render: most
// pixels must match closely (small differences in filtering are allowed, a wrong turn, shade,
// hinge or tab place is not). SKP_UPDATE_GOLDEN=1 writes the pictures anew.
TEST(OrigamiLayer, GoldenRendersByEdgeAndProgress)
{
    const bool update = qEnvironmentVariableIsSet("SKP_UPDATE_GOLDEN");
    const char *edges[] = {"bottom", "top", "left", "right"};
    for (KTAnchor anchor = 0; anchor < 4; ++anchor)
        for (const double progress : {0.25, 0.5, 0.75}) {
            const QString name = QStringLiteral("fold/%1-%2.png").arg(QLatin1String(edges[anchor])).arg(int(progress * 100));
            SCOPED_TRACE(name.toStdString());
            auto fold = makeFold(anchor, Rect(20, 20, 120, 160), 2, true, 1, true);
            fold->layer->setShadowOpacity(0.4f);
            fold->layer->setShadowRadius(4);
            fold->layer->setShadowOffset({0, 5});
            fold->layer->setProgress(progress);
            const QImage image = platform::renderLayerToImage(fold->root, {160, 200}, 1.0, 0.0);
            const QString path = skptest::fixturePath(name);
            if (update) {
                QDir().mkpath(QFileInfo(path).path());
                ASSERT_TRUE(image.save(path));
                continue;
            }
            const QImage golden = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
            ASSERT_EQ(golden.size(), image.size()) << "missing or resized picture " << path.toStdString();
            int differing = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb a = image.pixel(x, y);
                    const QRgb b = golden.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
                    differing += d > 24;
                }
            EXPECT_LE(differing, image.width() * image.height() / 100);
        }
}
