// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/colorscroller.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionSlider>

namespace {

// Paints a scroll bar as a filled slot with one rounded, translucent knob. On each paint the style
// supplies the slider rectangle, knobForSlider() insets it and picks an alpha, and paintEvent()
// fills the result over the slot. The look is worked out anew each time from the class check, then
// this process-wide override, then the style's hint.
std::optional<bool> g_overlayOverride;

} // namespace

ColorScroller::ColorScroller(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent) {}

bool ColorScroller::isCompatibleWithOverlayScrollers() const
{
    // Compares the exact meta-object, so a subclass that declares Q_OBJECT fails the test without
    // overriding anything.
    return metaObject() == &ColorScroller::staticMetaObject;
}

bool ColorScroller::usesOverlayStyle() const
{
    // Tested before the override, so forcing the overlay look cannot reach a subclass that is not
    // compatible.
    if (!isCompatibleWithOverlayScrollers())
        return false;
    if (g_overlayOverride)
        return *g_overlayOverride;
    return style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this) != 0;
}

void ColorScroller::setOverlayStyleOverride(std::optional<bool> overlay)
{
    g_overlayOverride = overlay;
}

// Legacy: 15 across gives a knob of 9 starting at 4, leaving 2 beyond it. Overlay: 12 gives 8
// starting at 2, while 8 gives 5 and the fainter alpha.
ColorScroller::Knob ColorScroller::knobForSlider(const QRectF &slider) const
{
    // The inset is measured from the start of the across coordinate in y-up terms: the left edge
    // of a vertical bar's knob, the bottom edge of a horizontal one's.
    qreal across = m_vertical ? slider.height() : slider.width();
    qreal start = 2;
    qreal alpha = 0.2;
    if (!usesOverlayStyle()) {
        start = 4;
        across -= 6;
    } else if (across > 10) {
        across -= 4;
        alpha = 0.5;
    } else {
        across -= 3;
    }
    // A legacy slider under 6 across would otherwise get a negative size.
    across = std::max<qreal>(across, 0);
    QRectF knob = slider;
    if (m_vertical) {
        // y-up start is the bottom edge in widget coordinates.
        knob.setTop(slider.bottom() - start - across);
        // setTop() keeps the bottom edge and stretches the height, so the height has to be set
        // after it.
        knob.setHeight(across);
    } else {
        knob.setLeft(slider.left() + start);
        knob.setWidth(across);
    }
    return {knob, alpha};
}

void ColorScroller::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), m_color.isValid() ? m_color : QColor(Qt::white));

    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (slider.isEmpty())
        return;
    const Knob knob = knobForSlider(QRectF(slider));
    const qreal across = m_vertical ? knob.rect.height() : knob.rect.width();
    QPainterPath pill;
    pill.addRoundedRect(knob.rect, across / 2, across / 2);
    painter.fillPath(pill, QColor::fromRgbF(0, 0, 0, float(knob.alpha)));
}
