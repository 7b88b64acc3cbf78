// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/notetheme.h"

#include "itemlabels/truncate.h"
#include "platform/data/bundle.h"
#include "platform/graphics/graphicscontext.h"
#include "themes/tabdrawing.h"
#include "edges/brinkersextension.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

// Sizes and paints the two drawn tabs, and hands the work to Theme for other identifiers. Sizing
// measures the title in titleFont() and adds padding; drawing takes the padding off the rectangle
// again, cuts the title to what remains, fills a rounded plate with a shadow and puts the text on
// top. Tabs at the left and right are laid out as horizontal ones under a turned context, so their
// height plays the part of the length. The paddings in sizeForAnchor() and the limits in
// drawTab1() and drawTab2() therefore belong together: change one alone and titles are cut in tabs
// that were sized for them.
const QString kTab1 = QStringLiteral("TAB1");
const QString kTab2 = QStringLiteral("TAB2");

// Moves a point first and applies `transform` second, since Qt multiplies points as row vectors.
// With kRotateClockwise and (-h, 0), the point (x, y) becomes (x - h, y) and then (y, h - x);
// swapping the factors would shift along the turned axes instead.
QTransform translated(const QTransform &transform, double tx, double ty)
{
    return QTransform::fromTranslate(tx, ty) * transform;
}

// Quarter turns as a bitmap context writes them: -90 degrees is (x, y) -> (y, -x).
const QTransform kRotateClockwise(0, -1, 1, 0, 0, 0);
const QTransform kRotateCounterClockwise(0, 1, -1, 0, 0, 0);

} // namespace

NoteTheme::NoteTheme(double scale) : Theme(scale)
{
    setTitle(platform::Bundle::main().localizedString(QStringLiteral("Untitled"), QString()));
}

std::unique_ptr<Theme> NoteTheme::copy() const
{
    // Building a NoteTheme rather than a Theme keeps the drawn-tab overrides working in the copy.
    auto theme = std::make_unique<NoteTheme>(scale());
    copyCharacterInto(*theme);
    return theme;
}

bool NoteTheme::isDrawnTab() const
{
    return identifier() == kTab1 || identifier() == kTab2;
}

QFont NoteTheme::titleFont() const
{
    // Measuring and drawing both take the font from here, so the width that was measured is the
    // width that is drawn.
    return TabDrawing::systemFont(identifier() == kTab1 ? 13 : 11, true);
}

bool NoteTheme::isLabelled() const
{
    const QVariantList labels = userInfo().value(QStringLiteral("labelColors")).toList();
    // Only the first entry counts: a list starting with 0 is unlabelled whatever follows it, and
    // so is a missing key, which reads as an empty list.
    return !labels.isEmpty() && labels.first().toInt() != 0;
}

platform::Size NoteTheme::sizeForAnchor(KTAnchor anchor)
{
    if (!isDrawnTab())
        return Theme::sizeForAnchor(anchor);
    const bool tab1 = identifier() == kTab1;
    QString text = title();
    // Only a null title gets the placeholder; an empty one that is not null is measured as it is,
    // with no width.
    if (text.isNull())
        text = tab1 ? QStringLiteral("No Title") : QStringLiteral("?");
    const QFontMetricsF metrics(titleFont());
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
    // An unlabelled "TAB1" title 50.2 wide gives ceil(80.2) = 81, which leaves a limit of 51 when
    // drawn. The cast to float drops tiny excesses, so 80.0000000001 stays 80 instead of growing
    // to 81.
    const double length = std::ceil(float(tw + 30 + (isLabelled() ? (tab1 ? 20 : 12) : 0)));
    const double depth = std::ceil(float(th + (tab1 ? 15 : 5)));
    if (KTIsVerticalAnchor(anchor))
        return {length, depth};
    return {depth, length};
}

QImage NoteTheme::createScaledImageForAnchor(KTAnchor anchor, double width)
{
    if (!isDrawnTab())
        return Theme::createScaledImageForAnchor(anchor, width);
    return renderDrawnTab(anchor, width);
}

void NoteTheme::drawForAnchor(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context)
{
    if (identifier() == kTab1)
        drawTab1(anchor, rect, context);
    else if (identifier() == kTab2)
        drawTab2(anchor, rect, context);
    else
        Theme::drawForAnchor(anchor, rect, context);
}

void NoteTheme::drawTab1(KTAnchor anchor, const platform::Rect &r, platform::GraphicsContext &context)
{
    const platform::Color fill = documentBackgroundColor(userInfo()).value_or(platform::Color::calibratedWhite(1, 1));
    const QFont font = titleFont();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    platform::Rect plate;
    double limit = 0;
    std::optional<platform::Point> textPoint;
    switch (anchor) {
    case KTAnchorBottom:
        // The plate starts 10 below the rectangle, so its lower rounded corners fall outside and
        // the tab seems to grow from the edge. The 10 left free on the other sides is room for the
        // shadow.
        plate = {x + 10, y - 10, w - 20, h};
        limit = w - 30;
        textPoint = platform::Point{15, 2};
        break;
    case KTAnchorTop:
        plate = {x + 10, y + 10, w - 20, h};
        limit = w - 30;
        textPoint = platform::Point{15, 14};
        break;
    case KTAnchorLeft:
        // Maps (x, y) to (y, h - x): the title runs from top to bottom and the plate's y axis
        // points away from the left edge.
        context.concatCTM(translated(kRotateClockwise, -h, 0));
        plate = {x + 10, y - 10, h - 20, w};
        limit = h - 30;
        textPoint = platform::Point{15, 2};
        break;
    case KTAnchorRight:
        // Maps (x, y) to (w - y, x): the title runs from bottom to top and y = 0 lies on the right
        // edge.
        context.concatCTM(translated(kRotateCounterClockwise, 0, -w));
        plate = {x + 10, y - 10, h - 20, w};
        limit = h - 30;
        textPoint = platform::Point{15, 2};
        break;
    default:
        // Without an edge to hang on, the plate is inset on all four sides and, as textPoint stays
        // unset, carries no title.
        plate = {x + 10, y + 10, w - 20, h - 20};
        break;
    }
    TabDrawing::fillPathWithShadow(context, TabDrawing::roundedRectPath(plate, 6, 6), fill, {0, 0}, 5,
                                   platform::Color::deviceRGB(0, 0, 0, 0.5));
    if (textPoint && !title().isNull()) {
        const QString text = Truncate::truncateWithAttributes(title(), font, limit, Truncate::TruncatingTail);
        context.drawString(text, *textPoint, font, titleColor());
    }
}

void NoteTheme::drawTab2(KTAnchor anchor, const platform::Rect &r, platform::GraphicsContext &context)
{
    context.saveGState();
    const platform::Color fill = documentBackgroundColor(userInfo()).value_or(platform::Color::calibratedWhite(1, 1));
    const QFont font = titleFont();
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The label margin shifts the text and is also taken off the limit. In a labelled tab 100 wide
    // the text starts at 23 and may take 62, ending at 85, the same 15 from the right as without a
    // label.
    const double m = isLabelled() ? 8 : 0;
    platform::Rect plate;
    double limit = 0;
    platform::Point textPoint{15 + m, 0};
    bool upright = false;
    bool hasTitle = true;
    switch (anchor) {
    case KTAnchorBottom:
        plate = {x + 5, y - 5, w - 10, 19};
        limit = w - 30 - m;
        break;
    case KTAnchorTop:
        // Maps (x, y) to (x, h - y), so the plate of the bottom tab can be reused with its hidden
        // side at the top.
        context.concatCTM(translated(QTransform(1, 0, 0, -1, 0, 0), 0, -h));
        plate = {x + 5, y - 5, w - 10, 19};
        limit = w - 30 - m;
        textPoint = {15 + m, 5};
        upright = true;
        break;
    case KTAnchorLeft:
        context.concatCTM(translated(kRotateClockwise, -h, 0));
        plate = {x + 5, y - 5, h - 10, w};
        limit = h - 30 - m;
        break;
    case KTAnchorRight:
        context.concatCTM(translated(kRotateCounterClockwise, 0, -w));
        plate = {x + 5, y - 5, h - 10, w};
        limit = h - 30 - m;
        break;
    default:
        plate = {x, y - 5, w, h};
        textPoint = {m, 0};
        hasTitle = false;
        break;
    }
    TabDrawing::fillPathWithShadow(context, TabDrawing::roundedRectPath(plate, 3, 3), fill, {0, 0}, 3,
                                   platform::Color::deviceRGB(0, 0, 0, 0.5));
    QString text = hasTitle && !title().isNull()
        ? Truncate::truncateWithAttributes(title(), font, limit, Truncate::TruncatingTail)
        : QString();
    if (text.isNull())
        text = QStringLiteral("?");
    // The flip must be undone before the text is drawn, or the glyphs would be mirrored; the text
    // point for the top anchor is given in unflipped coordinates. Turned tabs keep their transform
    // until the text is done, and each path restores exactly once.
    if (upright)
        context.restoreGState();
    context.drawString(text, textPoint, font, titleColor());
    if (!upright)
        context.restoreGState();
}
