// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/drawutils.h"

#include "drawing_support.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/base/path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using drawtest::pixel;
using drawtest::samePath;
using platform::Color;
using platform::Point;
using platform::Rect;

// A 10 x 100 point bitmap at 1x that is the current context while the test runs.
class Gradients : public testing::Test
{
protected:
    // The DrawUtils calls that take no context draw into the current one, so the bitmap's context
    // is made current for each test.
    void SetUp() override { m_current.emplace(&m_bitmap.context()); }
    // Ends the scope while the bitmap still exists, and leaves no current context behind for the
    // test that requires there to be none.
    void TearDown() override { m_current.reset(); }

    void fill(const Color &color)
    {
        m_bitmap.context().setFillColor(color);
        m_bitmap.context().fillRect(Rect(0, 0, 10, 100));
    }

    // Declared before the scope that points to its context, so it is also destroyed after it.
    platform::BitmapContext m_bitmap{platform::Size{10, 100}};
    std::optional<platform::CurrentContextScope> m_current;
};

// Each stop has a channel pattern of its own, so a pixel's channels tell which stop it is near.
const Color kRed = Color::deviceRGB(1, 0, 0);
const Color kGreen = Color::deviceRGB(0, 1, 0);
const Color kBlue = Color::deviceRGB(0, 0, 1);
const Color kWhite = Color::deviceRGB(1, 1, 1);

TEST_F(Gradients, ThreeStopsEndFlatOverTheLast49Percent)
{
    // Red starts at the bottom, green is reached at half height, and blue at 51 of the 100 points.
    // The change from green to blue therefore falls into row 50 alone, and the rows from 51 up are
    // plain blue.
    DrawUtils::drawGradientInRect(Rect(0, 0, 10, 100), kRed, kGreen, kBlue);
    const QImage image = m_bitmap.image();
    for (int y = 51; y < 100; ++y)
        ASSERT_EQ(pixel(image, 5, y), QColor(0, 0, 255)) << "row " << y;
    EXPECT_GT(pixel(image, 5, 50).green(), 0);
    EXPECT_GT(pixel(image, 5, 0).red(), 240);
    EXPECT_GT(pixel(image, 5, 49).green(), 240);
}

TEST_F(Gradients, GlassGradientStepsAtHalfHeight)
{
    // Two gradients meet at half height: red to green below, blue to white above. Rows 49 and 50
    // are neighbours, yet one is nearly pure green and the other nearly pure blue.
    DrawUtils::drawGlassGradientInRect(Rect(0, 0, 10, 100), kRed, kGreen, kBlue, kWhite);
    const QImage image = m_bitmap.image();
    const QColor below = pixel(image, 5, 49);
    const QColor above = pixel(image, 5, 50);
    EXPECT_GE(below.green(), 245);
    EXPECT_LE(below.blue(), 10);
    EXPECT_GE(above.blue(), 250);
    EXPECT_LE(above.green(), 10);
}

TEST_F(Gradients, ClippedVariantsStayInsideTheRectangleUnclippedOnesFillTheBand)
{
    // The rectangle covers columns 3 to 6 and rows 20 to 59, so column 1 lies outside it and
    // column 4 inside.
    const Rect rect(3, 20, 4, 40);
    DrawUtils::drawGradientInRect(rect, kRed, kGreen, kBlue);
    QImage image = m_bitmap.image();
    EXPECT_EQ(pixel(image, 1, 40).alpha(), 0);
    EXPECT_EQ(pixel(image, 4, 40).alpha(), 255);

    // Back to transparent, so that the alpha checks below see only the second drawing.
    m_bitmap.context().clearRect(Rect(0, 0, 10, 100));
    DrawUtils::drawGradientInRectNoClip(rect, kRed, kBlue);
    image = m_bitmap.image();
    // The whole band between minY and maxY, whatever the rectangle's x range; nothing above or below.
    EXPECT_EQ(pixel(image, 0, 40).alpha(), 255);
    EXPECT_EQ(pixel(image, 9, 40).alpha(), 255);
    EXPECT_EQ(pixel(image, 5, 19).alpha(), 0);
    EXPECT_EQ(pixel(image, 5, 60).alpha(), 0);
    // The first colour belongs to minY, the lower edge, and the second to maxY.
    EXPECT_GT(pixel(image, 5, 20).red(), 240);
    EXPECT_GT(pixel(image, 5, 59).blue(), 240);
}

TEST_F(Gradients, HighlightLineAlongTheOriginEdge)
{
    const Rect rect(0, 0, 10, 20);
    const UIColor highlight = UIColor::whiteColor();
    // The highlight is an optional pointer; the call with nullptr further down draws no line, and
    // the bottom row stays blue.
    DrawUtils::drawGradientInRect(rect, kBlue, kBlue, &highlight);
    QImage image = m_bitmap.image();
    // Half of the 2-point line is inside the clip: exactly the bottom row.
    EXPECT_EQ(pixel(image, 5, 0), QColor(255, 255, 255));
    EXPECT_EQ(pixel(image, 5, 1), QColor(0, 0, 255));

    m_bitmap.context().clearRect(Rect(0, 0, 10, 100));
    DrawUtils::drawGradientInRect(rect, kBlue, kBlue, nullptr);
    image = m_bitmap.image();
    EXPECT_EQ(pixel(image, 5, 0), QColor(0, 0, 255));
    EXPECT_EQ(pixel(image, 5, 20).alpha(), 0);
}

TEST_F(Gradients, BlendModes)
{
    // The background is chosen to tell the modes apart. Multiplied with the grey it gives 0.25,
    // 0.5, 0.5, or 64, 128, 128; painted over normally it gives 128 in all three channels.
    const Color grey = Color::deviceRGB(0.5, 0.5, 0.5);
    const Color background = Color::deviceRGB(0.5, 1, 1);
    // Two steps of tolerance allow for rounding when 0.5 becomes a byte and is blended.
    auto near = [](const QColor &c, int r, int g, int b) {
        return std::abs(c.red() - r) <= 2 && std::abs(c.green() - g) <= 2 && std::abs(c.blue() - b) <= 2;
    };

    // The variant with a context keeps the context's blend mode; the others draw normally.
    fill(background);
    m_bitmap.context().setBlendMode(platform::BlendMode::Multiply);
    DrawUtils::drawGradientInRect(Rect(0, 0, 10, 100), grey, grey, m_bitmap.context());
    EXPECT_TRUE(near(pixel(m_bitmap.image(), 5, 50), 64, 128, 128)) << pixel(m_bitmap.image(), 5, 50).name().toStdString();

    fill(background);
    // The context is still set to Multiply at this point, so a plain grey result shows that this
    // variant uses its own blend mode.
    DrawUtils::drawGradientInRectNoClip(Rect(0, 0, 10, 100), grey, grey);
    EXPECT_TRUE(near(pixel(m_bitmap.image(), 5, 50), 128, 128, 128));
    // Multiply would otherwise stay set for the shadow check, which has to bring its own blending.
    m_bitmap.context().setBlendMode(platform::BlendMode::Normal);

    // The shadow multiplies between its two points only.
    fill(background);
    DrawUtils::drawShadowGradientInRect(Point{0, 20}, grey, Point{0, 80}, grey);
    const QImage image = m_bitmap.image();
    // Row 50 lies between the two points and is multiplied; rows 10 and 90 lie outside them and
    // keep the background.
    EXPECT_TRUE(near(pixel(image, 5, 50), 64, 128, 128));
    EXPECT_TRUE(near(pixel(image, 5, 10), 128, 255, 255));
    EXPECT_TRUE(near(pixel(image, 5, 90), 128, 255, 255));
}

TEST_F(Gradients, EraseEdgeFadesOutBetweenThePoints)
{
    fill(kRed);
    // Everything before the first point stays, and everything past the second is erased
    // completely.
    DrawUtils::eraseEdgeFrom(Point{0, 20}, Point{0, 80});
    const QImage image = m_bitmap.image();
    EXPECT_EQ(pixel(image, 5, 5).alpha(), 255);
    EXPECT_EQ(pixel(image, 5, 19).alpha(), 255);
    // Row 50 has its middle at 50.5, which is 30.5 of the 60 points along, so about 49 percent of
    // the alpha is left: 125.
    EXPECT_NEAR(pixel(image, 5, 50).alpha(), 255 * (1 - 30.5 / 60), 3);
    EXPECT_EQ(pixel(image, 5, 80).alpha(), 0);
    EXPECT_EQ(pixel(image, 5, 99).alpha(), 0);
}

TEST(DrawUtils, NothingHappensWithoutACurrentContext)
{
    // Checked first, because with a context left over from elsewhere the calls below would draw
    // and the test would mean nothing.
    ASSERT_EQ(platform::GraphicsContext::current(), nullptr);
    // There is no result to compare; the test passes if both calls return.
    DrawUtils::drawGradientInRectNoClip(Rect(0, 0, 10, 10), kRed, kBlue);
    DrawUtils::eraseEdgeFrom(Point{0, 0}, Point{0, 1});
}

// Outlines are checked on the path's points and on points inside and outside the filled shape.
class Outlines : public testing::Test
{
protected:
    platform::BitmapContext m_bitmap{platform::Size{200, 200}};
    platform::GraphicsContext &context() { return m_bitmap.context(); }

    platform::Path roundedRect(const Rect &rect, double ow, double oh)
    {
        // Starts a new path each time; without this the outlines of several calls in one test
        // would pile up.
        context().beginPath();
        DrawUtils::addRoundedRectToPath(context(), rect, ow, oh);
        return context().currentPath();
    }
};

TEST_F(Outlines, RoundedRectStartsMidRightAndHasEllipticCorners)
{
    const Rect rect(0, 0, 100, 40);
    platform::Path path = roundedRect(rect, 10, 10);
    const QPainterPath &q = path.qpainterPath();
    ASSERT_GT(q.elementCount(), 2);
    EXPECT_TRUE(q.elementAt(0).isMoveTo());
    EXPECT_NEAR(q.elementAt(0).x, 100, 1e-9);
    EXPECT_NEAR(q.elementAt(0).y, 20, 1e-9);
    // Counter-clockwise: the first segment heads up the right edge to the top-right corner.
    EXPECT_GT(q.elementAt(1).y, 20);
    // Reading the current path does not use it up.
    EXPECT_FALSE(context().isPathEmpty());

    const double d = std::sqrt(0.5);
    // The centres of the four corner arcs, each 10 in from both edges, in the same order as the
    // outward diagonals below.
    const Point centres[] = {{90, 30}, {10, 30}, {10, 10}, {90, 10}};
    const Point outward[] = {{d, d}, {-d, d}, {-d, -d}, {d, -d}};
    for (int i = 0; i < 4; ++i) {
        const Point c = centres[i];
        const Point o = outward[i];
        // Half a point to either side of the radius of 10. The outer point, about (97.4, 37.4) at
        // the first corner, would still lie inside a square corner, so its absence proves the
        // rounding.
        EXPECT_TRUE(path.contains({c.x + 9.5 * o.x, c.y + 9.5 * o.y})) << "corner " << i;
        EXPECT_FALSE(path.contains({c.x + 10.5 * o.x, c.y + 10.5 * o.y})) << "corner " << i;
    }

    // An oval of 20 x 10 gives quarter ellipses, not circles.
    path = roundedRect(rect, 20, 10);
    // The two sizes are radii, not diameters: with 20 and 10 the corner's centre is at (80, 30).
    // The points lie at 95 and 105 percent of the ellipse along its diagonal.
    EXPECT_TRUE(path.contains({80 + 0.95 * 20 * d, 30 + 0.95 * 10 * d}));
    EXPECT_FALSE(path.contains({80 + 1.05 * 20 * d, 30 + 1.05 * 10 * d}));
    const Rect box = path.boundingBox();
    EXPECT_NEAR(box.minX(), rect.minX(), 1e-9);
    EXPECT_NEAR(box.minY(), rect.minY(), 1e-9);
    EXPECT_NEAR(box.maxX(), rect.maxX(), 1e-9);
    EXPECT_NEAR(box.maxY(), rect.maxY(), 1e-9);
}

TEST_F(Outlines, SmallOvalsGiveThePlainRectangle)
{
    const Rect rect(5, 6, 100, 40);
    platform::Path plain;
    plain.addRect(rect);
    // One size below 1 is enough to drop the rounding, whichever it is. The comparison is by
    // element, so the starting corner and the direction must match those of addRect() too.
    EXPECT_TRUE(samePath(roundedRect(rect, 0.9, 10).qpainterPath(), plain.qpainterPath()));
    EXPECT_TRUE(samePath(roundedRect(rect, 10, 0.5).qpainterPath(), plain.qpainterPath()));

    const QTransform move = QTransform::fromTranslate(1, 2);
    platform::Path mapped;
    // The transform has to be applied on this shortcut as well, not only to rounded outlines.
    DrawUtils::addRoundedRectToCGPath(mapped, move, rect, 0.5, 0.5);
    EXPECT_TRUE(samePath(mapped.qpainterPath(), move.map(plain.qpainterPath())));
}

TEST_F(Outlines, PathVariantMatchesTheContextOneWithTheTransformLast)
{
    const Rect rect(12, 7, 100, 40);
    const QPainterPath reference = roundedRect(rect, 20, 10).qpainterPath();
    // The uneven scale and the rotation show that the outline is built first and mapped as a
    // whole. The origin is not zero, so the order matters: scaling takes the corner (12, 7) to
    // (24, 3.5).
    const QTransform transforms[] = {QTransform(), QTransform::fromTranslate(5, -3), QTransform::fromScale(2, 0.5),
                                     QTransform().rotate(30)};
    for (const QTransform &t : transforms) {
        platform::Path path;
        DrawUtils::addRoundedRectToCGPath(path, t, rect, 20, 10);
        EXPECT_TRUE(samePath(path.qpainterPath(), t.map(reference), 1e-6)) << t.m11() << " " << t.dx();
    }
}

TEST_F(Outlines, ArrowTabOutline)
{
    // An origin away from zero, so that an outline which ignored it would be noticed.
    const double x = 7;
    const double y = 3;
    context().beginPath();
    DrawUtils::addRoundedRectWithArrowToPath(context(), Rect(x, y, 60, 28));
    const platform::Path path = context().currentPath();
    const QPainterPath &q = path.qpainterPath();
    // The tip, where the outline starts and ends.
    EXPECT_NEAR(q.elementAt(0).x, x + 60, 1e-9);
    // The shape spans y + 1 to y + 29, so the tip at y + 15 is at half its height.
    EXPECT_NEAR(q.elementAt(0).y, y + 15, 1e-9);
    // There may be no current point, so this is checked before it is read.
    ASSERT_TRUE(context().currentPoint());
    EXPECT_NEAR(context().currentPoint()->x, x + 60, 1e-9);
    EXPECT_NEAR(context().currentPoint()->y, y + 15, 1e-9);
    // One point higher than the rectangle.
    EXPECT_FALSE(path.contains({x + 30, y + 0.5}));
    EXPECT_TRUE(path.contains({x + 30, y + 1.5}));
    EXPECT_TRUE(path.contains({x + 30, y + 28.5}));
    EXPECT_FALSE(path.contains({x + 30, y + 29.5}));
    // The point begins at x + 50, its corners rounded with radius 10.
    EXPECT_TRUE(path.contains({x + 55, y + 15}));
    // Near the tip the outline has already sloped away from the lower corner.
    EXPECT_FALSE(path.contains({x + 59, y + 5}));
    EXPECT_TRUE(path.contains({x + 44, y + 28.9}));
    // The top edge ends before x + 50, since the rounding starts ahead of the corner: 44 is still
    // inside and 48 no longer.
    EXPECT_FALSE(path.contains({x + 48, y + 28.9}));
    EXPECT_NEAR(path.boundingBox().maxX(), x + 60, 1e-9);
}

TEST_F(Outlines, BackButtonIgnoresTheOriginAndMovesWithTheOffset)
{
    auto backButton = [this](const Rect &rect, double offset) {
        context().beginPath();
        DrawUtils::addBackButtonPathWithArrowToPath(context(), rect, offset);
        return context().currentPath().qpainterPath();
    };
    const QPainterPath a = backButton(Rect(0, 0, 50, 28), 0);
    // Only the size of the rectangle counts, so moving it to (40, 90) changes nothing.
    EXPECT_TRUE(samePath(a, backButton(Rect(40, 90, 50, 28), 0)));
    // The offset moves the whole outline along y and leaves x alone.
    EXPECT_TRUE(samePath(backButton(Rect(0, 0, 50, 28), 5), QTransform::fromTranslate(0, 5).map(a)));
    EXPECT_NEAR(a.elementAt(0).x, 0, 1e-9);
    // The outline starts at the tip on the left edge, at half the height of 28.
    EXPECT_NEAR(a.elementAt(0).y, 14, 1e-9);
    const platform::Path path(a);
    EXPECT_TRUE(path.contains({25, 14}));
    // Close to the left edge only the middle belongs to the shape, because the outline narrows
    // towards the tip.
    EXPECT_FALSE(path.contains({2, 26}));
    EXPECT_NEAR(path.boundingBox().maxX(), 50, 1e-9);
}

} // namespace
