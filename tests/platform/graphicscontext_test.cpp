// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/graphics/graphicscontext.h"
#include "platform/graphics/image.h"

#include "tests/support/test_env.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

#include <numbers>

using namespace platform;

namespace {

const Color kRed = Color::deviceRGB(1, 0, 0, 1);
const Color kGreen = Color::deviceRGB(0, 1, 0, 1);
const Color kBlue = Color::deviceRGB(0, 0, 1, 1);

QRgb px(const QImage &image, int x, int y)
{
    return image.pixel(x, y);
}

bool isColor(QRgb p, int r, int g, int b, int tolerance = 2)
{
    return qAlpha(p) == 255 && std::abs(qRed(p) - r) <= tolerance && std::abs(qGreen(p) - g) <= tolerance
           && std::abs(qBlue(p) - b) <= tolerance;
}

// Every pixel of the QImage row (y counted from the top) has this colour.
bool rowIs(const QImage &image, int y, QRgb expected)
{
    for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != expected)
            return false;
    return true;
}

} // namespace

TEST(GraphicsContext, UserSpaceIsYUpUnlessFlipped)
{
    // A red band at y 0..10 in a 20-high space: the bottom rows of the image in y-up space, the top
    // rows in a flipped one.
    for (const bool flipped : {false, true}) {
        BitmapContext bitmap(Size{20, 20}, 1.0, flipped);
        bitmap.context().setFillColor(kRed);
        bitmap.context().fillRect(Rect(0, 0, 20, 10));
        const QImage image = bitmap.finish();
        const int redRow = flipped ? 0 : 19;
        const int emptyRow = flipped ? 19 : 0;
        EXPECT_TRUE(rowIs(image, redRow, qRgb(255, 0, 0))) << "flipped " << flipped;
        EXPECT_TRUE(rowIs(image, flipped ? 9 : 10, qRgb(255, 0, 0))) << "flipped " << flipped;
        EXPECT_EQ(qAlpha(px(image, 0, emptyRow)), 0) << "flipped " << flipped;
        EXPECT_EQ(qAlpha(px(image, 0, flipped ? 10 : 9)), 0) << "flipped " << flipped;
    }
}

TEST(GraphicsContext, BitmapScaleMakesMorePixelsPerPoint)
{
    BitmapContext bitmap(Size{10, 10}, 2.0);
    EXPECT_DOUBLE_EQ(bitmap.context().height(), 10);
    bitmap.context().setFillColor(kRed);
    bitmap.context().fillRect(Rect(0, 0, 10, 5));
    const QImage image = bitmap.finish();
    ASSERT_EQ(image.size(), QSize(20, 20));
    EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_TRUE(rowIs(image, 10, qRgb(255, 0, 0)));
    EXPECT_TRUE(rowIs(image, 19, qRgb(255, 0, 0)));
    EXPECT_EQ(qAlpha(px(image, 0, 9)), 0);
    // The context stays usable (and inert) after finish().
    bitmap.context().fillRect(Rect(0, 0, 10, 10));
}

TEST(GraphicsContext, RestoreGStateBringsBackColourTransformClipAndBlend)
{
    BitmapContext bitmap(Size{20, 20});
    GraphicsContext &c = bitmap.context();
    c.setFillColor(kRed);
    c.saveGState();
    c.setFillColor(kBlue);
    c.translateCTM(10, 10);
    c.clipToRect(Rect(0, 0, 2, 2));
    c.setBlendMode(BlendMode::Clear);
    c.setLineWidth(7);
    EXPECT_EQ(c.gStateDepth(), 1);
    c.restoreGState();
    EXPECT_EQ(c.gStateDepth(), 0);
    EXPECT_EQ(c.fillColor(), kRed);
    EXPECT_EQ(c.blendMode(), BlendMode::Normal);
    EXPECT_DOUBLE_EQ(c.lineWidth(), 1);
    EXPECT_TRUE(c.ctm().isIdentity());
    c.fillRect(Rect(0, 0, 20, 20)); // unclipped, untranslated, source-over
    // An unmatched restore is ignored.
    c.restoreGState();
    const QImage image = bitmap.finish();
    EXPECT_TRUE(rowIs(image, 0, qRgb(255, 0, 0)));
    EXPECT_TRUE(rowIs(image, 19, qRgb(255, 0, 0)));
}

TEST(GraphicsContext, CurrentPathKeepsPointsAddedUnderARestoredTransform)
{
    // The path is not part of the graphics state: points are fixed when added.
    BitmapContext bitmap(Size{20, 20});
    GraphicsContext &c = bitmap.context();
    c.saveGState();
    c.translateCTM(10, 0);
    c.scaleCTM(2, 2);
    c.addRect(Rect(0, 0, 5, 5)); // x 10..20, y 0..10 in base space
    c.restoreGState();
    EXPECT_EQ(c.currentPath().boundingBox(), Rect(10, 0, 10, 10));
    c.setFillColor(kRed);
    c.fillPath();
    EXPECT_TRUE(c.isPathEmpty());
    const QImage image = bitmap.finish();
    EXPECT_TRUE(isColor(px(image, 15, 15), 255, 0, 0));
    EXPECT_EQ(qAlpha(px(image, 5, 15)), 0);
    EXPECT_EQ(qAlpha(px(image, 15, 5)), 0);
}

TEST(GraphicsContext, CtmOperationsComposeInOrder)
{
    GraphicsContext c(static_cast<QPainter *>(nullptr), 0);
    c.translateCTM(10, 0);
    c.scaleCTM(2, 3);
    // Later operations apply to the points first: (1, 1) scales to (2, 3), then moves to (12, 3).
    EXPECT_EQ(c.ctm().map(QPointF(1, 1)), QPointF(12, 3));
    c.rotateCTM(std::numbers::pi / 2);
    const QPointF p = c.ctm().map(QPointF(1, 0)); // (1,0) turns counter-clockwise to (0,1), then (0,3), then (10,3)
    EXPECT_NEAR(p.x(), 10, 1e-9);
    EXPECT_NEAR(p.y(), 3, 1e-9);
    c.concatCTM(QTransform::fromTranslate(0, 1));
    const QPointF q = c.ctm().map(QPointF(0, 0));
    EXPECT_NEAR(q.x(), 10 - 2, 1e-9); // (0,1) rotated to (-1,0), scaled to (-2,0), moved to (8,0)
    EXPECT_NEAR(q.y(), 0, 1e-9);
}

TEST(GraphicsContext, CurrentContextFollowsScopesAndForgetsDestroyedContexts)
{
    ASSERT_EQ(GraphicsContext::current(), nullptr);
    auto a = std::make_unique<BitmapContext>(Size{4, 4});
    auto b = std::make_unique<BitmapContext>(Size{4, 4});
    {
        const CurrentContextScope outer(&a->context());
        {
            const CurrentContextScope inner(&b->context());
            EXPECT_EQ(GraphicsContext::current(), &b->context());
        }
        EXPECT_EQ(GraphicsContext::current(), &a->context());
        {
            const CurrentContextScope none(nullptr);
            EXPECT_EQ(GraphicsContext::current(), nullptr);
        }
        EXPECT_EQ(GraphicsContext::current(), &a->context());
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);

    // A destroyed context stops being current, and a scope never makes it current again.
    {
        const CurrentContextScope outer(&b->context());
        {
            const CurrentContextScope inner(&a->context());
            b.reset();
            EXPECT_EQ(GraphicsContext::current(), &a->context());
        }
        EXPECT_EQ(GraphicsContext::current(), nullptr);
        a.reset();
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);

    // A dismissed scope leaves the current context as it is and forgets the one before.
    BitmapContext c(Size{4, 4});
    BitmapContext d(Size{4, 4});
    {
        const CurrentContextScope outer(&c.context());
        CurrentContextScope inner(&d.context());
        inner.dismiss();
        EXPECT_EQ(GraphicsContext::current(), &d.context());
    }
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(GraphicsContext, UnextendedGradientPaintsOnlyBetweenItsEndPoints)
{
    struct Case {
        GradientDrawingOptions options;
        bool paintsBelow;
        bool paintsAbove;
    };
    const Case cases[] = {
        {GradientDrawsNone, false, false},
        {GradientDrawsBeforeStartLocation, true, false},
        {GradientDrawsAfterEndLocation, false, true},
        {GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation, true, true},
    };
    for (const int scale : {1, 2}) {
        for (const Case &k : cases) {
            BitmapContext bitmap(Size{20, 20}, scale);
            GraphicsContext &c = bitmap.context();
            c.setFillColor(kGreen);
            c.fillRect(Rect(0, 0, 20, 20));
            c.drawLinearGradient(Gradient({kRed, kBlue}, {0, 1}), Point{0, 5}, Point{0, 15}, k.options);
            const QImage image = bitmap.finish();
            // y-up rows: y 0..5 are image rows 15..19, y 15..20 are rows 0..4 (times the scale).
            const auto at = [&](int x, int row) { return px(image, x * scale, row * scale); };
            const QRgb below = at(10, 17);
            const QRgb above = at(10, 2);
            EXPECT_TRUE(k.paintsBelow ? isColor(below, 255, 0, 0) : isColor(below, 0, 255, 0)) << k.options;
            EXPECT_TRUE(k.paintsAbove ? isColor(above, 0, 0, 255) : isColor(above, 0, 255, 0)) << k.options;
            // Between the end points the colours run from red at the start to blue at the end.
            EXPECT_GT(qRed(at(10, 14)), qBlue(at(10, 14))) << k.options;
            EXPECT_GT(qBlue(at(10, 5)), qRed(at(10, 5))) << k.options;
        }
    }
}

TEST(GraphicsContext, GradientStopsAtOneLocationMakeAHardStep)
{
    BitmapContext bitmap(Size{10, 100});
    bitmap.context().drawLinearGradient(Gradient({kRed, kRed, kBlue, kBlue}, {0, 0.5, 0.5, 1}), Point{0, 0},
                                        Point{0, 100}, GradientDrawsNone);
    const QImage image = bitmap.finish();
    EXPECT_TRUE(isColor(px(image, 5, 51), 255, 0, 0)); // y 48.5: just below half height
    EXPECT_TRUE(isColor(px(image, 5, 48), 0, 0, 255)); // y 51.5: just above
}

TEST(GraphicsContext, DestinationInGradientFadesWhatIsDrawn)
{
    // Existing content stays before the first point, fades between, and is gone beyond the second.
    BitmapContext bitmap(Size{30, 4});
    GraphicsContext &c = bitmap.context();
    c.setFillColor(kRed);
    c.fillRect(Rect(0, 0, 30, 4));
    c.saveGState();
    c.setBlendMode(BlendMode::DestinationIn);
    c.drawLinearGradient(Gradient({Color::deviceRGB(0, 0, 0, 1), Color::deviceRGB(0, 0, 0, 0)}), Point{10, 0},
                         Point{20, 0}, GradientDrawsBeforeStartLocation | GradientDrawsAfterEndLocation);
    c.restoreGState();
    const QImage image = bitmap.finish();
    EXPECT_EQ(qAlpha(px(image, 5, 2)), 255);
    const int mid = qAlpha(px(image, 15, 2));
    EXPECT_GT(mid, 60);
    EXPECT_LT(mid, 190);
    EXPECT_EQ(qAlpha(px(image, 25, 2)), 0);
}

TEST(GraphicsContext, MultiplyAndCopyBlendModes)
{
    BitmapContext bitmap(Size{2, 1});
    GraphicsContext &c = bitmap.context();
    c.setFillColor(Color::deviceRGB(1, 1, 0, 1));
    c.fillRect(Rect(0, 0, 2, 1));
    c.setBlendMode(BlendMode::Multiply);
    c.setFillColor(Color::deviceRGB(0, 1, 1, 1));
    c.fillRect(Rect(0, 0, 1, 1)); // yellow x cyan = green
    c.setBlendMode(BlendMode::Copy);
    c.setFillColor(Color::deviceRGB(0, 0, 1, 0.5));
    c.fillRect(Rect(1, 0, 1, 1)); // replaces, alpha included
    const QImage image = bitmap.finish();
    EXPECT_TRUE(isColor(px(image, 0, 0), 0, 255, 0));
    EXPECT_NEAR(qAlpha(px(image, 1, 0)), 128, 2);
    EXPECT_EQ(qRed(px(image, 1, 0)), 0);
}

TEST(GraphicsContext, BlendModeNumbers)
{
    EXPECT_EQ(blendModeFromInt(0), BlendMode::Normal);
    EXPECT_EQ(blendModeFromInt(1), BlendMode::Multiply);
    EXPECT_EQ(blendModeFromInt(22), BlendMode::DestinationIn);
    EXPECT_EQ(blendModeFromInt(-1), BlendMode::Normal);
    EXPECT_EQ(blendModeFromInt(28), BlendMode::Normal);
    EXPECT_EQ(toCompositionMode(BlendMode::Copy), QPainter::CompositionMode_Source);
    EXPECT_EQ(toCompositionMode(BlendMode::Hue), QPainter::CompositionMode_SourceOver);
}

TEST(GraphicsContext, WindingFillsOverlapsThatEvenOddLeavesOpen)
{
    for (const FillRule rule : {FillRule::Winding, FillRule::EvenOdd}) {
        BitmapContext bitmap(Size{20, 20});
        GraphicsContext &c = bitmap.context();
        c.addRect(Rect(0, 0, 12, 12));
        c.addRect(Rect(8, 8, 12, 12));
        c.setFillColor(kRed);
        c.fillPath(rule);
        const QImage image = bitmap.finish();
        const QRgb overlap = px(image, 10, 9); // (10, 10) y-up
        EXPECT_EQ(isColor(overlap, 255, 0, 0), rule == FillRule::Winding);
        EXPECT_TRUE(isColor(px(image, 2, 17), 255, 0, 0));
    }
    // Path values fill with the winding rule unless told otherwise.
    Path p;
    p.addRect(Rect(0, 0, 12, 12));
    p.addRect(Rect(8, 8, 12, 12));
    EXPECT_EQ(p.fillRule(), FillRule::Winding);
    EXPECT_TRUE(p.contains(Point{10, 10}));
    EXPECT_FALSE(p.contains(Point{10, 10}, FillRule::EvenOdd));
}

TEST(GraphicsContext, ClipToPathAndCurrentPath)
{
    BitmapContext bitmap(Size{20, 20});
    GraphicsContext &c = bitmap.context();
    c.addRect(Rect(0, 0, 10, 20));
    c.clip();
    EXPECT_TRUE(c.isPathEmpty());
    EXPECT_EQ(c.clipBoundingBox(), Rect(0, 0, 10, 20));
    c.setFillColor(kRed);
    c.fillRect(Rect(0, 0, 20, 20));
    const QImage image = bitmap.finish();
    EXPECT_TRUE(isColor(px(image, 5, 5), 255, 0, 0));
    EXPECT_EQ(qAlpha(px(image, 15, 5)), 0);
}

TEST(GraphicsContext, ClearRectMakesTransparentAndStrokeUsesUserSpaceWidth)
{
    BitmapContext bitmap(Size{20, 20});
    GraphicsContext &c = bitmap.context();
    c.setFillColor(kRed);
    c.fillRect(Rect(0, 0, 20, 20));
    c.clearRect(Rect(0, 0, 10, 20));
    c.scaleCTM(2, 2);
    c.setStrokeColor(kBlue);
    c.setLineWidth(2); // 4 pixels after the scale
    c.strokeLineSegment(Point{5, 1}, Point{10, 1}); // device y 2, covering y 0..4
    const QImage image = bitmap.finish();
    EXPECT_EQ(qAlpha(px(image, 5, 10)), 0);
    EXPECT_TRUE(isColor(px(image, 15, 10), 255, 0, 0));
    EXPECT_TRUE(isColor(px(image, 15, 19), 0, 0, 255));
    EXPECT_TRUE(isColor(px(image, 15, 16), 0, 0, 255));
    EXPECT_TRUE(isColor(px(image, 15, 15), 255, 0, 0));
}

TEST(Path, ArcToPointMeetsBothTangentLines)
{
    // Corner at (10, 0) between the x axis and the vertical line x = 10: a radius 5 arc touches the
    // first line at (5, 0) and the second at (10, 5), which becomes the current point.
    Path p;
    p.moveTo(Point{0, 0});
    p.addArcToPoint(Point{10, 0}, Point{10, 10}, 5);
    const QPainterPath &q = p.qpainterPath();
    ASSERT_GE(q.elementCount(), 3);
    EXPECT_TRUE(q.elementAt(1).isLineTo());
    EXPECT_NEAR(q.elementAt(1).x, 5, 1e-9);
    EXPECT_NEAR(q.elementAt(1).y, 0, 1e-9);
    ASSERT_TRUE(p.currentPoint());
    EXPECT_NEAR(p.currentPoint()->x, 10, 1e-9);
    EXPECT_NEAR(p.currentPoint()->y, 5, 1e-9);
    // One quarter-turn curve whose middle lies on the circle around (5, 5).
    ASSERT_EQ(q.elementCount(), 5);
    const auto at = [&](int i) { return QPointF(q.elementAt(i).x, q.elementAt(i).y); };
    const QPointF mid = (at(1) + 3 * at(2) + 3 * at(3) + at(4)) / 8;
    EXPECT_NEAR(std::hypot(mid.x() - 5, mid.y() - 5), 5, 0.01);

    // Degenerate corners draw a line to the corner point.
    struct Degenerate {
        Point p1;
        Point p2;
        double radius;
    };
    for (const Degenerate &d : {Degenerate{{10, 0}, {20, 0}, 5}, Degenerate{{10, 0}, {10, 10}, 0}}) {
        Path line;
        line.moveTo(Point{0, 0});
        line.addArcToPoint(d.p1, d.p2, d.radius);
        ASSERT_TRUE(line.currentPoint());
        EXPECT_EQ(*line.currentPoint(), d.p1);
    }
    // Without a current point nothing is added.
    Path empty;
    empty.addArcToPoint(Point{10, 0}, Point{10, 10}, 5);
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Path, RoundedRectFromUnitArcsUnderAScaledTransform)
{
    // The rounded-rectangle recipe: unit-radius tangent arcs under translate and scale give quarter
    // ellipses of the oval size in the caller's coordinates, starting at the right edge's middle.
    GraphicsContext c(static_cast<QPainter *>(nullptr), 0);
    const Rect r(0, 0, 100, 40);
    const double ow = 10;
    const double oh = 10;
    c.saveGState();
    c.translateCTM(r.minX(), r.minY());
    c.scaleCTM(ow, oh);
    const double fw = r.width() / ow;
    const double fh = r.height() / oh;
    c.moveTo(fw, fh / 2);
    c.addArcToPoint(fw, fh, fw / 2, fh, 1);
    c.addArcToPoint(0, fh, 0, fh / 2, 1);
    c.addArcToPoint(0, 0, fw / 2, 0, 1);
    c.addArcToPoint(fw, 0, fw, fh / 2, 1);
    c.closePath();
    c.restoreGState();
    const Path path = c.currentPath();
    EXPECT_EQ(path.qpainterPath().elementAt(0).x, 100);
    EXPECT_EQ(path.qpainterPath().elementAt(0).y, 20);
    const Rect box = path.boundingBox();
    EXPECT_NEAR(box.minX(), 0, 1e-9);
    EXPECT_NEAR(box.maxY(), 40, 1e-9);
    EXPECT_TRUE(path.contains(Point{50, 20}));
    EXPECT_TRUE(path.contains(Point{5, 5}));
    EXPECT_FALSE(path.contains(Point{1, 1}));  // cut off by the corner's arc
    EXPECT_FALSE(path.contains(Point{99, 39}));
    EXPECT_TRUE(path.contains(Point{3.5, 3.5})); // inside the radius-10 circle around (10, 10)
}

TEST(Path, TransformedOperationsMatchMappedPaths)
{
    const QTransform move = QTransform::fromTranslate(5, 7);
    Path direct;
    direct.moveTo(Point{0, 0}, move);
    direct.addArcToPoint(Point{10, 0}, Point{10, 10}, 4, move);
    direct.addLineTo(Point{10, 10}, move);
    direct.addRect(Rect(1, 1, 2, 2), move);

    Path local;
    local.moveTo(Point{0, 0});
    local.addArcToPoint(Point{10, 0}, Point{10, 10}, 4);
    local.addLineTo(Point{10, 10});
    local.addRect(Rect(1, 1, 2, 2));
    const Path mapped = local.mapped(move);
    EXPECT_EQ(direct.boundingBox(), mapped.boundingBox());
    EXPECT_NEAR(direct.currentPoint()->x, mapped.currentPoint()->x, 1e-9);

    // A full counter-clockwise circle and a half turn clockwise.
    Path circle;
    circle.addArc(Point{0, 0}, 10, 0, 2 * std::numbers::pi, false);
    EXPECT_NEAR(circle.boundingBox().width(), 20, 0.5);
    Path half;
    half.addArc(Point{0, 0}, 10, 0, std::numbers::pi, true); // through (0, -10)
    EXPECT_LT(half.boundingBox().minY(), -9.9);
    EXPECT_NEAR(half.boundingBox().maxY(), 0, 1e-6);
}

TEST(GraphicsContext, ImagesAreDrawnTheRightWayUp)
{
    const Image updown = Image::fromFile(skptest::fixturePath(QStringLiteral("platform/bundle/images/updown.png")));
    ASSERT_FALSE(updown.isNull());
    for (const bool flipped : {false, true}) {
        BitmapContext bitmap(Size{20, 40}, 1.0, flipped);
        bitmap.context().drawImage(Rect(0, 0, 20, 40), updown);
        const QImage image = bitmap.finish();
        EXPECT_TRUE(isColor(px(image, 10, 2), 255, 0, 0, 8)) << "flipped " << flipped;
        EXPECT_TRUE(isColor(px(image, 10, 37), 0, 0, 255, 8)) << "flipped " << flipped;
    }
    // A smaller rectangle higher up in y-up space lands near the image's top.
    BitmapContext bitmap(Size{20, 40});
    bitmap.context().drawImage(Rect(0, 20, 20, 20), updown.qimage());
    const QImage image = bitmap.finish();
    EXPECT_TRUE(isColor(px(image, 10, 2), 255, 0, 0, 8));
    EXPECT_TRUE(isColor(px(image, 10, 17), 0, 0, 255, 8));
    EXPECT_EQ(qAlpha(px(image, 10, 30)), 0);
}

TEST(GraphicsContext, TextIsDrawnUprightAboveItsBaseline)
{
    if (QFontDatabase::families().isEmpty())
        GTEST_SKIP() << "no fonts installed";
    for (const bool flipped : {false, true}) {
        BitmapContext bitmap(Size{60, 60}, 1.0, flipped);
        QFont font;
        font.setPixelSize(30);
        // "T": a wide bar on top of a narrow stem.
        const Point baseline{5, flipped ? 45.0 : 15.0}; // image row 45 either way
        bitmap.context().drawText(QStringLiteral("T"), font, kRed, baseline);
        const QImage image = bitmap.finish();
        int top = -1;
        int bottom = -1;
        int widestRow = -1;
        int widest = 0;
        for (int y = 0; y < image.height(); ++y) {
            int ink = 0;
            for (int x = 0; x < image.width(); ++x)
                ink += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
            if (ink > 0) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
            if (ink > widest) {
                widest = ink;
                widestRow = y;
            }
        }
        if (top < 0)
            GTEST_SKIP() << "the font draws no ink";
        EXPECT_LE(bottom, 46) << "flipped " << flipped; // ink stands on the baseline
        EXPECT_LT(top, 30) << "flipped " << flipped;
        EXPECT_LT(widestRow - top, (bottom - top) / 3) << "flipped " << flipped; // the bar is on top
    }
}

TEST(GraphicsContext, DrawStringPlacesTheLineBoxAtThePoint)
{
    QFont font;
    font.setPixelSize(20);
    const Size size = GraphicsContext::sizeOfString(QStringLiteral("Hello"), font);
    EXPECT_GT(size.width, 0);
    EXPECT_GT(size.height, 0);
    BitmapContext bitmap(Size{100, 60});
    const Size drawn = bitmap.context().drawString(QStringLiteral("Hello"), Point{0, 30}, font, kRed);
    EXPECT_EQ(drawn, size);
    const QImage image = bitmap.finish();
    // Nothing below the box's bottom edge (y 30 is image row 30 of 60).
    for (int y = 31; y < 60; ++y)
        EXPECT_TRUE(rowIs(image, y, qRgba(0, 0, 0, 0))) << y;
}

TEST(GraphicsContext, ShadowsFallAtTheirOffsetInBaseSpace)
{
    // A sharp shadow 4 points right and 4 down (y-up), unaffected by the transform in force.
    BitmapContext bitmap(Size{30, 30});
    GraphicsContext &c = bitmap.context();
    c.saveGState();
    c.scaleCTM(2, 2);
    c.setShadow(Size{4, -4}, 0, kBlue);
    c.setFillColor(kRed);
    c.fillRect(Rect(5, 5, 5, 5)); // device x 10..20, y 10..20 (y-up)
    c.restoreGState();
    c.fillRect(Rect(0, 25, 5, 5)); // no shadow after the restore
    const QImage image = bitmap.finish();
    // y-up 10..20 is image rows 10..19; the shadow covers x 14..24, y-up 6..16 (rows 14..23).
    EXPECT_TRUE(isColor(px(image, 15, 15), 255, 0, 0));
    EXPECT_TRUE(isColor(px(image, 22, 22), 0, 0, 255));
    EXPECT_EQ(qAlpha(px(image, 12, 22)), 0);
    EXPECT_EQ(qAlpha(px(image, 22, 12)), 0);
    EXPECT_EQ(qAlpha(px(image, 8, 8)), 0);

    // A blurred shadow spreads beyond the shape and fades.
    BitmapContext blurred(Size{40, 40});
    blurred.context().setShadow(Size{0, 0}, 6, Color::deviceRGB(0, 0, 0, 1));
    blurred.context().setFillColor(kRed);
    blurred.context().fillRect(Rect(15, 15, 10, 10));
    const QImage soft = blurred.finish();
    const int near = qAlpha(px(soft, 13, 20));
    const int far = qAlpha(px(soft, 9, 20));
    EXPECT_GT(near, 0);
    EXPECT_LT(near, 255);
    EXPECT_LT(far, near);
    EXPECT_EQ(qAlpha(px(soft, 1, 20)), 0);
}
