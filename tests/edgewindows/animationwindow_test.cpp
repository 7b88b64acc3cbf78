// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/animationwindow.h"
#include "platform/layers/layerrenderer.h"

#include <gtest/gtest.h>

using platform::Rect;
using platform::Size;

namespace {

// Checks the geometry, screen mask and transparency of the window that animates a note. Two tests
// call static layout functions with tables of sizes; the others build a window from the shared
// note description and read back its layers or alpha. The description uses four different insets,
// so that a mixed-up side shows in the resulting frame. The mask test also renders the layer tree
// to an image, to prove that the mask really cuts the picture.
AnimationWindow::Note note(KTAnchor anchor, Size content = {100, 80}, bool folder = false)
{
    AnimationWindow::Note n;
    n.anchor = anchor;
    n.windowSize = content;
    n.contentSize = content;
    n.contentInset = {10, 20, 30, 40};
    n.isFolder = folder;
    return n;
}

} // namespace

TEST(AnimationWindow, FoldsByExtentAlongTheFoldAxis)
{
    // Height counts for top and bottom anchors, width for the others, including no anchor. The
    // expected values fit one fold per full 150 points with a minimum of two: 1000 gives 6, while
    // 200 still gives 2.
    const struct {
        KTAnchor anchor;
        Size window;
        unsigned folds;
    } cases[] = {
        {KTAnchorTop, {300, 450}, 3},   {KTAnchorBottom, {300, 299}, 2}, {KTAnchorTop, {300, 1200}, 8},
        {KTAnchorBottom, {300, 300}, 2}, {KTAnchorLeft, {200, 2000}, 2}, {KTAnchorRight, {1000, 100}, 6},
        {KTAnchorNone, {451, 100}, 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AnimationWindow::numberOfFolds(c.anchor, c.window), c.folds) << c.anchor << " " << c.window.height;
}

TEST(AnimationWindow, HeaderLayoutClampsAndCentresTheTab)
{
    // A tab longer than its edge is cut to it: 120 becomes 100, and 400 becomes 301. Otherwise it
    // is centred on whole points, and the halves round differently: 90.5 goes down to 90 along the
    // top, 110.5 goes up to 111 on the right.
    const struct {
        KTAnchor anchor;
        Size tab;
        Size content;
        Rect frame;
        platform::ContentsGravity gravity;
        double width;
    } cases[] = {
        {KTAnchorBottom, {120, 30}, {100, 200}, {0, 0, 100, 30}, platform::ContentsGravity::Top, 100},
        {KTAnchorTop, {120, 30}, {301, 200}, {90, 0, 120, 30}, platform::ContentsGravity::Bottom, 120},
        {KTAnchorRight, {30, 80}, {200, 301}, {0, 111, 30, 80}, platform::ContentsGravity::Right, 80},
        {KTAnchorLeft, {30, 400}, {200, 301}, {0, 0, 30, 301}, platform::ContentsGravity::Left, 301},
    };
    for (const auto &c : cases) {
        const auto layout = AnimationWindow::headerLayout(c.anchor, c.tab, c.content);
        EXPECT_EQ(layout.frame, c.frame) << c.anchor;
        EXPECT_EQ(layout.gravity, c.gravity) << c.anchor;
        EXPECT_EQ(layout.width, c.width) << c.anchor;
        // The offset is measured along the anchored edge, so it is x for top and bottom and y for
        // the sides.
        EXPECT_EQ(layout.offset, KTIsVerticalAnchor(c.anchor) ? c.frame.x() : c.frame.y()) << c.anchor;
    }
}

TEST(AnimationWindow, SetsUpTheFoldLayerForTheNote)
{
    AnimationWindow window(note(KTAnchorTop, {100, 450}), UIImage(), true, 2.0, [] { return 0.7; });
    OrigamiLayer *fold = window.origamiLayer();
    // The second and third inset values, 20 and 30, become the layer's origin; the size is the
    // content size unchanged.
    EXPECT_EQ(fold->frame(), Rect(20, 30, 100, 450));
    // A height of 450 gives three folds, with two transform layers for each.
    EXPECT_EQ(fold->transformLayers().size(), 6u);
    EXPECT_TRUE(fold->isGeometryFlipped());
    EXPECT_FLOAT_EQ(fold->shadowOpacity(), 0.4f);
    EXPECT_EQ(fold->shadowOffset(), (Size{0, 5}));
    window.updateHeaderLayer({40, 12}, QImage(40, 12, QImage::Format_ARGB32_Premultiplied), 3, 2.0);
    ASSERT_NE(fold->headerLayer(), nullptr);
    // A 40 wide tab centred on 100 wide content starts at 30.
    EXPECT_EQ(fold->headerOffset(), 30);
    EXPECT_EQ(fold->headerDescender(), 3);
    EXPECT_EQ(fold->headerLayer()->contentsGravity(), platform::ContentsGravity::Bottom);
    EXPECT_EQ(fold->progress(), 0);
}

// A sliding note is cut off at the usable area's edge by a mask made once per changed frame; a
// folding note is never masked.
TEST(AnimationWindow, ScreenMaskWhileSliding)
{
    AnimationWindow folding(note(KTAnchorBottom), UIImage(), false, 1.0, {});
    // 160 by 120 is the 100 by 80 content plus its insets. The result tells whether a mask was
    // made or changed, hence false for a folding note.
    EXPECT_FALSE(folding.setFrame(Rect(0, -40, 160, 120), Rect(0, 0, 1000, 800)));
    EXPECT_EQ(folding.screenMaskLayer(), nullptr);

    AnimationWindow sliding(note(KTAnchorBottom), UIImage(), false, 1.0, {});
    // Sliding must be switched on before the frame is set, since setFrame decides about the mask.
    sliding.origamiLayer()->setSlidingAnimation(true);
    EXPECT_TRUE(sliding.setFrame(Rect(0, -40, 160, 120), Rect(0, 0, 1000, 800)));
    ScreenMaskLayer *mask = sliding.screenMaskLayer();
    ASSERT_NE(mask, nullptr);
    // The mask works in window coordinates: with the window 40 below the screen's bottom edge, the
    // usable area begins at y 40.
    EXPECT_EQ(mask->visibleRect(), Rect(0, 40, 1000, 800));
    EXPECT_FALSE(sliding.setFrame(Rect(0, -40, 160, 120), Rect(0, 0, 1000, 800))) << "same frame, same mask";
    EXPECT_EQ(sliding.screenMaskLayer(), mask);

    // The panels (white without a picture) show only above the screen's bottom edge.
    sliding.origamiLayer()->setProgress(0);
    const QImage image = platform::renderLayerToImage(sliding.contentView()->layer(), {160, 120}, 1.0, 0.0);
    // The note covers window y 30..110 (y-up), x 20..120; the screen starts at window y 40.
    EXPECT_EQ(image.pixelColor(60, 120 - 60), QColor(Qt::white));
    // Image rows count from the top, hence 120 minus y. Window y 35 lies inside the note but below
    // 40, so it must be transparent.
    EXPECT_EQ(image.pixelColor(60, 120 - 35).alpha(), 0);
}

TEST(AnimationWindow, TransparencyRuleForNotesOnly)
{
    const double t = 0.7;
    AnimationWindow window(note(KTAnchorLeft), UIImage(), false, 1.0, [t] { return t; });
    EXPECT_DOUBLE_EQ(window.alphaValue(), t) << "created at the user's transparency";
    // With a user transparency of 0.7, values of 1 and above read back as 0.7, 0.8 reads as 1, and
    // the values below 0.7 are kept.
    const struct {
        double set;
        double reads;
    } cases[] = {{0, 0}, {1, t}, {1.5, t}, {0.5, 0.5}, {0.8, 1}};
    for (const auto &c : cases) {
        window.setAlphaValue(c.set);
        EXPECT_DOUBLE_EQ(window.alphaValue(), c.reads) << c.set;
    }
    window.setAlphaValue(1);
    // The same two values, 0.8 and 1.5, come back unchanged for a folder, even the one above 1.
    AnimationWindow folder(note(KTAnchorLeft, {100, 80}, true), UIImage(), false, 1.0, [t] { return t; });
    folder.setAlphaValue(0.8);
    EXPECT_DOUBLE_EQ(folder.alphaValue(), 0.8);
    folder.setAlphaValue(1.5);
    EXPECT_DOUBLE_EQ(folder.alphaValue(), 1.5);
}
