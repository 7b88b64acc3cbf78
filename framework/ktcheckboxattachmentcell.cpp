// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktcheckboxattachmentcell.h"

#include "framework/corvalocalizable.h"
#include "framework/drawutils.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/data/propertylist.h"

#include <QPaintDevice>

#include <cmath>

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

// Draws a checkbox with three states (0 unchecked, 1 checked, 2 mixed), archives the state and
// passes clicks on. For printing, renderAtPoint draws the figure directly; on screen it draws it
// once per state and pixel density into the shared image cache and then copies that image. encode
// writes both a checked flag and the state, and in decodeFields the state wins. trackMouse changes
// nothing in the cell itself and leaves the response to the delegate.
const QString KTCheckboxAttachmentCell::className = QStringLiteral("KTCheckboxAttachmentCell");

namespace {

const QString kChecked = QStringLiteral("checked");
const QString kState = QStringLiteral("state");

Color rgb255(int r, int g, int b)
{
    return Color::calibratedRGB(r / 255.0, g / 255.0, b / 255.0, 1);
}

// The name serves both as the localization key and as the start of the cache key. Values other
// than 0 and 1 count as mixed.
QString stateKey(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("KTCheckboxAttachmentCellUnchecked");
    case 1:
        return QStringLiteral("KTCheckboxAttachmentCellChecked");
    default:
        return QStringLiteral("KTCheckboxAttachmentCellMixed");
    }
}

// The mark is a closed six-point outline to be filled, not a stroked line. With y growing
// downwards its low vertex is (15, 20) and its tips lie at y 2 and 10.
void addCheckMark(GraphicsContext &context)
{
    const Point mark[] = {{28, 2}, {15, 20}, {7, 10}, {10, 10}, {15, 15}, {24, 2}};
    context.beginPath();
    context.moveTo(mark[0].x, mark[0].y);
    for (size_t i = 1; i < std::size(mark); ++i)
        context.addLineTo(mark[i].x, mark[i].y);
    context.closePath();
}

// Clipping can only narrow the current clip, so callers save the graphics state before this and
// restore it afterwards.
void clipToRoundedRect(GraphicsContext &context, const Rect &rect)
{
    context.beginPath();
    DrawUtils::addRoundedRectToPath(context, rect, 4, 4);
    context.clip();
}

double scaleOf(const GraphicsContext &context)
{
    const QPaintDevice *device = context.painter() ? context.painter()->device() : nullptr;
    return device ? device->devicePixelRatioF() : 1.0;
}

} // namespace

QString KTCheckboxAttachmentCell::stringRepresentation() const
{
    return CorvaLocalizable(stateKey(m_state));
}

platform::ArchivedObject KTCheckboxAttachmentCell::encode() const
{
    auto coded = encodeBase({className, KTAttachmentCell::className});
    coded.fields.insert(kChecked, checked());
    coded.fields.insert(kState, qint64(m_state));
    return coded;
}

bool KTCheckboxAttachmentCell::decodeFields(const platform::ArchivedObject &coded)
{
    const auto checkedValue = platform::plistBool(coded.fields, kChecked);
    // A missing flag counts as unchecked, but one that is present with the wrong type rejects the
    // cell.
    if (coded.fields.contains(kChecked) && !checkedValue)
        return false;
    setChecked(checkedValue.value_or(false));
    // Archives from before the state was kept have "checked" alone.
    if (coded.fields.contains(kState)) {
        // The range is tested before the value is narrowed to int. A valid state replaces what the
        // flag set, so a true flag with state 2 reads as mixed.
        const auto state = platform::plistInteger(coded.fields, kState);
        if (!state || *state < 0 || *state > 2)
            return false;
        m_state = int(*state);
    }
    return true;
}

QString KTCheckboxAttachmentCell::cacheKey(int state, double scale)
{
    // For example "KTCheckboxAttachmentCellChecked@2". The key holds no UUID, so checkboxes in the
    // same state share one image.
    return stateKey(state) + QLatin1Char('@') + QString::number(scale);
}

void KTCheckboxAttachmentCell::renderAtPoint(Point point, GraphicsContext &context, bool printingResolution, double,
                                             bool)
{
    // Printing goes past the cache, so the figure reaches the page as drawing calls and not as a
    // screen-density image.
    if (printingResolution) {
        renderCheckboxAtPoint(point, context, true);
        return;
    }
    // One image per state and pixel density: the density keeps the image sharp on a 2x screen.
    const double scale = scaleOf(context);
    const QString key = cacheKey(m_state, scale);
    QImage *image = displayCache().object(key);
    if (!image) {
        // Drawn top-down, as a text view shows it: the mark's low vertex lies below its tips.
        platform::BitmapContext bitmap({width(), ascent() + descent()}, scale, true);
        // A baseline at y equal to the ascent makes the later shift by point.y - ascent() zero,
        // which puts the figure's origin at the bitmap's top left corner.
        renderCheckboxAtPoint({0, ascent()}, bitmap.context(), true);
        image = new QImage(bitmap.finish());
        // The cache takes ownership here and may delete the image at a later insert, so the
        // pointer must not be kept beyond this call.
        displayCache().insert(key, image);
    }
    context.setBlendMode(platform::BlendMode::Normal);
    context.setInterpolationQuality(platform::InterpolationQuality::Low);
    // Steps from the baseline up to the top edge and rounds to whole units: point (10.4, 35.6)
    // with ascent 20 gives (10, 16).
    const Rect target(std::round(float(point.x)), std::round(float(point.y - ascent())), width(), ascent() + descent());
    context.drawImage(target, *image);
}

void KTCheckboxAttachmentCell::renderCheckboxAtPoint(Point point, GraphicsContext &context, bool forPrinting) const
{
    const Rect box(5, 5, 20, 20);
    // The figure's transform and line width stay inside: the caller goes on drawing its text.
    context.saveGState();
    context.setLineWidth(0);
    if (!forPrinting) {
        // Turns the figure upside down within the cell's height: y 0 goes to ascent plus descent,
        // and larger y values move towards 0.
        context.translateCTM(0, ascent() + descent());
        context.scaleCTM(1, -1);
    }
    context.translateCTM(point.x, point.y - ascent());
    // Reverses the shadow offsets along with the flip, so 3 becomes -3.
    const double f = forPrinting ? 1 : -1;
    const Color black = Color::calibratedRGB(0, 0, 0, 1);

    context.saveGState();
    // This first mark supplies the shadow. The box is painted over it next, which leaves the part
    // beyond the box's right edge at x 25 visible, up to the tip at (28, 2).
    if (m_state == 1) {
        context.setShadow({0, 3 * f}, 2);
        context.setFillColor(black);
        addCheckMark(context);
        context.fillPath();
        context.clearShadow();
    }
    const bool on = m_state == 1;
    const Color a = on ? rgb255(109, 172, 243) : rgb255(255, 255, 255);
    const Color b = on ? rgb255(109, 172, 243) : rgb255(240, 240, 240);
    const Color c = on ? rgb255(71, 132, 237) : rgb255(248, 248, 250);
    const Color d = on ? rgb255(43, 76, 212) : rgb255(222, 224, 226);
    const Color e = on ? rgb255(109, 172, 243) : rgb255(236, 236, 236);
    const Color fColor = on ? rgb255(38, 70, 193) : rgb255(201, 203, 206);

    // The shadow is cast by a black 18 by 18 shape that the 20 by 20 box then hides.
    context.setShadow({0, 2 * f}, 2, black);
    context.setFillColor(black);
    context.beginPath();
    DrawUtils::addRoundedRectToPath(context, Rect(6, 6, 18, 18), 4, 4);
    context.fillPath();
    context.clearShadow();
    clipToRoundedRect(context, box);
    DrawUtils::drawGradientInRect(box, e, fColor, context);
    // Drops the box clip; without this the clips of the next layers would be cut by it as well.
    context.restoreGState();

    context.saveGState();
    // The three layers use the same box for their gradients and differ in their clips. The next
    // one starts at y 6, so this one mainly shows as a thin strip along the top from 5.5 to 6.
    clipToRoundedRect(context, Rect(5.5, 5.5, 19, 8));
    DrawUtils::drawGradientInRect(box, a, b, context);
    context.restoreGState();

    context.saveGState();
    clipToRoundedRect(context, Rect(5.5, 6, 19, 18));
    DrawUtils::drawGradientInRect(box, c, d, context);
    context.restoreGState();

    context.saveGState();
    if (m_state == 2) {
        context.setLineCap(platform::LineCap::Round);
        context.setLineWidth(3);
        context.setStrokeColor(black);
        // The round caps add half the line width at each end, so the bar reaches from x 7.5 to
        // 21.5, inside the box.
        context.strokeLineSegment({9, 15.5}, {20, 15.5});
    } else if (m_state == 1) {
        context.setFillColor(black);
        // Painted again because the gradients have covered the first mark; this time it has no
        // shadow.
        addCheckMark(context);
        context.fillPath();
    }
    context.restoreGState();
    // Matches the first save, undoing the shift to the cell's position and the line width.
    context.restoreGState();
}

bool KTCheckboxAttachmentCell::trackMouse(const Rect &cellFrame, KTTextViewCellDelegate *delegate,
                                          qsizetype characterIndex)
{
    // The click counts as taken even when there is no delegate to tell.
    if (delegate)
        delegate->clickedOnCell(*this, cellFrame, characterIndex);
    return true;
}
