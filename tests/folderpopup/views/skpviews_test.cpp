// SPDX-License-Identifier: GPL-3.0-or-later
// The small views of the folder popup: scroller slices and the theme swap, the tooltip bubble,
// the backgrounds, and a grid drawn offscreen.
#include "tests/folderpopup/views/folderfixture.h"

#include "core/controller/ktedgedocumentcontroller.h"
#include "folderpopup/views/skpbackgroundview.h"
#include "folderpopup/views/skptooltipview.h"
#include "platform/base/notificationcenter.h"
#include "themes/titletheme.h"
#include "themes/ui/colorscroller.h"

#include <QPainter>
#include <QScrollBar>

namespace {

class ThemeTagScope
{
public:
    explicit ThemeTagScope(int tag) { TitleTheme::setSkpThemeSelectedTag(tag); }
    ~ThemeTagScope() { TitleTheme::setSkpThemeSelectedTag(0); }
};

TEST(ScrollerTest, KnobAndSlotSlices)
{
    // The overlay look: a thin knob keeps its own x with 4-point caps; a wide one spans the bar.
    const SKPScroller::Slices thin = SKPScroller::knobSlices(QRectF(5, 10, 8, 50), 17, true);
    EXPECT_EQ(thin.first, QRectF(5, 10, 8, 4));
    EXPECT_EQ(thin.middle, QRectF(5, 14, 8, 42));
    EXPECT_EQ(thin.last, QRectF(5, 56, 8, 4));
    const SKPScroller::Slices wide = SKPScroller::knobSlices(QRectF(2, 10, 12, 50), 17, true);
    EXPECT_EQ(wide.first, QRectF(0, 10, 17, 8));
    EXPECT_EQ(wide.last, QRectF(0, 52, 17, 8));
    EXPECT_EQ(SKPScroller::knobSlices(QRectF(2, 10, 12, 50), 17, false).first, QRectF(1, 10, 17, 8));

    const SKPScroller::Slices slot = SKPScroller::slotSlices(QRectF(0, 0, 17, 100));
    EXPECT_EQ(slot.first, QRectF(0, 2, 17, 8));
    EXPECT_EQ(slot.middle, QRectF(0, 10, 17, 80));
    EXPECT_EQ(slot.last, QRectF(0, 90, 17, 8));
    EXPECT_TRUE(SKPScroller::slotSlices(QRectF(0, 0, 17, 20)).middle.isEmpty()) << "only the caps";
}

TEST_F(FolderGridTest, AThemeChangeSwapsTheScrollersAndKeepsThePlace)
{
    for (int i = 0; i < 40; ++i)
        addEntry(addFile(QStringLiteral("f%1").arg(i)));
    show(250, 150);
    EXPECT_NE(qobject_cast<SKPScroller *>(scrollView->verticalScrollBar()), nullptr);
    scrollView->verticalScrollBar()->setValue(120);
    {
        ThemeTagScope light(1);
        platform::NotificationCenter::defaultCenter().post(KTEdgeDocumentController::colorThemeDidChangeNotification);
        auto *bar = qobject_cast<ColorScroller *>(scrollView->verticalScrollBar());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->color(), QColor(Qt::transparent));
        EXPECT_EQ(bar->value(), 120);
    }
    platform::NotificationCenter::defaultCenter().post(KTEdgeDocumentController::colorThemeDidChangeNotification);
    EXPECT_NE(qobject_cast<SKPScroller *>(scrollView->verticalScrollBar()), nullptr);
}

// The columns follow from the scroll view's size and the number of cells, never from when the
// cells came: a grid filled while the view was small kept a scroll bar, and a column less, that
// its final size needs not.
TEST_F(FolderGridTest, TheColumnsDependOnTheFinalSizeNotOnWhenTheCellsArrive)
{
    struct Case {
        int cells;
        qsizetype columns; // in 190 x 130 with 60-point cells, a 17-point scroll bar when rows overflow
    } const cases[] = {{4, 3}, {6, 3}, {7, 2}, {12, 2}};
    for (const Case &c : cases) {
        for (const bool cellsFirst : {true, false}) {
            level.entries.clear();
            show(60, 60); // the size of a level before its popup places it
            const auto fill = [&] {
                for (int i = 0; i < c.cells; ++i)
                    addEntry(QStringLiteral("f%1").arg(i), QUrl::fromLocalFile(path(QStringLiteral("f%1").arg(i))));
                grid->reloadData();
                QCoreApplication::processEvents(); // the scroll bar shows or hides after a turn
            };
            if (cellsFirst)
                fill();
            scrollView->resize(190, 130);
            QCoreApplication::processEvents();
            if (!cellsFirst)
                fill();
            EXPECT_EQ(grid->numberOfColumns(), c.columns) << c.cells << " cells, arriving " << (cellsFirst ? "first" : "last");
            EXPECT_EQ(scrollView->verticalScrollBar()->isVisible(), c.columns == 2) << c.cells;
        }
    }
}

TEST(TooltipBubbleTest, CapsAndTilesOfAHundredPointBubble)
{
    SKPTooltipView bubble;
    bubble.resize(100, 32);
    QImage image(100, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    bubble.draw(painter);
    painter.end();
    // The caps round off at the outer edges; the tiled middle fills the band between them.
    EXPECT_EQ(qAlpha(image.pixel(0, 1)), 0);
    EXPECT_EQ(qAlpha(image.pixel(99, 1)), 0);
    for (const int x : {10, 25, 50, 75, 90})
        EXPECT_GT(qAlpha(image.pixel(x, 16)), 200) << x;
    EXPECT_EQ(SKPTooltipView::widthForTitle(QString()), 32);
}

/// A background view drawn into a transparent picture.
QImage render(SKPBackgroundView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.draw(painter);
    return image;
}

TEST(BackgroundTest, TheThemeFillsTheInsetAreaAndTheMarginShowsOnlyTheShadow)
{
    SKPBackgroundView view;
    view.resize(200, 150);
    QImage dark = render(view);
    EXPECT_EQ(qAlpha(dark.pixel(5, 75)), 0) << "no outline yet: the margin stays clear";
    EXPECT_NEAR(qAlpha(dark.pixel(100, 75)), 179, 2) << "white 0.0 at alpha 0.7";
    EXPECT_GT(qAlpha(dark.pixel(100, 11)), qAlpha(dark.pixel(100, 75))) << "the top shade";
    {
        ThemeTagScope light(1);
        const QImage image = render(view);
        EXPECT_NEAR(qAlpha(image.pixel(100, 75)), 230, 2);
        EXPECT_EQ(image.pixel(100, 11), image.pixel(100, 75)) << "no shades in the light theme";
    }
    // The outline: the content plus a tab above it (y-up, in the view's coordinates).
    platform::Path outline;
    outline.addRect(platform::Rect(10, 10, 180, 130));
    outline.addRect(platform::Rect(80, 140, 40, 10));
    view.setCombinedMask(outline, QTransform(), platform::Rect(80, 140, 40, 10));
    const QImage shadowed = render(view);
    EXPECT_GT(qAlpha(shadowed.pixel(5, 75)), 0) << "the shadow reaches into the margin";
    EXPECT_EQ(qAlpha(shadowed.pixel(100, 5)), 0) << "the tab's frame stays clear";
}

TEST(ItemLabelTest, APillCutsTheTitleTwentyPointsNarrower)
{
    ItemLabelTextField label;
    label.resize(120, 20);
    label.setText(QStringLiteral("A long folder title for a label"));
    const QString plain = label.displayedTitle();
    label.setColor(QColor(Qt::red));
    const QString pill = label.displayedTitle();
    EXPECT_LT(pill.size(), plain.size());
}

TEST_F(FolderGridTest, AGridDrawnOffscreenShowsIconsTitlesAndTheHighlightBehind)
{
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(QColor(220, 0, 0));
    for (const char *name : {"alpha", "beta", "gamma"}) {
        addEntry(addFile(QString::fromLatin1(name)))->icon = red;
    }
    show(3 * 60 + 20, 200);
    grid->showHighlightFrame(grid->frameForItemAtIndex(1), false);
    const QImage shot = scrollView->grab().toImage();
    const QRectF icon = GridCollectionViewCell::iconFrameForBounds(grid->frameForItemAtIndex(0), false);
    const QColor middle = shot.pixelColor(icon.center().toPoint());
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 30);
    // The highlight shows around the second icon, not around the first.
    const QPoint beside1 = grid->frameForItemAtIndex(1).topLeft().toPoint() + QPoint(5, 3);
    const QPoint beside0 = grid->frameForItemAtIndex(0).topLeft().toPoint() + QPoint(5, 3);
    const QColor highlight = QGuiApplication::palette().color(QPalette::Highlight);
    const QColor at1 = shot.pixelColor(beside1);
    EXPECT_NEAR(at1.blue(), highlight.blue(), 60);
    EXPECT_NE(shot.pixelColor(beside0), at1);
    // Some title pixels below the icon.
    bool text = false;
    const QRectF cell = grid->frameForItemAtIndex(0);
    for (int x = int(cell.left()); x < int(cell.right()); ++x)
        for (int y = int(cell.bottom() - 18); y < int(cell.bottom() - 2); ++y)
            text = text || shot.pixelColor(x, y) != shot.pixelColor(int(cell.left()) + 1, int(cell.bottom()) - 1);
    EXPECT_TRUE(text);
}

} // namespace
