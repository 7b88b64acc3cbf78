// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/filelabels.h"
#include "tests/themes/themetestbase.h"
#include "themes/notetheme.h"
#include "themes/tagdots.h"
#include "themes/titletheme.h"

#include <QFontMetricsF>

#include <cmath>

using themetest::darkPixels;

namespace {

// Checks the sizes, drawn images and mask outlines of two tab themes: NoteTheme with the
// identifiers TAB1 and TAB2, and TitleTheme in its types 0 and 1. The fixture writes a bundle
// description naming both characters, then calls the manager, and its two factories build themes
// at scale 1 for the tests. Expected sizes are worked out again from the theme's own font, while
// drawn images are sampled at chosen pixels. The selected tag is static state of TitleTheme shared
// by the tests, so it is put back to 0 before and after each one.
class DrawnTabTest : public ThemeTestBase
{
protected:
    void SetUp() override
    {
        // The description must be on disk before manager() is called. Its result is dropped here,
        // as the call is made for its effect alone.
        ThemeTestBase::SetUp();
        themetest::writeDescription(m_bundle, QStringLiteral("T"), {themetest::character(QStringLiteral("TAB1")),
                                                                    themetest::character(QStringLiteral("TAB2"))});
        manager();
        TitleTheme::setSkpThemeSelectedTag(0);
    }
    void TearDown() override
    {
        // The appearance and outline tests leave other tags selected, and a static value would
        // outlast the fixture object.
        TitleTheme::setSkpThemeSelectedTag(0);
        ThemeTestBase::TearDown();
    }
    // Without a label or a colour the user info is set to an empty map, which the tests use as the
    // plain white tab. The label list holds a single entry, so these tests cover labelled against
    // unlabelled and not the number of labels.
    std::unique_ptr<NoteTheme> tab(const QString &id, const QString &title, bool labelled = false,
                                   std::optional<platform::Color> colour = std::nullopt)
    {
        auto theme = std::make_unique<NoteTheme>(1.0);
        QVariantMap info;
        if (labelled)
            info.insert(QStringLiteral("labelColors"), QVariantList{3});
        if (colour)
            info.insert(QStringLiteral("documentBackgroundColor"), QVariant::fromValue(*colour));
        theme->setUserInfo(info);
        theme->setTitle(title);
        theme->setIdentifier(id);
        return theme;
    }
    // Type 0 is the normal tab and type 1 the mini one. With no tags the user info is left
    // untouched, so a test may set its own afterwards, as the icon test does.
    static std::unique_ptr<TitleTheme> title(int type, const QString &text, const QVariantList &tags = {})
    {
        auto theme = std::make_unique<TitleTheme>(1.0);
        theme->setTitleThemeType(type);
        theme->setTitle(text);
        if (!tags.isEmpty())
            theme->setUserInfo({{QStringLiteral("labelColors"), tags}});
        return theme;
    }
};

double up(double v)
{
    return std::ceil(float(v));
}

// Pixel at y-up coordinates of a bitmap drawn at scale 1.
QRgb upPixel(const QImage &image, int x, int y)
{
    // Row 0 of a QImage is the top one. In an image 30 high, y = 8 reads row 21.
    return image.pixel(x, image.height() - 1 - y);
}

} // namespace

TEST_F(DrawnTabTest, NoteTabSizesFollowTheTitle)
{
    const QString text = QStringLiteral("Shopping list");
    for (const QString &id : {QStringLiteral("TAB1"), QStringLiteral("TAB2")}) {
        for (bool labelled : {false, true}) {
            auto theme = tab(id, text, labelled);
            // Asking the theme for its font keeps the expected values right whichever font the
            // machine supplies.
            const QFontMetricsF fm(theme->titleFont());
            const bool tab1 = id == QLatin1String("TAB1");
            // A label lengthens TAB1 by 20 and TAB2 by 12. For a text 80.4 wide, a labelled TAB1
            // comes to 80.4 + 30 + 20 = 130.4, rounded up to 131.
            const double length = up(fm.horizontalAdvance(text) + 30 + (labelled ? (tab1 ? 20 : 12) : 0));
            const double depth = up(fm.height() + (tab1 ? 15 : 5));
            EXPECT_EQ(theme->sizeForAnchor(KTAnchorBottom), (platform::Size{length, depth})) << qPrintable(id) << labelled;
            // On a side edge the tab is turned, so length and depth change places.
            EXPECT_EQ(theme->sizeForAnchor(KTAnchorLeft), (platform::Size{depth, length})) << qPrintable(id) << labelled;
        }
    }
    // A missing title is measured as "No Title" or "?".
    auto none = tab(QStringLiteral("TAB1"), QString());
    EXPECT_EQ(none->sizeForAnchor(KTAnchorBottom).width,
              up(QFontMetricsF(none->titleFont()).horizontalAdvance(QStringLiteral("No Title")) + 30));
}

TEST_F(DrawnTabTest, NoteTabFillsWithTheNoteColourAndOpensOnTheEdge)
{
    const platform::Color red = platform::Color::calibratedRGB(1, 0, 0);
    for (const QString &id : {QStringLiteral("TAB1"), QStringLiteral("TAB2")}) {
        auto theme = tab(id, QStringLiteral("Hi"), false, red);
        auto white = tab(id, QStringLiteral("Hi"));
        for (KTAnchor a = 0; a < 4; ++a) {
            // The second argument fixes the length along the edge at 120, whatever the title
            // needs.
            const QImage image = theme->createScaledImageForAnchor(a, 120);
            ASSERT_FALSE(image.isNull());
            const bool vertical = KTIsVerticalAnchor(a);
            // Used in the failure message only.
            const int depth = vertical ? image.height() : image.width();
            // The edge side: 3 points in from the screen edge, near the far end of the tab.
            const int e = 3;
            // At 108 of 120 the probe is well past the short title "Hi", so it meets bare fill and
            // the colours can be compared exactly.
            const int along = 120 - 12;
            // Turning the tab also turns the direction in which its length runs. On the left edge
            // it is counted upwards from the bottom, so 108 is row 11 of 120; on the right edge it
            // is counted downwards, so it is row 108.
            const QPoint probe = a == KTAnchorBottom ? QPoint(along, image.height() - 1 - e)
                : a == KTAnchorTop                   ? QPoint(along, e)
                : a == KTAnchorLeft                  ? QPoint(e, image.height() - 1 - along)
                                                     : QPoint(image.width() - 1 - e, along);
            EXPECT_EQ(QColor(image.pixel(probe)), QColor(255, 0, 0)) << qPrintable(id) << " anchor " << a;
            EXPECT_EQ(QColor(white->createScaledImageForAnchor(a, 120).pixel(probe)), QColor(255, 255, 255));
            // The far side keeps a margin for the shadow.
            const QPoint far = a == KTAnchorBottom ? QPoint(along, 0)
                : a == KTAnchorTop                 ? QPoint(along, image.height() - 1)
                : a == KTAnchorLeft                ? QPoint(image.width() - 1, image.height() - 1 - along)
                                                   : QPoint(0, along);
            // Less than half opaque is enough here, since a shadow may still tint the outermost
            // row or column.
            EXPECT_LT(qAlpha(image.pixel(far)), 128) << qPrintable(id) << " anchor " << a << " depth " << depth;
        }
    }
}

TEST_F(DrawnTabTest, NoteTabTitleIsDrawnTruncatedAndMovesWhenLabelled)
{
    auto theme = tab(QStringLiteral("TAB1"), QStringLiteral("A title much too long for a small tab"));
    const QImage image = theme->createScaledImageForAnchor(KTAnchorBottom, 100);
    ASSERT_EQ(image.width(), 100);
    // The title starts at x = 15 and may take 100 - 30 = 70 points, so it ends by 85. The next
    // check covers columns 87 to 99, leaving two columns of slack.
    EXPECT_GT(darkPixels(image, QRect(15, 0, 60, image.height())), 10);
    EXPECT_EQ(darkPixels(image, QRect(87, 0, 13, image.height())), 0); // limit w - 30 from x = 15
    // TAB1 draws nothing dark for a missing title although it is measured as "No Title"; TAB2
    // draws its question mark.
    EXPECT_EQ(darkPixels(tab(QStringLiteral("TAB1"), QString())->createScaledImageForAnchor(KTAnchorBottom, 100),
                         QRect(0, 0, 100, 40)),
              0);
    EXPECT_GT(darkPixels(tab(QStringLiteral("TAB2"), QString())->createScaledImageForAnchor(KTAnchorBottom, 0),
                         QRect(0, 0, 100, 40)),
              0); // "?"

    // Scans from the left and gives the first column holding a dark pixel, or -1 if there is none.
    // Comparing two such columns shows how far a label pushes the title without knowing the font's
    // side bearings.
    auto firstDarkColumn = [](const QImage &img) {
        for (int x = 0; x < img.width(); ++x)
            if (darkPixels(img, QRect(x, 0, 1, img.height())) > 0)
                return x;
        return -1;
    };
    const int plain = firstDarkColumn(tab(QStringLiteral("TAB2"), QStringLiteral("Hello"))->createScaledImageForAnchor(KTAnchorBottom, 0));
    const int labelled =
        firstDarkColumn(tab(QStringLiteral("TAB2"), QStringLiteral("Hello"), true)->createScaledImageForAnchor(KTAnchorBottom, 0));
    // The label makes TAB2 longer by 12 but moves its title by only 8. On TAB1 the title stays
    // where it was, and the extra 20 lies after it.
    EXPECT_EQ(labelled - plain, 8);
    const int tab1Plain = firstDarkColumn(tab(QStringLiteral("TAB1"), QStringLiteral("Hello"))->createScaledImageForAnchor(KTAnchorBottom, 0));
    const int tab1Labelled =
        firstDarkColumn(tab(QStringLiteral("TAB1"), QStringLiteral("Hello"), true)->createScaledImageForAnchor(KTAnchorBottom, 0));
    EXPECT_EQ(tab1Labelled, tab1Plain);
}

TEST_F(DrawnTabTest, NoteTabWidthsAnchorsAndLookalikes)
{
    auto theme = tab(QStringLiteral("TAB1"), QStringLiteral("Note"));
    // Taken on the left edge, so width is the depth of the tab and height its natural length.
    const platform::Size natural = theme->sizeForAnchor(KTAnchorLeft);
    EXPECT_TRUE(theme->createScaledImageForAnchor(KTAnchorSample, 0).isNull());
    EXPECT_EQ(theme->createScaledImageForAnchor(KTAnchorLeft, 200).size(), QSize(int(natural.width), 200));
    // A length of 0 asks for the natural length.
    EXPECT_EQ(theme->createScaledImageForAnchor(KTAnchorLeft, 0).size(), QSize(int(natural.width), int(natural.height)));
    BrinkersExtension::setMaximumScaleFactorOverride(2.0);
    // The requested length is in points and the image in pixels: at a factor of 2, 50 becomes 100,
    // and the depth doubles too.
    EXPECT_EQ(theme->createScaledImageForAnchor(KTAnchorBottom, 50).size(), QSize(100, int(natural.width) * 2));

    // The identifier must match exactly, including case. Another digit, a longer word or lower
    // case falls back to the size of a plain Theme.
    for (const QString &id : {QStringLiteral("TAB3"), QStringLiteral("TABLE"), QStringLiteral("tab1")}) {
        auto lookalike = tab(id, QStringLiteral("Note"));
        Theme plain(1.0);
        plain.setIdentifier(id);
        EXPECT_FALSE(lookalike->isDrawnTab());
        EXPECT_EQ(lookalike->sizeForAnchor(KTAnchorBottom), plain.sizeForAnchor(KTAnchorBottom)) << qPrintable(id);
    }
}

TEST_F(DrawnTabTest, NoteTabCopyIsIndependent)
{
    auto theme = tab(QStringLiteral("TAB2"), QStringLiteral("Source"), true, platform::Color::calibratedRGB(0, 1, 0));
    // A scale other than the one tab() passes shows that the copy takes it over and doesn't start
    // afresh.
    theme->setScale(0.4);
    auto copy = theme->copy();
    ASSERT_EQ(copy->kind(), Theme::Kind::NoteTheme);
    EXPECT_EQ(copy->identifier(), QStringLiteral("TAB2"));
    EXPECT_EQ(copy->userInfo(), theme->userInfo());
    EXPECT_DOUBLE_EQ(copy->scale(), 0.4);
    copy->setTitle(QStringLiteral("Changed"));
    EXPECT_EQ(theme->title(), QStringLiteral("Source"));
    // A new note theme has a real title, unlike the null title of the measuring test.
    EXPECT_EQ(NoteTheme(1.0).title(), QStringLiteral("Untitled"));
}

TEST_F(DrawnTabTest, TitleTabSizesCountTheTags)
{
    const QString text = QStringLiteral("Projects");
    const QList<qsizetype> tagCounts{0, 1, 2, 3, 5};
    // Extra width for the tag count at the same index: the first tag adds 13 to the base of 5, the
    // second and third add 5 each, and further ones add nothing, so 3 and 5 tags both give 28.
    const double extra[] = {5, 18, 23, 28, 28};
    for (qsizetype i = 0; i < tagCounts.size(); ++i) {
        QVariantList tags;
        for (qsizetype n = 0; n < tagCounts[i]; ++n)
            tags.append(int(n % 7 + 1));
        auto normal = title(0, text, tags);
        const QFontMetricsF fm(*normal->titleFont());
        // With a text 60.2 wide and two tags the width is 60.2 + 54 + 23 = 137.2, rounded up to
        // 138.
        const platform::Size expected{up(fm.horizontalAdvance(text) + 54 + extra[i]), up(fm.height() + 15)};
        EXPECT_EQ(normal->sizeForAnchor(KTAnchorBottom), expected) << tagCounts[i];
        EXPECT_EQ(normal->sizeForAnchor(KTAnchorRight), (platform::Size{expected.height, expected.width}));
        auto mini = title(1, text, tags);
        const QFontMetricsF mfm(*mini->titleFont());
        // The mini tab's tag width comes from TagDots itself, so this checks that the tab leaves
        // room for the dots, not how wide they are.
        EXPECT_EQ(mini->sizeForAnchor(KTAnchorTop),
                  (platform::Size{up(mfm.horizontalAdvance(text) + 30 + TagDots::widthForTags(tagCounts[i]) + 4),
                                  up(mfm.height() + 5)}));
    }
    // A type that is neither normal nor mini gets a fixed 10 by 10 size for each anchor from 0 to
    // 4, and an empty mask.
    auto odd = title(5, text);
    for (KTAnchor a = 0; a < 5; ++a)
        EXPECT_EQ(odd->sizeForAnchor(a), (platform::Size{10, 10}));
    EXPECT_TRUE(odd->createMaskPathForAnchor(KTAnchorBottom, {0, 0, 100, 30}).isEmpty());
    EXPECT_DOUBLE_EQ(title(0, text)->descenderForBottom(), 0.0);
    EXPECT_FALSE(title(0, text)->animatedGIFForAnchor(KTAnchorBottom).has_value());
}

TEST_F(DrawnTabTest, TitleTabAppearanceAndEdges)
{
    struct Case {
        int tag;
        bool light;
    };
    // Of these tags only 1 gives the light plate; 0, 2 and -1 share the dark one. The tag is
    // selected before the theme is built and drawn.
    for (const Case c : {Case{0, false}, Case{2, false}, Case{-1, false}, Case{1, true}}) {
        TitleTheme::setSkpThemeSelectedTag(c.tag);
        auto theme = title(0, QStringLiteral("Folder"));
        for (KTAnchor a = 0; a < 4; ++a) {
            const QImage image = theme->createScaledImageForAnchor(a, 150);
            ASSERT_FALSE(image.isNull());
            // 5 points in from the screen edge, 3 points from the far end of the tab: plate, no text.
            const QPoint probe = a == KTAnchorBottom ? QPoint(150 - 14, image.height() - 6)
                : a == KTAnchorTop                   ? QPoint(150 - 14, 5)
                : a == KTAnchorLeft                  ? QPoint(5, image.height() - 1 - (150 - 14))
                                                     : QPoint(image.width() - 6, 150 - 14);
            const QRgb p = image.pixel(probe);
            if (c.light) {
                // An opacity of 0.9 is 229.5 of 255. The red channel is 0.98 * 0.9 * 255, about
                // 225, because the pixel is read with its alpha already multiplied in.
                EXPECT_NEAR(qAlpha(p), 230, 3) << a;
                EXPECT_NEAR(qRed(p), 225, 4) << a; // white 0.98 at 0.9, premultiplied
            } else {
                // The dark plate is near black at 153 / 255 = 0.6 opacity.
                EXPECT_NEAR(qAlpha(p), 153, 3) << "tag " << c.tag << " anchor " << a;
                EXPECT_LT(qRed(p), 10);
            }
        }
    }
}

TEST_F(DrawnTabTest, TitleTabOutlines)
{
    const platform::Rect r(0, 0, 120, 40);
    TitleTheme::setSkpThemeSelectedTag(0);
    // The mini tab has a mask only while tag 1 is selected; the normal tab is checked under that
    // tag alone.
    EXPECT_TRUE(title(1, QStringLiteral("x"))->createMaskPathForAnchor(KTAnchorBottom, r).isEmpty());
    TitleTheme::setSkpThemeSelectedTag(1);
    // The mini plate is inset 5 at both ends, 120 - 10 = 110, and runs from y = -15 to 14. The
    // normal one is inset 10 and runs from -10 to 30. Both reach below 0, past the screen edge.
    EXPECT_EQ(title(1, QStringLiteral("x"))->createMaskPathForAnchor(KTAnchorBottom, r).boundingBox(),
              (platform::Rect{5, -15, 110, 29}));
    EXPECT_EQ(title(0, QStringLiteral("x"))->createMaskPathForAnchor(KTAnchorBottom, r).boundingBox(),
              (platform::Rect{10, -10, 100, 40}));
    // Turned onto the left edge, the plate's open side lies past x = 0.
    const platform::Rect side(0, 0, 40, 120);
    const platform::Rect left = title(0, QStringLiteral("x"))->createMaskPathForAnchor(KTAnchorLeft, side).boundingBox();
    // Turning the path can leave rounding errors, hence a tolerance instead of comparing whole
    // rectangles.
    EXPECT_NEAR(left.minX(), -10, 1e-9);
    EXPECT_NEAR(left.maxX(), 30, 1e-9);
    EXPECT_NEAR(left.minY(), 10, 1e-9);
    EXPECT_NEAR(left.maxY(), 110, 1e-9);
    const platform::Rect right = title(0, QStringLiteral("x"))->createMaskPathForAnchor(KTAnchorRight, side).boundingBox();
    // The mirror image of the left edge in a width of 40: 40 - 30 = 10 and 40 + 10 = 50.
    EXPECT_NEAR(right.minX(), 10, 1e-9);
    EXPECT_NEAR(right.maxX(), 50, 1e-9);
}

TEST_F(DrawnTabTest, TitleTabDrawsTagDotsAndIcon)
{
    QImage icon(20, 20, QImage::Format_ARGB32_Premultiplied);
    icon.fill(QColor(0, 200, 0));
    auto plainTab = title(0, QStringLiteral("F"));
    plainTab->setUserInfo({{QStringLiteral("icon"), icon}});
    const QImage plain = plainTab->createScaledImageForAnchor(KTAnchorBottom, 0);
    // The icon covers x from 15 to 35 and y from 0 to 20, so this point lies well inside it.
    EXPECT_EQ(QColor(upPixel(plain, 25, 8)), QColor(0, 200, 0)); // icon at (15, 0)

    const QList<platform::Color> labels = platform::fileLabelColors();
    // Tag 6 is looked up at index 6 below, which needs at least seven colours.
    ASSERT_GE(labels.size(), 7);
    auto tagged = title(0, QStringLiteral("F"), {6});
    const QImage dots = tagged->createScaledImageForAnchor(KTAnchorBottom, 0);
    // The one dot sits at (39, 2 + 3), 10 points square; its colour is the label's, fading to white.
    const QColor dot(upPixel(dots, 44, 6));
    const QColor label = labels.at(6).toQColor();
    EXPECT_GT(dot.saturation(), 60);
    // The fade towards white weakens the colour more than it shifts the hue, so the hue gets a
    // tolerance and saturation just a lower bound.
    EXPECT_NEAR(dot.hue(), label.hue(), 25);
    EXPECT_LT(QColor(upPixel(plain, 44, 6)).saturation(), 20); // no tags: plate there
}
