// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/views/skptooltipview.h"

#include "folderpopup/views/skpimages.h"
#include "themes/tabdrawing.h"
#include "themes/titletheme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

// Draws a name bubble from a sliced picture and one line of text, both chosen by the colour theme
// at every paint. The widget's width has to come from widthForTitle(), which measures in the font
// that draw() uses, because setTitle() stores the text and repaints but leaves the geometry alone.
// The bubble's opacity multiplies the painter's own and covers picture and text alike.
bool lightTheme() { return TitleTheme::skpThemeSelectedTag() == 1; }

} // namespace

SKPTooltipView::SKPTooltipView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

SKPTooltipView::TitleAttributes SKPTooltipView::titleAttributes()
{
    if (lightTheme())
        return {TabDrawing::systemFont(12, false), QColor::fromRgbF(0, 0, 0)};
    return {TabDrawing::systemFont(12, true), QColor::fromRgbF(0.07f, 0.07f, 0.07f)};
}

int SKPTooltipView::widthForTitle(const QString &title)
{
    const double text = QFontMetricsF(titleAttributes().font).horizontalAdvance(title);
    // Rounding up leaves room for a fractional advance: a text 50.3 wide gives 51 + 2 * 16 = 83.
    return int(std::ceil(text)) + 2 * titleOffset();
}

void SKPTooltipView::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void SKPTooltipView::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void SKPTooltipView::draw(QPainter &painter) const
{
    const QRectF b = rect();
    const QImage image = SKPImages::named(lightTheme() ? QStringLiteral("WhiteFilenameTooltip") : QStringLiteral("FilenameTooltip"));
    painter.save();
    painter.setOpacity(painter.opacity() * m_opacity);
    if (!image.isNull()) {
        // The picture is 48 x 32 points: a 20-point cap on each side of an 8-point middle tile.
        const double sx = image.width() / 48.0;
        const double sy = image.height() / 32.0;
        const auto slice = [&](double x, double w) { return QRectF(x * sx, 0, w * sx, 32 * sy); };
        painter.drawImage(QRectF(b.x(), b.y(), 20, b.height()), image, slice(0, 20));
        painter.drawImage(QRectF(b.right() - 20, b.y(), 20, b.height()), image, slice(28, 20));
        painter.save();
        const QRectF clip(b.x() + 20, b.y(), b.width() - 40, b.height());
        // Tiles start at the bubble's left edge in steps of 8, so the third covers 16 to 24. The
        // clip, which starts at 20, cuts off what would fall on the cap, and does the same on the
        // right.
        painter.setClipRect(clip);
        for (double x = b.x(); x <= clip.right(); x += 8)
            painter.drawImage(QRectF(x, b.y(), 8, b.height()), image, slice(20, 8));
        painter.restore();
    }
    if (!m_title.isEmpty()) {
        const TitleAttributes attributes = titleAttributes();
        const QFontMetricsF metrics(attributes.font);
        painter.setFont(attributes.font);
        // The text's line sits 11 points above the bubble's bottom edge.
        const double baseline = b.height() - 11 - metrics.descent();
        // Outside the light theme a translucent white copy goes 1 point lower. It is drawn first
        // so that the title lies over it.
        if (!lightTheme()) {
            painter.setPen(QColor::fromRgbF(1, 1, 1, 0.7f));
            painter.drawText(QPointF(titleOffset(), baseline + 1), m_title);
        }
        painter.setPen(attributes.color);
        painter.drawText(QPointF(titleOffset(), baseline), m_title);
    }
    painter.restore();
}

void SKPTooltipView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter);
}
