// SPDX-License-Identifier: GPL-3.0-or-later
// The grid cell: its geometry from the settings, its title and its drawing.
#include "folderpopup/grid/gridcollectionviewcell.h"

#include "platform/data/userdefaults.h"
#include "platform/files/filelabels.h"
#include "themes/tabdrawing.h"

#include <QImage>
#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Checks the grid cell's sizes, fonts, title shortening and painting. Sizes and fonts come from
// integers in the standard user defaults, which static functions of the cell read, so tests store
// values first and then ask without needing a cell. Painting is checked by drawing into an image
// and reading pixels back. What became of the title is known only after drawing, so a test draws
// before it asks.
void setInteger(const char *key, qint64 value)
{
    platform::UserDefaults::standard().setInteger(value, QString::fromLatin1(key));
}

TEST(GridCellTest, GeometryFollowsTheIconSizeAndSpacingInTheirRanges)
{
    struct Case {
        std::optional<qint64> size;
        std::optional<qint64> spacing;
        int height;
        int width;
    };
    // Width is height plus spacing, each held in its range. A size of 40 comes out as 60 and 300
    // as 256; a spacing of -5 counts as 0 and 150 as 100, so size 100 gives 100 + 100 = 200.
    const Case cases[] = {
        {{}, {}, 60, 60}, {40, 0, 60, 60}, {300, 0, 256, 256}, {100, -5, 100, 100}, {100, 150, 100, 200},
    };
    for (const Case &c : cases) {
        // Both keys are removed first, or a case without a value would read what an earlier one
        // stored instead of the default.
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("SKPIconSize"));
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("SKPIconSpacing"));
        if (c.size)
            setInteger("SKPIconSize", *c.size);
        if (c.spacing)
            setInteger("SKPIconSpacing", *c.spacing);
        EXPECT_EQ(GridCollectionViewCell::viewHeight(), c.height);
        EXPECT_EQ(GridCollectionViewCell::viewWidth(), c.width);
        EXPECT_EQ(GridCollectionViewCell::iconWidth(), c.height - 25);
    }
}

TEST(GridCellTest, IconFramesInCellCoordinates)
{
    setInteger("SKPIconSize", 60);
    setInteger("SKPIconSpacing", 0);
    // (60 - 35) / 2 = 12.5 rounds up to 13, plus 1; the icon's bottom 20 points above the cell's.
    EXPECT_EQ(GridCollectionViewCell::iconFrameForBounds(QRectF(0, 0, 60, 60), false), QRectF(14, 5, 35, 35));
    EXPECT_EQ(GridCollectionViewCell::iconFrameForBounds(QRectF(0, 0, 300, 21), true), QRectF(10, 3, 16, 16));
    // Same cell as the first check, moved by (60, 120): the frame moves along, 14 + 60 = 74 and 5
    // + 120 = 125.
    EXPECT_EQ(GridCollectionViewCell::iconFrameForBounds(QRectF(60, 120, 60, 60), false), QRectF(74, 125, 35, 35));
}

TEST(GridCellTest, FontSizesOutsideTheirRangeFallBack)
{
    // A size outside the range goes to the default of 13, not to the nearest limit: 17 gives 13
    // although 16 is allowed. The icon size, in contrast, stops at its limit.
    const std::pair<qint64, int> grid[] = {{2, 13}, {17, 13}, {3, 3}, {16, 16}};
    for (const auto &[stored, used] : grid) {
        setInteger("KTSKPGridFontSize", stored);
        EXPECT_EQ(GridCollectionViewCell::gridFontSize(), used) << stored;
    }
    setInteger("KTSKPListFontSize", 0);
    EXPECT_EQ(GridCollectionViewCell::listFontSize(), 14);
}

TEST(GridCellTest, ALongTitleIsCutInTheMiddleAndSaysSo)
{
    GridCollectionViewCell cell(QStringLiteral("Cell"));
    cell.resize(100, 100);
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    // drawTitle() works out whether the title was cut, so each text is drawn before the flag is
    // read.
    cell.setText(QStringLiteral("Short"));
    cell.drawTitle(painter);
    EXPECT_FALSE(cell.titleTruncated());
    cell.setText(QStringLiteral("A rather long file name that cannot fit.txt"));
    cell.drawTitle(painter);
    EXPECT_TRUE(cell.titleTruncated());
}

TEST(GridCellTest, PrepareForReuseClearsTheEntryButKeepsTheModes)
{
    GridCollectionViewCell cell(QStringLiteral("Cell"));
    // Values are set away from those of a fresh cell, so that both clearing and keeping can be
    // seen afterwards. The text stays too, so whoever reuses a cell has to set a new one.
    cell.setSelected(true);
    cell.setHovering(true);
    cell.setDrawSelection(false);
    cell.setImage(QImage(2, 2, QImage::Format_ARGB32));
    cell.setLabelColors({2, 6});
    cell.setListMode(true);
    cell.setText(QStringLiteral("kept"));
    cell.setHighlighted(true);
    cell.prepareForReuse();
    EXPECT_FALSE(cell.isSelected());
    EXPECT_FALSE(cell.isHovering());
    EXPECT_TRUE(cell.drawSelection());
    EXPECT_TRUE(cell.image().isNull());
    EXPECT_TRUE(cell.labelColors().isEmpty());
    EXPECT_TRUE(cell.listMode());
    EXPECT_EQ(cell.text(), QStringLiteral("kept"));
    EXPECT_TRUE(cell.isHighlighted());
}

/// A cell drawn into a transparent picture.
QImage render(GridCollectionViewCell &cell)
{
    QImage canvas(cell.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels. Once cleared, alpha 0 means that the cell painted nothing
    // there.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    cell.draw(painter);
    return canvas;
}

TEST(GridCellTest, AWideIconSitsOnTheBottomOfItsFrameAndDimsWhenInaccessible)
{
    setInteger("SKPIconSize", 60);
    setInteger("SKPIconSpacing", 0);
    GridCollectionViewCell cell(QStringLiteral("Cell"));
    cell.resize(60, 60);
    cell.setText(QString()); // no title: the icon takes the whole cell
    // Scaled to the 60-point width, 40 x 10 becomes 60 x 15 and covers rows 45 to 59. Row 55 is
    // inside it; rows 40 and 5 are above.
    QImage wide(40, 10, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    cell.setImage(wide);
    QImage drawn = render(cell);
    // 60 x 15 at the bottom of the cell.
    EXPECT_EQ(qAlpha(drawn.pixel(30, 55)), 255);
    EXPECT_EQ(qAlpha(drawn.pixel(30, 40)), 0);
    EXPECT_EQ(qAlpha(drawn.pixel(30, 5)), 0);

    cell.setInaccessible(true);
    drawn = render(cell);
    // Half of 255 is about 128; the tolerance of 2 leaves room for rounding.
    EXPECT_NEAR(qAlpha(drawn.pixel(30, 55)), 128, 2);
}

TEST(GridCellTest, ThePressedOverlayDarkensOnlyWhatTheCellDrew)
{
    GridCollectionViewCell cell(QStringLiteral("Cell"));
    cell.resize(60, 60);
    QImage dot(60, 60, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is handed to the cell.
        QPainter p(&dot);
        p.fillRect(QRect(0, 0, 30, 60), Qt::white);
    }
    cell.setImage(dot);
    cell.setHighlighted(true);
    const QImage drawn = render(cell);
    const QRgb icon = drawn.pixel(10, 30);
    EXPECT_EQ(qAlpha(icon), 255);
    EXPECT_LT(qRed(icon), 200) << "white darkened";
    // Column 50 is in the half left transparent, so an overlay filling the whole cell would show
    // up here.
    EXPECT_EQ(qAlpha(drawn.pixel(50, 30)), 0) << "empty pixels stay empty";
}

TEST(GridCellTest, APhraseTooWideShrinksThenLosesMiddleWordsBeforeLetters)
{
    const QString ellipsis(QChar(0x2026));
    // Widths are measured with the font at run time, so the cases hold whichever system font is
    // installed.
    const auto width = [](const QString &text, int pixels) {
        return QFontMetricsF(TabDrawing::systemFont(pixels, true)).horizontalAdvance(text);
    };
    const int grid = GridCollectionViewCell::gridFontSize();
    const QString phrase = QStringLiteral("Show in Folder");
    const QString longer = QStringLiteral("Show in the Other Folder");
    const QString ends = QStringLiteral("Show") + ellipsis + QStringLiteral("Folder");
    // The third case needs a phrase that does not fit even at the smallest size. If it did fit, it
    // would just shrink and no word would go.
    ASSERT_GT(width(longer, GridCollectionViewCell::kMinimumShrunkFontSize), width(ends, grid) + 2);
    struct Case {
        QString text;
        double cellWidth;
        QString shown;
    };
    const Case cases[] = {
        {phrase, 400, phrase},
        // A pixel smaller fits it whole.
        {phrase, width(phrase, grid - 1) + 1, phrase},
        // Too long even at the smallest size: the middle words go.
        {longer, width(ends, grid) + 2, ends},
    };
    for (const Case &c : cases) {
        GridCollectionViewCell cell(QStringLiteral("Cell"));
        cell.setText(c.text);
        cell.setShortensAtWords(true);
        // Rounds up, because cutting off the fraction could take away the very width the text
        // needs.
        cell.resize(int(std::ceil(c.cellWidth)), 60);
        (void)render(cell);
        EXPECT_EQ(cell.shownTitle(), c.shown) << c.text.toStdString() << " in " << c.cellWidth;
    }
    // Without it the same phrase is cut inside a word.
    GridCollectionViewCell cell(QStringLiteral("Cell"));
    cell.setText(longer);
    cell.resize(int(width(ends, grid)) + 2, 60);
    (void)render(cell);
    // Rules out just the word-wise form, which starts with the first word and the ellipsis and
    // ends with the last word.
    EXPECT_FALSE(cell.shownTitle().endsWith(QStringLiteral("Folder")) && cell.shownTitle().startsWith(QStringLiteral("Show") + ellipsis))
        << cell.shownTitle().toStdString();
}

TEST(GridCellTest, LabelNumbersOutOfRangeDrawAsNoColour)
{
    // The pill behind the title starts at its bottom in the colour of the first label number; a
    // number outside the table is no colour (white), as label 0 is.
    struct Case {
        // The first number alone decides the bottom colour: {12, 6} gives white, although 6 is a
        // valid label.
        QList<qint64> labels;
        QColor bottom;
    };
    const QList<platform::Color> table = platform::fileLabelColors();
    const Case cases[] = {
        {{6}, table.at(6).toQColor()},
        {{0}, Qt::white},
        {{12, 6}, Qt::white},
        {{-3}, Qt::white},
        {{8}, Qt::white},
    };
    for (const Case &c : cases) {
        GridCollectionViewCell cell(QStringLiteral("Cell"));
        cell.resize(100, 100);
        cell.setText(QStringLiteral("x"));
        cell.setTagMode(false);
        cell.setLabelColors(c.labels);
        const QImage drawn = render(cell);
        // Left of the title, just above the pill's bottom edge (5 points above the cell's).
        int x = 0;
        // Walks right from the cell's edge to the first painted pixel, since the pill's left end
        // depends on the title's width. The limit of 50 ends the walk when there is no pill.
        while (x < 50 && qAlpha(drawn.pixel(x, 93)) == 0)
            ++x;
        ASSERT_LT(x, 50) << "no pill for " << c.labels.first();
        // Samples 4 pixels further in, away from the pill's soft edge. The tolerance of 12 allows
        // for the colour changing above the bottom.
        const QColor pixel = drawn.pixelColor(x + 4, 93);
        EXPECT_NEAR(pixel.red(), c.bottom.red(), 12) << c.labels.first();
        EXPECT_NEAR(pixel.green(), c.bottom.green(), 12) << c.labels.first();
        EXPECT_NEAR(pixel.blue(), c.bottom.blue(), 12) << c.labels.first();
    }
}

} // namespace
