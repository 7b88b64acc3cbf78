// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/graphics/graphicscontext.h"
#include "platform/layers/layer.h"
#include "platform/layers/layerrenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using platform::Layer;
using platform::Point;
using platform::Rect;
using platform::Size;

namespace {

constexpr double kEye = 400;

// A picture with four coloured quadrants, named by where they sit when the picture is upright.
QImage quadrants(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return image;
}

QColor pixel(const QImage &image, QPointF p)
{
    return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
}

// Rotations by hand, so that the expectation does not share the renderer's matrix code.
struct Turn {
    double aboutX = 0; // radians
    double aboutY = 0;
    double aboutZ = 0;
};

struct V3 {
    double x, y, z;
};

V3 turned(V3 v, const Turn &t)
{
    // Applied as the matrix product Rx * Ry * Rz, the order the layer's transform is built in.
    auto rz = [](V3 p, double a) { return V3{p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z}; };
    auto ry = [](V3 p, double a) { return V3{p.x * std::cos(a) + p.z * std::sin(a), p.y, -p.x * std::sin(a) + p.z * std::cos(a)}; };
    auto rx = [](V3 p, double a) { return V3{p.x, p.y * std::cos(a) - p.z * std::sin(a), p.y * std::sin(a) + p.z * std::cos(a)}; };
    return rx(ry(rz(v, t.aboutZ), t.aboutY), t.aboutX);
}

// Where a point of the child's bounds lands in the 200 x 200 image (y-down pixels).
QPointF expectedPixel(Point local, Size childSize, Point position, const Turn &turn)
{
    const V3 centred{local.x - childSize.width / 2, local.y - childSize.height / 2, 0};
    const V3 v = turned(centred, turn);
    const double x = v.x + position.x;
    const double y = v.y + position.y;
    // Perspective about the root's centre (100, 100): w = 1 - z / eye.
    const double w = 1 - v.z / kEye;
    const double px = 100 + (x - 100) / w;
    const double py = 100 + (y - 100) / w;
    return {px, 200 - py};
}

std::unique_ptr<Layer> perspectiveRoot()
{
    auto root = std::make_unique<Layer>();
    root->setFrame(Rect(0, 0, 200, 200));
    QMatrix4x4 perspective;
    perspective(3, 2) = float(-1 / kEye);
    root->setSublayerTransform(perspective);
    return root;
}

} // namespace

// Each plane's projection is a homography: corners and quadrant centres land where the 3-D turn
// and the perspective divide put them, whichever drawing path the projection takes.
TEST(LayerRenderer, PlanesLandWhereTheirHomographyPutsThem)
{
    const struct {
        const char *name;
        Turn turn;
    } cases[] = {
        {"flat turn about z (affine)", {0, 0, 0.5}},
        {"about x (row by row)", {0.7, 0, 0}},
        {"about x the other way", {-0.9, 0, 0}},
        {"about y (drawn transposed)", {0, 0.8, 0}},
        {"about y the other way", {0, -0.6, 0}},
        {"about x and y (general perspective)", {0.5, 0.4, 0}},
    };
    const Size childSize{80, 60};
    const Point position{100, 100};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto root = perspectiveRoot();
        auto child = std::make_unique<Layer>();
        child->setBounds(Rect(0, 0, childSize.width, childSize.height));
        child->setPosition(position);
        child->setContents(quadrants(80, 60));
        QMatrix4x4 t;
        t.rotate(float(c.turn.aboutX * 180 / M_PI), 1, 0, 0);
        t.rotate(float(c.turn.aboutY * 180 / M_PI), 0, 1, 0);
        t.rotate(float(c.turn.aboutZ * 180 / M_PI), 0, 0, 1);
        child->setTransform(t);
        root->addSublayer(std::move(child));
        const QImage image = platform::renderLayerToImage(*root, {200, 200}, 1.0, 0.0);

        // Quadrant centres; the picture is upright, so its top half is at the layer's maxY.
        const struct {
            Point local;
            QColor colour;
        } samples[] = {{{20, 45}, Qt::red}, {{60, 45}, Qt::green}, {{20, 15}, Qt::blue}, {{60, 15}, Qt::yellow}};
        for (const auto &s : samples)
            EXPECT_EQ(pixel(image, expectedPixel(s.local, childSize, position, c.turn)), s.colour)
                << s.local.x << "," << s.local.y;
        // Just inside each corner the picture shows; just outside it nothing does.
        const QPointF centre = expectedPixel({40, 30}, childSize, position, c.turn);
        for (const Point corner : {Point{0, 0}, Point{80, 0}, Point{0, 60}, Point{80, 60}}) {
            const QPointF at = expectedPixel(corner, childSize, position, c.turn);
            const QPointF towards = (centre - at) / std::hypot(centre.x() - at.x(), centre.y() - at.y());
            EXPECT_EQ(pixel(image, at + 3 * towards).alpha(), 255) << corner.x << "," << corner.y;
            EXPECT_EQ(pixel(image, at - 3 * towards).alpha(), 0) << corner.x << "," << corner.y;
        }
    }
}

// Planes turned about a vertical axis are drawn in swapped space and turned back over what the
// picture already holds. Every pixel must come back: sizes that are no multiple of the tiles the
// turn-back works in, a half-clear quadrant blended over the background, nothing changed outside.
TEST(LayerRenderer, PlanesTurnedAboutAVerticalAxisComeBackWholeOverWhatIsBelow)
{
    const QColor below(10, 90, 160);
    const struct {
        Size size;
        double aboutY;
    } cases[] = {{{81, 57}, 0.8}, {{38, 93}, -0.6}, {{127, 33}, 1.1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width << "x" << c.size.height << " turned " << c.aboutY);
        auto root = perspectiveRoot();
        auto child = std::make_unique<Layer>();
        child->setBounds(Rect(0, 0, c.size.width, c.size.height));
        child->setPosition({100, 100});
        QImage picture = quadrants(int(c.size.width), int(c.size.height));
        {
            // The lower right quadrant half clear.
            QPainter p(&picture);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const int w = picture.width(), h = picture.height();
            p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, QColor(255, 255, 0, 128));
        }
        child->setContents(picture);
        QMatrix4x4 t;
        t.rotate(float(c.aboutY * 180 / M_PI), 0, 1, 0);
        child->setTransform(t);
        root->addSublayer(std::move(child));
        QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(below);
        {
            QPainter painter(&image);
            platform::renderLayer(*root, painter, 200, 0.0);
        }
        const QColor halfYellowOverBelow((255 * 128 + below.red() * 127) / 255, (255 * 128 + below.green() * 127) / 255,
                                         below.blue() * 127 / 255);
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
                   && std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
        };
        // Every quarter point of the plane away from its edges and quadrant borders.
        const double w = c.size.width, h = c.size.height;
        int wrong = 0;
        for (double y = 1.5; y <= h - 1.5; y += 0.25)
            for (double x = 1.5; x <= w - 1.5; x += 0.25) {
                if (std::abs(x - std::floor(w / 2)) < 1.5 || std::abs(y - std::ceil(h / 2)) < 1.5)
                    continue;
                // y-up: the picture's top half is at the layer's maxY.
                const bool top = y > h / 2, left = x < w / 2;
                const QColor expected = top ? (left ? QColor(Qt::red) : QColor(Qt::green))
                                            : (left ? QColor(Qt::blue) : halfYellowOverBelow);
                wrong += !near(pixel(image, expectedPixel({x, y}, c.size, {100, 100}, {0, c.aboutY, 0})), expected);
            }
        EXPECT_EQ(wrong, 0);
        // A ring two points outside the plane keeps what was below.
        int changed = 0;
        for (double s = 0; s <= 1; s += 1.0 / 256) {
            for (const Point p : {Point{-2, s * h}, Point{w + 2, s * h}, Point{s * w, -2}, Point{s * w, h + 2}})
                changed += pixel(image, expectedPixel(p, c.size, {100, 100}, {0, c.aboutY, 0})) != below;
        }
        EXPECT_EQ(changed, 0);
    }
}

// A flipped layer measures its sublayers from its top-left corner; pictures stay upright in both.
TEST(LayerRenderer, FlippedGeometryMeasuresFromTheTopAndKeepsPicturesUpright)
{
    for (const bool flipped : {false, true}) {
        SCOPED_TRACE(flipped ? "flipped" : "y-up");
        Layer root;
        root.setFrame(Rect(0, 0, 100, 100));
        root.setGeometryFlipped(flipped);
        auto child = std::make_unique<Layer>();
        child->setAnchorPoint({0, 0});
        child->setBounds(Rect(0, 0, 40, 20));
        child->setPosition({10, 10});
        child->setContents(quadrants(40, 20));
        root.addSublayer(std::move(child));
        const QImage image = platform::renderLayerToImage(root, {100, 100}, 2.0, 0.0);
        // Pixels at scale 2, y-down; the child covers y 10..30 from the top when flipped, from
        // the bottom otherwise.
        const int top = flipped ? 20 : 200 - 60;
        EXPECT_EQ(image.pixelColor(22, top + 2), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(98, top + 2), QColor(Qt::green));
        EXPECT_EQ(image.pixelColor(22, top + 37), QColor(Qt::blue));
        EXPECT_EQ(image.pixelColor(22, top - 2).alpha(), 0);
        EXPECT_EQ(image.pixelColor(22, top + 42).alpha(), 0);
    }
}

TEST(LayerRenderer, DrawsIntoAGraphicsContextWithItsTransform)
{
    Layer layer;
    layer.setFrame(Rect(0, 0, 10, 10));
    layer.setBackgroundColor(platform::Color::deviceRGB(0, 0, 1, 1));
    platform::BitmapContext bitmap({40, 40}, 1.0);
    bitmap.context().translateCTM(20, 5);
    platform::renderLayer(layer, bitmap.context(), 0.0);
    const QImage image = bitmap.finish();
    // y-up user space moved by (20, 5): the square covers x 20..30 and y 5..15 from the bottom.
    EXPECT_EQ(image.pixelColor(25, 40 - 10), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(15, 40 - 10).alpha(), 0);
    EXPECT_EQ(image.pixelColor(25, 40 - 20).alpha(), 0);
}

namespace {

// A white 20-point card at (20, 20) that casts a shadow.
std::unique_ptr<Layer> shadowedCard(float opacity, double radius, platform::Size offset)
{
    auto card = std::make_unique<Layer>();
    card->setFrame(Rect(20, 20, 20, 20));
    card->setBackgroundColor(platform::Color::deviceRGB(1, 1, 1, 1));
    card->setShadowOpacity(opacity);
    card->setShadowRadius(radius);
    card->setShadowOffset(offset);
    return card;
}

class VisibleRect : public Layer
{
public:
    bool drawsContent() const override { return true; }
    void drawInContext(platform::GraphicsContext &context) const override
    {
        context.setFillColor(platform::Color::deviceRGB(0, 0, 0, 1));
        context.fillRect(Rect(0, 0, 50, 100));
    }
};

} // namespace

// The mask's alpha limits the layer and everything below it; opacity and shadow act on the group.
TEST(LayerRenderer, MaskOpacityAndShadowActOnTheWholeGroup)
{
    Layer root;
    root.setFrame(Rect(0, 0, 100, 100));
    auto holder = std::make_unique<Layer>();
    holder->setFrame(Rect(0, 0, 100, 100));
    auto mask = std::make_unique<VisibleRect>();
    mask->setFrame(Rect(0, 0, 100, 100));
    holder->setMask(std::move(mask));
    auto red = std::make_unique<Layer>();
    red->setFrame(Rect(0, 0, 100, 100));
    red->setBackgroundColor(platform::Color::deviceRGB(1, 0, 0, 1));
    holder->addSublayer(std::move(red));
    root.addSublayer(std::move(holder));
    QImage image = platform::renderLayerToImage(root, {100, 100}, 1.0, 0.0);
    EXPECT_EQ(image.pixelColor(25, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(75, 50).alpha(), 0);

    // A half-opaque layer over an opaque sublayer: the pair shows at half strength, not 75 %.
    Layer pair;
    pair.setFrame(Rect(0, 0, 20, 20));
    pair.setBackgroundColor(platform::Color::deviceRGB(0, 0, 1, 1));
    pair.setOpacity(0.5f);
    auto inner = std::make_unique<Layer>();
    inner->setFrame(Rect(0, 0, 20, 20));
    inner->setBackgroundColor(platform::Color::deviceRGB(0, 1, 0, 1));
    pair.addSublayer(std::move(inner));
    image = platform::renderLayerToImage(pair, {20, 20}, 1.0, 0.0);
    EXPECT_NEAR(image.pixelColor(10, 10).alphaF(), 0.5, 0.02);
    EXPECT_EQ(image.pixelColor(10, 10).blue(), 0);

    // A shadow offset 5 points up (y-up) shows above the layer, not below it.
    Layer scene;
    scene.setFrame(Rect(0, 0, 60, 60));
    scene.addSublayer(shadowedCard(0.5f, 2, {0, 5}));
    image = platform::renderLayerToImage(scene, {60, 60}, 1.0, 0.0);
    EXPECT_GT(image.pixelColor(30, 60 - 42).alpha(), 40) << "above";
    EXPECT_EQ(image.pixelColor(30, 60 - 16).alpha(), 0) << "below";
    EXPECT_EQ(image.pixelColor(30, 30), QColor(Qt::white));
}

TEST(Layer, ShadowIsLaidOverWhatLiesBeneathIt)
{
    // The same shadowed card over nothing and over an opaque backdrop: around the card, the
    // backdrop shows through the shadow as the shadow over it, and stays opaque.
    auto scene = [](std::optional<platform::Color> backdrop) {
        auto root = std::make_unique<Layer>();
        root->setFrame(Rect(0, 0, 60, 60));
        if (backdrop) {
            auto under = std::make_unique<Layer>();
            under->setFrame(Rect(0, 0, 60, 60));
            under->setBackgroundColor(*backdrop);
            root->addSublayer(std::move(under));
        }
        root->addSublayer(shadowedCard(0.8f, 3, {0, 0}));
        return platform::renderLayerToImage(*root, {60, 60}, 2.0, 0.0);
    };
    const QImage alone = scene(std::nullopt);
    for (const QColor backdrop : {QColor(255, 0, 0), QColor(40, 200, 90), QColor(255, 255, 255)}) {
        const QImage over = scene(platform::Color::fromQColor(backdrop));
        int shaded = 0;
        for (const QPoint at : {QPoint(60, 34), QPoint(60, 38), QPoint(34, 60), QPoint(86, 60), QPoint(60, 84), QPoint(36, 36)}) {
            SCOPED_TRACE(testing::Message() << backdrop.name().toStdString() << " at " << at.x() << "," << at.y());
            const QRgb s = alone.pixel(at);
            const QRgb o = over.pixel(at);
            const int keep = 255 - qAlpha(s);
            shaded += qAlpha(s) > 0;
            EXPECT_EQ(qAlpha(o), 255);
            EXPECT_NEAR(qRed(o), qRed(s) + backdrop.red() * keep / 255, 1);
            EXPECT_NEAR(qGreen(o), qGreen(s) + backdrop.green() * keep / 255, 1);
            EXPECT_NEAR(qBlue(o), qBlue(s) + backdrop.blue() * keep / 255, 1);
        }
        EXPECT_GE(shaded, 4) << "the points lie in the shadow";
    }
}

TEST(Layer, FrameFollowsAnchorPointAndPosition)
{
    Layer layer;
    layer.setAnchorPoint({0.5, 0});
    layer.setFrame(Rect(10, 20, 100, 40));
    EXPECT_EQ(layer.position(), (Point{60, 20}));
    EXPECT_EQ(layer.bounds(), Rect(0, 0, 100, 40));
    layer.setPosition({0, 0});
    EXPECT_EQ(layer.frame(), Rect(-50, 0, 100, 40));
    // The transform turns the layer about its anchor point: the hinge stays where it is.
    QMatrix4x4 turn;
    turn.rotate(90, 0, 0, 1);
    layer.setTransform(turn);
    const QPointF hinge = layer.matrixToSuperlayer(0).map(QPointF(50, 0));
    EXPECT_NEAR(hinge.x(), 0, 1e-4);
    EXPECT_NEAR(hinge.y(), 0, 1e-4);
}

TEST(Layer, SublayersOwnedAndHandedOver)
{
    Layer a;
    Layer b;
    Layer *child = a.addSublayer(std::make_unique<Layer>());
    EXPECT_EQ(child->superlayer(), &a);
    std::unique_ptr<Layer> taken = child->removeFromSuperlayer();
    EXPECT_TRUE(a.sublayers().empty());
    EXPECT_EQ(taken->superlayer(), nullptr);
    b.setGeometryFlipped(true);
    b.addSublayer(std::move(taken));
    EXPECT_TRUE(child->isFlippedSpace());
    const std::unique_ptr<Layer> again = child->removeFromSuperlayer();
    EXPECT_EQ(again.get(), child);
    EXPECT_EQ(child->removeFromSuperlayer(), nullptr) << "a second removal hands over nothing";
}

// The one explicit animation: from its start value to its end, shaped by its curve, with an
// overshoot the curve asks for, and the layer's own transform once it is over.
TEST(Layer, TransformAnimationFollowsItsCurveAndEnds)
{
    double now = 100;
    Layer::setClock([&now] { return now; });
    Layer layer;
    QMatrix4x4 stretched;
    stretched.scale(1, 1.5f);
    platform::TransformAnimation spring;
    spring.from = stretched;
    spring.duration = 0.2;
    spring.timing = platform::TransformAnimation::cubicTiming(0.8, 2.3, 0.6, 0.5);
    layer.addAnimation(QStringLiteral("spring"), spring);
    EXPECT_TRUE(layer.isAnimating(now));
    EXPECT_FLOAT_EQ(layer.presentationTransform(now)(1, 1), 1.5f);
    double lowest = 2;
    for (double t = 0; t <= 0.2; t += 0.005)
        lowest = std::min(lowest, double(layer.presentationTransform(now + t)(1, 1)));
    EXPECT_LT(lowest, 0.9) << "overshoots past rest";
    EXPECT_FALSE(layer.isAnimating(now + 0.2));
    EXPECT_TRUE(layer.presentationTransform(now + 0.25).isIdentity());
    EXPECT_NE(layer.animationForKey(QStringLiteral("spring")), nullptr);
    layer.removeAllAnimations();
    EXPECT_FALSE(layer.hasAnimations());
    Layer::setClock(nullptr);
}

namespace {

// A 90 x 60 picture of four quadrants with a soft shadow, added to `root`.
Layer *addShadowedPlane(Layer &root)
{
    auto child = std::make_unique<Layer>();
    child->setBounds(Rect(0, 0, 90, 60));
    child->setContents(quadrants(90, 60));
    child->setShadowOpacity(0.5f);
    child->setShadowRadius(4);
    return root.addSublayer(std::move(child));
}

} // namespace

// The view's kept picture: every frame equals a fresh render of the tree as it stands, although
// only what the last frame drew is cleared, and the changed rectangle holds every pixel that
// differs from the frame before. Frames turn a shadowed plane about either axis (the transposed
// drawing stores over cleared pixels), move it, shrink it, and change the picture's size.
TEST(LayerFrameBuffer, EachFrameEqualsAFreshRenderAndReportsWhatChanged)
{
    auto root = perspectiveRoot();
    Layer *plane = addShadowedPlane(*root);
    plane->setShadowOffset({0, -5});
    const struct {
        Point position;
        double aboutX, aboutY;
        Size bounds;
        Size picture;
        double scale;
    } frames[] = {
        {{100, 100}, 0.0, 0.0, {90, 60}, {200, 200}, 1}, {{100, 100}, 0.7, 0.0, {90, 60}, {200, 200}, 1},
        {{60, 130}, 0.0, 0.9, {90, 60}, {200, 200}, 1},  {{140, 70}, 0.0, -0.5, {40, 30}, {200, 200}, 1},
        {{140, 70}, 0.3, 0.0, {40, 30}, {200, 200}, 2},  {{90, 90}, 0.0, 1.0, {120, 80}, {200, 200}, 2},
        {{30, 40}, 0.0, 0.0, {20, 20}, {200, 200}, 2},   {{100, 100}, 0.0, 0.6, {90, 60}, {160, 180}, 1},
    };
    platform::LayerFrameBuffer buffer;
    QImage previous;
    for (const auto &f : frames) {
        SCOPED_TRACE(testing::Message() << "at " << f.position.x << "," << f.position.y << " turned " << f.aboutX << "/"
                                        << f.aboutY << " scale " << f.scale);
        plane->setBounds(Rect(0, 0, f.bounds.width, f.bounds.height));
        plane->setPosition(f.position);
        QMatrix4x4 t;
        t.rotate(float(f.aboutX * 180 / M_PI), 1, 0, 0);
        t.rotate(float(f.aboutY * 180 / M_PI), 0, 1, 0);
        plane->setTransform(t);
        root->setFrame(Rect(0, 0, f.picture.width, f.picture.height));
        const QRect changed = buffer.render(*root, f.picture, f.scale, 0.0);
        const QImage fresh = platform::renderLayerToImage(*root, f.picture, f.scale, 0.0);
        const QImage &kept = buffer.image();
        ASSERT_EQ(kept.size(), fresh.size());
        EXPECT_EQ(kept.devicePixelRatio(), f.scale);
        int differing = 0;
        int unreported = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x) {
                differing += kept.pixel(x, y) != fresh.pixel(x, y);
                if (previous.size() == kept.size() && previous.pixel(x, y) != kept.pixel(x, y))
                    unreported += !changed.contains(x, y);
            }
        EXPECT_EQ(differing, 0);
        EXPECT_EQ(unreported, 0);
        if (previous.size() != kept.size()) {
            EXPECT_EQ(changed, kept.rect());
        }
        previous = kept.copy();
    }
    // The next buffer of the same size takes the picture over and clears what it held.
    std::optional<platform::LayerFrameBuffer> first(std::in_place);
    const auto &f = frames[0];
    plane->setBounds(Rect(0, 0, f.bounds.width, f.bounds.height));
    plane->setPosition(f.position);
    plane->setTransform(QMatrix4x4());
    root->setFrame(Rect(0, 0, f.picture.width, f.picture.height));
    (void)first->render(*root, f.picture, 1, 0.0);
    plane->setPosition({40, 150});
    (void)first->render(*root, f.picture, 1, 0.0);
    first.reset();
    plane->setPosition({150, 60});
    platform::LayerFrameBuffer next;
    EXPECT_EQ(next.render(*root, f.picture, 1, 0.0), QRect(0, 0, 200, 200));
    EXPECT_TRUE(next.image() == platform::renderLayerToImage(*root, f.picture, 1, 0.0));
}

// Readying a buffer draws a frame the window never saw: the first render after it still equals a
// fresh render and reports the whole picture, so the window takes all of it.
TEST(LayerFrameBuffer, APreparedBufferRendersAsAFreshOneAndReportsEverything)
{
    auto root = perspectiveRoot();
    Layer *plane = addShadowedPlane(*root);
    const Size picture{200, 200};
    root->setFrame(Rect(0, 0, picture.width, picture.height));
    plane->setPosition({100, 100});
    QMatrix4x4 turned;
    turned.rotate(40, 0, 1, 0);
    plane->setTransform(turned);
    platform::LayerFrameBuffer buffer;
    buffer.prepare(*root, picture, 2, 0.0);
    plane->setTransform(QMatrix4x4());
    plane->setPosition({60, 120});
    EXPECT_EQ(buffer.render(*root, picture, 2, 0.0), QRect(0, 0, 400, 400));
    EXPECT_TRUE(buffer.image() == platform::renderLayerToImage(*root, picture, 2, 0.0));
    // Later frames report only what changed again.
    plane->setPosition({70, 120});
    EXPECT_NE(buffer.render(*root, picture, 2, 0.0), QRect(0, 0, 400, 400));
}

// Pictures are drawn premultiplied, and transposed where planes turn about a vertical axis: both
// copies are made once and follow the contents when they change.
TEST(Layer, DrawnContentsArePremultipliedTransposedAndFollowTheContents)
{
    Layer layer;
    QImage straight(3, 2, QImage::Format_ARGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            straight.setPixel(x, y, qRgba(40 * x + 10, 100 * y + 20, 200, 60 + 90 * x));
    layer.setContents(straight);
    const QImage &upright = layer.drawnContents(false);
    const QImage &transposed = layer.drawnContents(true);
    ASSERT_EQ(upright.format(), QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(transposed.format(), QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(transposed.size(), QSize(2, 3));
    const QImage expected = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(upright.pixel(x, y), expected.pixel(x, y));
            EXPECT_EQ(transposed.pixel(y, x), expected.pixel(x, y));
        }
    // The same copy on every call, until the contents change.
    EXPECT_EQ(layer.drawnContents(true).cacheKey(), transposed.cacheKey());
    QImage other(4, 1, QImage::Format_RGB32);
    other.fill(QColor(1, 2, 3));
    layer.setContents(other);
    EXPECT_EQ(layer.drawnContents(true).size(), QSize(1, 4));
    EXPECT_EQ(layer.drawnContents(false).pixel(3, 0), qRgb(1, 2, 3));
    layer.setContents(QImage());
    EXPECT_TRUE(layer.drawnContents(true).isNull());
}
