// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/titletheme.h"

#include "itemlabels/truncate.h"
#include "platform/data/bundle.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/graphics/image.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"
#include "themes/tabdrawing.h"
#include "themes/tagdots.h"
#include "edges/brinkersextension.h"

#include <QFontMetricsF>

#include <cmath>

namespace {

// Draws tabs that show a title, with optional icon and tag dots, as a normal tab (type 0) or a
// mini tab (type 1), each in a light or a dark look. sizeForAnchor() measures the title,
// drawForAnchor() passes on to drawNormal() or drawMini(), and both lay out in a frame turned to
// the screen edge. The mask path is built from the same plates and transforms, so drawing and mask
// must change together. The look is one choice shared by all themes, held here once it has been
// read from the settings.
std::optional<int> g_selectedTag;

// In Qt the left factor applies first, so the shift happens in the frame's own coordinates before
// the turn.
QTransform translated(const QTransform &transform, double tx, double ty)
{
    return QTransform::fromTranslate(tx, ty) * transform;
}

// The transform of each edge's frame: in it the tab's length runs along u and v = 0 lies on the
// screen edge. `mini` flips the top edge instead of leaving it as it is.
QTransform edgeTransform(KTAnchor anchor, double w, double h, bool mini)
{
    switch (anchor) {
    case KTAnchorTop:
        return mini ? translated(QTransform(1, 0, 0, -1, 0, 0), 0, -h) : QTransform();
    case KTAnchorLeft:
        // A point (u, v) becomes (v, h - u): v = 0 is the left side x = 0, and the length runs
        // downwards from y = h.
        return translated(QTransform(0, -1, 1, 0, 0, 0), -h, 0);
    case KTAnchorRight:
        // Here (u, v) becomes (w - v, u), so v = 0 lies on x = w and the length runs upwards.
        return translated(QTransform(0, 1, -1, 0, 0, 0), 0, -w);
    default:
        return {};
    }
}

// Tag 1 is the light look; every other value draws dark.
bool isLight()
{
    return TitleTheme::skpThemeSelectedTag() == 1;
}

// The normal tab's plate for an edge, in that edge's frame.
platform::Rect normalPlate(KTAnchor anchor, const platform::Rect &r)
{
    const double x = r.x(), y = r.y(), w = r.width(), h = r.height();
    switch (anchor) {
    case KTAnchorBottom:
        // The plate is pushed 10 points past the screen edge so that its rounded corners there
        // fall outside the tab. A tab of 200 x 40 at the origin gets a plate from y = -10 to 30,
        // with 10 points free at each end.
        return {x + 10, y - 10, w - 20, h};
    case KTAnchorTop:
        // The top frame is not flipped for normal tabs, so the screen edge is at y = h and the
        // plate is pushed up instead.
        return {x + 10, y + 10, w - 20, h};
    case KTAnchorLeft:
    case KTAnchorRight:
        // The frame is turned by a quarter, so the tab's height gives the length and its width the
        // thickness.
        return {x + 10, y - 10, h - 20, w};
    default:
        return {x + 10, y + 10, w - 20, h - 20};
    }
}

// The mini tab's strip in the edge's frame: start and length run along the edge, height away from
// it.
struct MiniStrip {
    double start = 0;
    double length = 0;
    double height = 0;
};

MiniStrip miniStrip(KTAnchor anchor, const platform::Rect &r)
{
    switch (anchor) {
    case KTAnchorBottom:
    case KTAnchorTop:
        return {r.x() + 5, r.width() - 10, 19};
    case KTAnchorLeft:
    case KTAnchorRight:
        return {r.x() + 5, r.height() - 10, r.width()};
    default:
        return {r.x(), r.width(), r.height()};
    }
}

QImage miniTitleHeader()
{
    // Loaded on first use and then kept for the life of the program.
    static const platform::Image image = platform::Image::named(QStringLiteral("MiniTitleHeader"));
    return image.qimage();
}

} // namespace

TitleTheme::TitleTheme(double scale) : Theme(scale)
{
    setTitle(platform::Bundle::main().localizedString(QStringLiteral("Untitled"), QString()));
}

// The title, user info and type are carried over one by one; a property added to the class has to
// be added here too.
std::unique_ptr<Theme> TitleTheme::copy() const
{
    auto theme = std::make_unique<TitleTheme>(scale());
    theme->setScale(scale());
    theme->setTitle(title());
    theme->setUserInfo(userInfo());
    theme->setTitleThemeType(m_titleThemeType);
    return theme;
}

int TitleTheme::skpThemeSelectedTag()
{
    // The setting is read once. Later changes reach the themes only through
    // setSkpThemeSelectedTag(), which does not write the setting itself.
    if (!g_selectedTag)
        g_selectedTag = int(Settings::shared().folderTitleThemeTag());
    return *g_selectedTag;
}

void TitleTheme::setSkpThemeSelectedTag(int tag)
{
    g_selectedTag = tag;
}

std::optional<QFont> TitleTheme::titleFont() const
{
    // Types other than 0 and 1 have no font, which sizeForAnchor() takes as the sign to return a
    // fixed 10 x 10.
    if (m_titleThemeType != 0 && m_titleThemeType != 1)
        return std::nullopt;
    return TabDrawing::systemFont(m_titleThemeType == 0 ? 13 : 11, !isLight());
}

platform::Color TitleTheme::titleColor() const
{
    return isLight() ? platform::Color::calibratedWhite(0.3, 1.0) : platform::Color::calibratedWhite(1.0, 1.0);
}

double TitleTheme::descenderFor(KTAnchor) const
{
    return 0.0;
}

QList<int> TitleTheme::labelColors() const
{
    // A missing entry gives an empty list, and so no tags and no room for them.
    QList<int> out;
    for (const QVariant &v : userInfo().value(QStringLiteral("labelColors")).toList())
        out.append(v.toInt());
    return out;
}

platform::Size TitleTheme::sizeForAnchor(KTAnchor anchor)
{
    const auto font = titleFont();
    if (!font)
        return {10, 10};
    const bool mini = m_titleThemeType == 1;
    QString text = title();
    // drawMini() shows "?" for a missing title, so that is what gets measured.
    if (text.isNull())
        text = mini ? QStringLiteral("?") : QString();
    const QFontMetricsF metrics(*font);
    const double tw = metrics.horizontalAdvance(text);
    const double th = metrics.height();
    // The extra 4 or 5 points are slack against cutting a title that just fits. With text 100 wide
    // and tags 12 wide, a normal tab is 17 + 100 + 54 = 171 long, and drawNormal() leaves 171 - 54
    // - 12 = 105 for the text.
    const double t = TagDots::widthForTags(labelColors().size()) + (mini ? 4 : 5);
    // Rounding to float first drops tiny excesses of the double sum, so that 31.0000000001 does
    // not become 32.
    const double thickness = std::ceil(float(th + (mini ? 5 : 15)));
    const double length = std::ceil(float(mini ? tw + 30 + t : t + tw + 54));
    if (KTIsVerticalAnchor(anchor))
        return {length, thickness};
    return {thickness, length};
}

QImage TitleTheme::createScaledImageForAnchor(KTAnchor anchor, double width)
{
    return renderDrawnTab(anchor, width);
}

// Other types draw nothing. The two methods below read titleFont() without a test and rely on
// being called only for types 0 and 1.
void TitleTheme::drawForAnchor(KTAnchor anchor, const platform::Rect &rect, platform::GraphicsContext &context)
{
    if (m_titleThemeType == 0)
        drawNormal(anchor, rect, context);
    else if (m_titleThemeType == 1)
        drawMini(anchor, rect, context);
}

void TitleTheme::drawNormal(KTAnchor anchor, const platform::Rect &r, platform::GraphicsContext &context)
{
    const QList<int> labels = labelColors();
    const double t = TagDots::widthForTags(labels.size());
    // Values 0 to 3 are edges; without an edge no title is drawn.
    const bool edge = static_cast<quint64>(anchor) < 4;
    context.concatCTM(edgeTransform(anchor, r.width(), r.height(), false));
    const platform::Rect plate = normalPlate(anchor, r);
    const double along = (anchor == KTAnchorLeft || anchor == KTAnchorRight) ? r.height() : r.width();
    // The icon fills 15 to 35, and 4 points further the tags start at 39, followed by the text at
    // 39 + t. The top edge sits 12 points higher because its plate starts at y = 10.
    const platform::Point origin = !edge ? platform::Point{t, 0}
        : anchor == KTAnchorTop          ? platform::Point{39 + t, 14}
                                         : platform::Point{39 + t, 2};
    const platform::Path path = TabDrawing::roundedRectPath(plate, 6, 6);
    if (isLight()) {
        // The plate shows exactly its colour: filled once more in copy mode over what lies beneath.
        context.setFillColor(platform::Color::calibratedWhite(0.98, 0.9));
        context.fillPath(path, platform::FillRule::Winding);
        context.saveGState();
        context.setBlendMode(platform::BlendMode::Copy);
        context.fillPath(path, platform::FillRule::Winding);
        context.restoreGState();
    } else {
        context.setFillColor(platform::Color::calibratedWhite(0.0, 0.6));
        context.fillPath(path, platform::FillRule::Winding);
        context.saveGState();
        // The white line of 2 points covers the middle of the dark one of 4, which leaves a dark
        // rim of 1 point on either side. The order of the strokes matters.
        context.setLineWidth(4);
        context.setStrokeColor(platform::Color::calibratedWhite(0.0, 0.3));
        context.strokePath(path);
        context.setLineWidth(2);
        context.setStrokeColor(platform::Color::calibratedWhite(1.0, 0.8));
        context.strokePath(path);
        context.restoreGState();
    }
    const QFont font = *titleFont();
    if (edge && !title().isNull()) {
        const QString text =
            Truncate::truncateWithAttributes(title(), font, along - 54 - t, Truncate::TruncatingTail);
        context.drawString(text, origin, font, titleColor());
    }
    const QVariant icon = userInfo().value(QStringLiteral("icon"));
    // An icon of another type or a null image is skipped, but its room stays, so titles line up.
    if (icon.typeId() == QMetaType::QImage && !icon.value<QImage>().isNull()) {
        const double iy = anchor == KTAnchorTop ? 13 : 0;
        TabDrawing::drawImageUpright(context, platform::Rect(15, iy, 20, 20), icon.value<QImage>());
    }
    if (!labels.isEmpty())
        TagDots::drawTags(context, labels, {origin.x - t, origin.y});
}

void TitleTheme::drawMini(KTAnchor anchor, const platform::Rect &r, platform::GraphicsContext &context)
{
    context.saveGState();
    const QList<int> labels = labelColors();
    const double tagWidth = TagDots::widthForTags(labels.size());
    // Without tags 2 points still separate the text from the left margin.
    const double t = tagWidth == 0 ? 2 : tagWidth;
    const bool edge = static_cast<quint64>(anchor) < 4;
    context.concatCTM(edgeTransform(anchor, r.width(), r.height(), true));
    const MiniStrip strip = miniStrip(anchor, r);
    platform::Point origin = !edge ? platform::Point{t, 0}
        : anchor == KTAnchorTop    ? platform::Point{15 + t, 5}
                                   : platform::Point{15 + t, 0};
    const QFont font = *titleFont();
    QString text;
    if (edge && !title().isNull()) {
        const double along = (anchor == KTAnchorLeft || anchor == KTAnchorRight) ? r.height() : r.width();
        text = Truncate::truncateWithAttributes(title(), font, along - 30 - t, Truncate::TruncatingTail);
    }
    // Covers a missing title and a tab without an edge; an empty title that is not null stays
    // empty.
    if (text.isNull())
        text = QStringLiteral("?");

    if (isLight()) {
        // For a strip 19 high at y = 0 this spans -15 to 14, so the corners on the screen edge are
        // out of sight. createMaskPathForAnchor() repeats this rectangle and must match it.
        const platform::Path path =
            TabDrawing::roundedRectPath({strip.start, r.y() - 15, strip.length, strip.height + 10}, 3, 3);
        context.setFillColor(platform::Color::calibratedWhite(0.98, 0.9));
        context.fillPath(path, platform::FillRule::Winding);
        context.saveGState();
        context.setBlendMode(platform::BlendMode::Copy);
        context.fillPath(path, platform::FillRule::Winding);
        context.restoreGState();
        if (anchor == KTAnchorBottom)
            origin.y += 1;
    } else {
        const QImage header = miniTitleHeader();
        if (!header.isNull()) {
            // Left cap 9, stretched middle 2, right cap 9 points of a 20 x 19 point picture.
            const double k = header.width() / 20.0;
            // Cuts a full-height column given in points: at k = 2, slice(9, 2) takes the pixels 18
            // to 21. At least one pixel is kept, since a small k could round the width to 0.
            auto slice = [&](double sx, double sw) {
                return header.copy(QRect(int(sx * k), 0, std::max(1, int(sw * k)), header.height()));
            };
            const double y = r.y();
            TabDrawing::drawImageUpright(context, {strip.start, y, 9, 19}, slice(0, 9));
            // Only the middle is stretched, so the caps keep their shape at any length.
            TabDrawing::drawImageUpright(context, {strip.start + 9, y, strip.length - 18, 19}, slice(9, 2));
            TabDrawing::drawImageUpright(context, {strip.start + strip.length - 9, y, 9, 19}, slice(11, 9));
        }
    }
    if (anchor == KTAnchorBottom || anchor == KTAnchorLeft || anchor == KTAnchorRight)
        origin.y -= 2;
    const bool restoredEarly = anchor == KTAnchorTop;
    // The mini top frame is mirrored, and text drawn in it would be upside down. The state is
    // therefore restored before the title; the side edges need their turned frame for the text and
    // restore at the end. Either way the save above is matched once.
    if (restoredEarly)
        context.restoreGState();
    context.drawString(text, origin, font, titleColor());
    if (!labels.isEmpty())
        TagDots::drawTags(context, labels, {origin.x - t, origin.y});
    if (!restoredEarly)
        context.restoreGState();
}

platform::Path TitleTheme::createMaskPathForAnchor(KTAnchor anchor, const platform::Rect &rect) const
{
    if (m_titleThemeType == 0) {
        return TabDrawing::roundedRectPath(normalPlate(anchor, rect), 6, 6,
                                           edgeTransform(anchor, rect.width(), rect.height(), false));
    }
    // Only the light mini tab has a plate to mask; the dark one, drawn from a picture, gets an
    // empty path like the unknown types.
    if (m_titleThemeType == 1 && isLight()) {
        const MiniStrip strip = miniStrip(anchor, rect);
        return TabDrawing::roundedRectPath({strip.start, rect.y() - 15, strip.length, strip.height + 10}, 3, 3,
                                           edgeTransform(anchor, rect.width(), rect.height(), true));
    }
    return platform::Path();
}
