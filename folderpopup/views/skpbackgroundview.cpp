// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/views/skpbackgroundview.h"

#include "itemlabels/truncate.h"
#include "folderpopup/views/skpimages.h"
#include "platform/graphics/graphicscontext.h"
#include "themes/tabdrawing.h"
#include "themes/titletheme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using platform::Color;
using platform::GraphicsContext;
using platform::Rect;

/// The view's bounds inset by the 10-point shadow margin, y-up.
Rect contentRect(const QWidget &view) { return Rect(10, 10, view.width() - 20.0, view.height() - 20.0); }

// Gives the upright bounding box of the transformed rectangle, so a turned one does not keep its
// size: 40 by 20 becomes 20 by 40 at 90 degrees, and about 42.4 square at 45.
Rect mappedRect(const Rect &rect, const QTransform &transform)
{
    const QRectF mapped = transform.mapRect(QRectF(rect.x(), rect.y(), rect.width(), rect.height()));
    return Rect(mapped.x(), mapped.y(), mapped.width(), mapped.height());
}

// A picture that did not load is left out and the rest of the background still draws.
void drawSlice(GraphicsContext &context, const QImage &image, const Rect &to)
{
    if (!image.isNull())
        context.drawImage(to, image);
}

} // namespace

SKPBackgroundView::SKPBackgroundView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
}

// Stores both shapes already carried into the view, so draw() applies no transform. Nothing unsets
// the outline again: after the first call, each paint draws it.
void SKPCombinedMask::set(const platform::Path &path, const QTransform &transform, const platform::Rect &clip)
{
    bezierPath = path.mapped(transform);
    clippingRect = mappedRect(clip, transform);
}

void SKPBackgroundView::setCombinedMask(const platform::Path &path, const QTransform &transform,
                                        const platform::Rect &clip)
{
    m_mask.set(path, transform, clip);
    update();
}

void SKPBackgroundView::draw(QPainter &painter) const
{
    GraphicsContext context(&painter, height());
    const Rect r = contentRect(*this);
    if (m_mask.bezierPath) {
        const Color shadow = Color::calibratedWhite(0.0, 0.7);
        // The outline casts a soft shadow; its inside is then cleared, so only the shadow around
        // it stays, with a faint rim.
        context.saveGState();
        // The shadow is set inside its own saved state; otherwise the clearing fill and the rim
        // below would cast one too.
        context.setShadow(platform::Size{0, 0}, 5, shadow);
        context.setFillColor(shadow);
        context.fillPath(*m_mask.bezierPath, platform::FillRule::Winding);
        context.restoreGState();
        context.saveGState();
        // Clear must be undone before the rim is stroked, or the stroke would erase pixels instead
        // of darkening them.
        context.setBlendMode(platform::BlendMode::Clear);
        context.fillPath(*m_mask.bezierPath, platform::FillRule::Winding);
        context.restoreGState();
        context.setLineWidth(1.0);
        context.setStrokeColor(Color::calibratedWhite(0.0, 0.1));
        context.strokePath(*m_mask.bezierPath);
        // Comes after the rim, so that the part of it crossing the tab picture's frame goes too,
        // and before the content fill, which this must not cut into.
        context.clearRect(m_mask.clippingRect);
    }
    // The platform's rectangle fill replaces what lies beneath.
    context.saveGState();
    // Blending black at 0.7 over a pixel already at 0.7 would give 0.91 opacity; copying keeps 0.7
    // over the whole rectangle.
    context.setBlendMode(platform::BlendMode::Copy);
    // The light theme ends here without edge shades, so it has to restore the state itself.
    if (TitleTheme::skpThemeSelectedTag() == 1) {
        context.setFillColor(Color::calibratedWhite(0.98, 0.9));
        context.fillRect(r);
        context.restoreGState();
        return;
    }
    context.setFillColor(Color::calibratedWhite(0.0, 0.7));
    context.fillRect(r);
    context.restoreGState();
    // Drawn once Copy is restored, so the shades blend with the fill instead of replacing it. With
    // y pointing up, the top one lies at the high end: in a view 200 high the content spans 10 to
    // 190 and this shade 186 to 190.
    drawSlice(context, SKPImages::named(QStringLiteral("SKPBackgroundViewTopShade")),
              Rect(r.x(), r.y() + r.height() - 4, r.width(), 4));
    drawSlice(context, SKPImages::named(QStringLiteral("SKPBackgroundViewBottomShade")), Rect(r.x(), r.y(), r.width(), 4));
}

void SKPBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter);
}

SKPVisualEffectBackgroundView::SKPVisualEffectBackgroundView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    updateColorTheme();
}

// The material is kept from this call, so a theme change shows only once this runs again;
// SKPBackgroundView instead asks for the theme at each paint.
void SKPVisualEffectBackgroundView::updateColorTheme()
{
    m_material = TitleTheme::skpThemeSelectedTag() == 0 ? 2 : 3;
    update();
}

void SKPVisualEffectBackgroundView::setCombinedMask(const platform::Path &path, const QTransform &transform,
                                                    const platform::Rect &clip)
{
    m_mask.set(path, transform, clip);
    update();
}

QImage SKPVisualEffectBackgroundView::cacheDisplay()
{
    // grab() paints the view before it returns, so draw() sees the flag during exactly that paint.
    m_isCaching = true;
    const QImage image = grab().toImage();
    m_isCaching = false;
    return image;
}

void SKPVisualEffectBackgroundView::draw(QPainter &painter) const
{
    GraphicsContext context(&painter, height());
    if (m_mask.bezierPath) {
        const Color fill = m_interiorBackgroundStyle == 1 ? Color::calibratedRGB(0.3, 0.3, 0.3, 0.55)
                                                          : Color::calibratedRGB(1, 1, 1, 0.85);
        context.setFillColor(fill);
        context.fillPath(*m_mask.bezierPath, platform::FillRule::Winding);
        context.clearRect(m_mask.clippingRect);
    }
    // Blended over the outline's fill, unlike the copied fill of SKPBackgroundView, and painted
    // after the clearing, so it also tints any part of the cleared frame inside the content area.
    if (!m_isCaching) {
        // The backdrop material: no blur behind windows here, a plain tint by material.
        context.setFillColor(m_material == 2 ? Color::calibratedWhite(0.0, 0.25) : Color::calibratedWhite(1.0, 0.25));
        context.fillRect(contentRect(*this));
    }
}

void SKPVisualEffectBackgroundView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter);
}

ItemLabelTextField::ItemLabelTextField(QWidget *parent) : QWidget(parent) {}

QFont ItemLabelTextField::titleFont() const { return TabDrawing::systemFont(13, true); }

QString ItemLabelTextField::displayedTitle() const
{
    // A pill reaches 10 points past the text on either side: a label 120 wide leaves 100 for a
    // coloured title.
    const double available = m_color ? width() - 20.0 : double(width());
    return Truncate::truncateWithAttributes(m_text, titleFont(), available, Truncate::TruncatingMiddle);
}

void ItemLabelTextField::draw(QPainter &painter) const
{
    GraphicsContext context(&painter, height());
    const QFont font = titleFont();
    const QString title = displayedTitle();
    const platform::Size s = GraphicsContext::sizeOfString(title, font);
    // Centres the shortened title. At a width of 120, a title 60 wide starts at 30 and its pill
    // runs from 20 to 100.
    const double x0 = (width() - s.width) * 0.5;
    context.saveGState();
    if (m_color) {
        QPainterPath pill;
        pill.addRoundedRect(QRectF(x0 - 10, 0, s.width + 20, s.height - 1), height() * 0.25, height() * 0.25);
        context.clipToPath(platform::Path(pill));
        platform::Gradient gradient({Color::fromQColor(*m_color), Color::deviceRGB(1, 1, 1, 1)}, {0.0, 1.0});
        // The gradient ends 20 points above the pill, so its top never gets to white: for text 17
        // high the pill is 16 high and the gradient 36 long, which leaves the top edge about 44
        // percent of the way.
        context.drawLinearGradient(gradient, platform::Point{0, 0}, platform::Point{0, s.height - 1 + 20}, {});
    }
    context.drawString(title, platform::Point{x0, 0}, font,
                       m_color ? Color::deviceRGB(0, 0, 0, 1) : Color::deviceRGB(1, 1, 1, 1));
    context.restoreGState();
}

void ItemLabelTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter);
}
