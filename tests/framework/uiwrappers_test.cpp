// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/uicolor.h"
#include "framework/uidocument.h"
#include "framework/uigraphics.h"
#include "framework/uiimage.h"

#include "drawing_support.h"
#include "platform/data/bundle.h"
#include "platform/graphics/graphicscontext.h"
#include "tests/support/test_env.h"

#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using drawtest::pixel;
using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using platform::Size;

// Exercises the wrappers for colours, graphics contexts, geometry text, string drawing, images and
// documents. Drawing calls take no context: they work on the one GraphicsContext::current()
// answers, so a test makes a BitmapContext current with a CurrentContextScope, draws, and then
// inspects the context or its pixels. The scope sits in a std::optional so that reset() can end it
// in the middle of a test, before the bitmap is read. The current context and the main bundle path
// are shared state, which tests put back when done.
TEST(UIColor, FactoriesAnswerFourRGBComponents)
{
    // A white level is spread over three equal components, so 0.25 becomes (0.25, 0.25, 0.25).
    // colorWithRed is expected in device RGB, the other factories in generic RGB.
    const std::pair<UIColor, Color> cases[] = {
        {UIColor::colorWithWhite(0.25, 0.5), Color::genericRGB(0.25, 0.25, 0.25, 0.5)},
        {UIColor::colorWithRed(0.1, 0.2, 0.3, 0.4), Color::deviceRGB(0.1, 0.2, 0.3, 0.4)},
        {UIColor::blackColor(), Color::genericRGB(0, 0, 0, 1)},
        {UIColor::whiteColor(), Color::genericRGB(1, 1, 1, 1)},
        {UIColor::clearColor(), Color::genericRGB(0, 0, 0, 0)},
        {UIColor::grayColor(), Color::genericRGB(0.5, 0.5, 0.5, 1)},
        {UIColor::lightGrayColor(), Color::genericRGB(2.0 / 3, 2.0 / 3, 2.0 / 3, 1)},
        {UIColor::redColor(), Color::genericRGB(1, 0, 0, 1)},
    };
    for (const auto &[color, expected] : cases) {
        EXPECT_EQ(color.CGColor(), expected);
        EXPECT_EQ(color.CGColor().componentCount(), 4);
    }
}

TEST(UIColor, SetChangesFillAndStrokeOfTheCurrentContext)
{
    platform::BitmapContext bitmap(Size{4, 4});
    std::optional<platform::CurrentContextScope> current1(std::in_place, &bitmap.context());
    UIColor::colorWithRed(0, 0.5, 1, 1).set();
    EXPECT_EQ(bitmap.context().fillColor(), Color::deviceRGB(0, 0.5, 1, 1));
    EXPECT_EQ(bitmap.context().strokeColor(), Color::deviceRGB(0, 0.5, 1, 1));
    current1.reset();
    // Runs after the scope has ended; set() has to return normally without this test's context to
    // change.
    UIColor::redColor().set();
}

TEST(UIGraphics, OneSlotNotAStack)
{
    platform::BitmapContext outer(Size{1, 1});
    platform::BitmapContext a(Size{1, 1});
    platform::BitmapContext b(Size{1, 1});
    std::optional<platform::CurrentContextScope> current2(std::in_place, &outer.context());

    UIGraphicsPushContext(&a.context());
    EXPECT_EQ(GraphicsContext::current(), &a.context());
    // Saves a in the single slot, overwriting the outer context that the first push had put there.
    UIGraphicsPushContext(&b.context());
    EXPECT_EQ(GraphicsContext::current(), &b.context());
    UIGraphicsPopContext();
    // What was current at the second push; the first push's saved context is gone.
    EXPECT_EQ(GraphicsContext::current(), &a.context());
    // The slot was emptied by the first pop, so this one leaves no current context instead of
    // going back to outer.
    UIGraphicsPopContext();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
    // The outer context was released; its own scope restores what was before it.
    current2.reset();
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(UIGraphics, ASavedContextThatIsDestroyedIsNeverRestored)
{
    platform::BitmapContext target(Size{1, 1});
    // Held by pointer so that it can be destroyed while the push below still has it saved.
    auto outer = std::make_unique<platform::BitmapContext>(Size{1, 1});
    const platform::CurrentContextScope current(&outer->context());
    UIGraphicsPushContext(&target.context());
    outer.reset();
    UIGraphicsPopContext();
    // The pop must answer null here; restoring the saved context would leave a dangling pointer as
    // the current one.
    EXPECT_EQ(GraphicsContext::current(), nullptr);
}

TEST(UIGraphics, GeometryTextForms)
{
    EXPECT_EQ(NSStringFromCGPoint(Point{1, 2.5}), "{1, 2.5}");
    EXPECT_EQ(NSStringFromCGSize(Size{3, 4}), "{3, 4}");
    EXPECT_EQ(NSStringFromCGRect(Rect(1, 2, 3, 4)), "{{1, 2}, {3, 4}}");
    const Point p{0.1, -3};
    EXPECT_EQ(CGPointFromString(NSStringFromCGPoint(p)), p);
    // One third has no finite decimal form and 1e-5 is very small, so the text needs enough digits
    // to read back to an equal rectangle.
    const Rect r(1.0 / 3, -0.7, 1e-5, 12345.678);
    EXPECT_EQ(CGRectFromString(NSStringFromCGRect(r)), r);
    EXPECT_EQ(CGSizeFromString(NSStringFromCGSize(Size{640.5, 480})), (Size{640.5, 480}));
}

TEST(UIGraphics, SizeValues)
{
    EXPECT_EQ(SizeValue::CGSizeValue(SizeValue::valueWithCGSize(Size{3, 4.5})), (Size{3, 4.5}));
    EXPECT_EQ(SizeValue::CGSizeValue(QVariant(QSizeF(2, 1))), (Size{2, 1}));
    // A string is not parsed, even in the form NSStringFromCGSize writes; it gives the empty size.
    EXPECT_EQ(SizeValue::CGSizeValue(QVariant(QStringLiteral("{1, 2}"))), (Size{}));
}

TEST(UIGraphics, DrawStringAnswersItsSizeAndDrawsInTheDefaultColour)
{
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const Size expected = GraphicsContext::sizeOfString(QStringLiteral("Hg"), font);
    ASSERT_GT(expected.width, 0);

    // Precondition for the next call, which must still measure the text when there is nothing to
    // draw on.
    ASSERT_EQ(GraphicsContext::current(), nullptr);
    EXPECT_EQ(StringDrawing::drawAtPoint(QStringLiteral("Hg"), Point{}, font), expected);

    platform::BitmapContext bitmap(Size{100, 60});
    std::optional<platform::CurrentContextScope> current3(std::in_place, &bitmap.context());
    EXPECT_EQ(StringDrawing::drawAtPoint(QStringLiteral("Hg"), Point{10, 10}, font), expected);
    current3.reset();
    const QImage image = bitmap.image();
    int inked = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            const QColor c = pixel(image, x, y);
            if (c.alpha() > 0) {
                ++inked;
                // Zero red in every inked pixel fits the default black, and the two position
                // checks show that the point is the top left corner of the text.
                EXPECT_EQ(c.red(), 0);
                EXPECT_GE(x, 10);
                EXPECT_GE(y, 10);
            }
        }
    // Without this the loop would also pass on a blank bitmap, as its checks run only for inked
    // pixels.
    EXPECT_GT(inked, 0);
}

TEST(UIImage, WithoutAnImage)
{
    const UIImage none;
    EXPECT_EQ(none.size(), (Size{}));
    EXPECT_TRUE(none.CGImage().isNull());
    const UIImage unreadable(QStringLiteral("/no/such/file.png"));
    EXPECT_FALSE(unreadable.hasImage());
    EXPECT_EQ(unreadable.size(), (Size{}));

    platform::BitmapContext bitmap(Size{4, 4});
    std::optional<platform::CurrentContextScope> current4(std::in_place, &bitmap.context());
    // Drawing without an image does nothing, so the bitmap stays transparent.
    none.drawAtPoint(Point{0, 0});
    none.drawInRect(Rect(0, 0, 4, 4));
    current4.reset();
    EXPECT_EQ(pixel(bitmap.image(), 1, 1).alpha(), 0);
}

TEST(UIImage, SizeInPointsBitmapInPixels)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/four-by-two.png");
    QImage pixels(4, 2, QImage::Format_ARGB32);
    pixels.fill(Qt::green);
    ASSERT_TRUE(pixels.save(path));
    const UIImage fromFile(path);
    // An image read from this file counts one pixel as one point.
    EXPECT_EQ(fromFile.size(), (Size{4, 2}));
    EXPECT_EQ(fromFile.CGImage().size(), QSize(4, 2));

    QImage twice(20, 20, QImage::Format_ARGB32_Premultiplied);
    twice.fill(Qt::blue);
    UIImage retina;
    // Twenty pixels shown over ten points: size() answers the points, CGImage() keeps all the
    // pixels.
    retina.setImage(platform::Image(twice, Size{10, 10}));
    EXPECT_EQ(retina.size(), (Size{10, 10}));
    EXPECT_EQ(retina.CGImage().size(), QSize(20, 20));
}

TEST(UIImage, NamedImagesComeFromTheMainBundle)
{
    platform::Bundle::setMainBundlePath(skptest::fixturePath(QStringLiteral("framework/main")));
    // Cleared after switching the bundle so that an image cached under the same name cannot
    // answer, and again at the end so that "Dot" does not reach later tests.
    platform::Image::clearNamedCache();
    EXPECT_EQ(UIImage::imageNamed(QStringLiteral("Dot")).size(), (Size{3, 2}));
    EXPECT_FALSE(UIImage::imageNamed(QStringLiteral("NoSuchImage")).hasImage());
    platform::Bundle::setMainBundlePath(QString());
    platform::Image::clearNamedCache();
}

TEST(UIImage, DrawingIgnoresTheBlendModeAndAppliesAlpha)
{
    QImage red(2, 2, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    const UIImage image(platform::Image(red, Size{2, 2}));

    // Runs the given drawing on a fresh 8 by 8 bitmap filled with mid grey, which reads back as
    // 128, and answers the result.
    auto drawOnGrey = [&](auto draw) {
        platform::BitmapContext bitmap(Size{8, 8});
        bitmap.context().setFillColor(Color::deviceRGB(0.5, 0.5, 0.5));
        bitmap.context().fillRect(Rect(0, 0, 8, 8));
        std::optional<platform::CurrentContextScope> current5(std::in_place, &bitmap.context());
        draw();
        current5.reset();
        return bitmap.image();
    };
    const int multiply = static_cast<int>(platform::BlendMode::Multiply);
    const QImage blended = drawOnGrey([&] { image.drawAtPoint(Point{2, 2}, multiply, 0.5); });
    const QImage plain = drawOnGrey([&] { image.drawAtPoint(Point{2, 2}, 0, 0.5); });
    EXPECT_EQ(blended, plain);
    // Source over at half opacity: red over grey, not their product.
    const QColor c = pixel(blended, 3, 3);
    // Half of 255 plus half of 128 is about 191 for red, and half of 128 is 64 for green. A
    // multiply at the same opacity would leave red at 128, so red is the channel that tells the
    // two apart.
    EXPECT_NEAR(c.red(), 191, 2);
    EXPECT_NEAR(c.green(), 64, 2);
    // The 2 by 2 image drawn at (2, 2) covers pixels 2 and 3 each way, so this one keeps the
    // background.
    EXPECT_EQ(pixel(blended, 5, 5), QColor(128, 128, 128));

    const QImage scaled = drawOnGrey([&] { image.drawInRect(Rect(0, 0, 8, 8)); });
    // Lies outside the image's own 2 by 2 size, so it is red only if the image was stretched to
    // the rectangle.
    EXPECT_EQ(pixel(scaled, 6, 6), QColor(255, 0, 0));
    EXPECT_EQ(pixel(scaled, 1, 1), QColor(255, 0, 0));
}

TEST(UIDocument, StoresItsModificationDate)
{
    UIDocument document;
    EXPECT_TRUE(document.localizedName().isEmpty());
    EXPECT_EQ(document.documentState(), 0);
    EXPECT_FALSE(document.fileModificationDate().isValid());

    const QDateTime when = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    // In Qt, setProperty answers true only for a property declared with Q_PROPERTY, so this also
    // checks the declaration; an undeclared name would become a dynamic property and answer false.
    EXPECT_TRUE(document.setProperty("fileModificationDate", when));
    EXPECT_EQ(document.fileModificationDate(), when);
    EXPECT_EQ(document.property("documentState").toLongLong(), 0);
}

} // namespace
