// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/hoverpreview.h"

#include "edgewindows/edgewindowpreferences.h"

#include "platform/windows/windowlevel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using platform::Point;
using platform::Rect;
using platform::Size;

namespace {
/// `v` within [lo, hi]; `lo` wins when the range is empty.
double clampLow(double v, double lo, double hi)
{
    // With lo 0, hi -12 and v 50 the inner min gives -12 and the outer max lifts it to 0. So a
    // bubble larger than the visible frame keeps its left or bottom edge on screen and overflows
    // at the other end. std::clamp would be undefined for such a range.
    return std::max(lo, std::min(v, hi));
}
} // namespace

PreviewEdge previewEdgeForAnchor(KTAnchor anchor)
{
    switch (anchor) {
    case KTAnchorRight: return PreviewEdge::MinX;
    case KTAnchorLeft: return PreviewEdge::MaxX;
    case KTAnchorTop: return PreviewEdge::MinY;
    default: return PreviewEdge::MaxY;
    }
}

HoverPreview::HoverPreview()
{
    setWindowTitle(QStringLiteral("Skiffpane Preview"));
    setFocusPolicy(Qt::NoFocus);
    // Above the raised tab it points at, below unfolded notes; the pointer and the keyboard stay where they were.
    setLevel(KTEdgeWindowPreferences::previewLevel());
    setInputShape(QRegion());
}

HoverPreview::~HoverPreview()
{
    if (m_filtering)
        QCoreApplication::instance()->removeEventFilter(this);
    setContent(nullptr);
}

void HoverPreview::setContent(std::unique_ptr<HoverPreviewContent> content)
{
    // The old view belongs to its content: out of this window before the content frees it.
    if (m_content) {
        // A view that has since been moved to another parent is left where it is.
        if (QWidget *view = m_content->view(); view && view->parentWidget() == this) {
            view->hide();
            view->setParent(nullptr);
        }
    }
    m_content = std::move(content);
    if (QWidget *view = m_content ? m_content->view() : nullptr) {
        // Reparenting hides a widget, so the show() below is needed even for a view that was
        // visible before.
        view->setParent(this);
        view->setFocusPolicy(Qt::NoFocus);
        layoutContent();
        view->show();
    }
    update();
}

void HoverPreview::setContentSize(Size size)
{
    // Only stored: a bubble already on screen keeps its size until the next showRelativeTo().
    m_contentSize = size;
}

// Works without any window state. For 300 x 200 content the body is 312 x 212, and the arrow adds
// 9 on the side facing the tab: 312 x 221 for MaxY. The body slides along the tab's side to stay
// in the visible frame; across that side nothing is clamped.
HoverPreview::Placement HoverPreview::placementFor(const Rect &anchor, PreviewEdge edge, Size content, const Rect &visible)
{
    const double bw = content.width + 2 * kPadding;
    const double bh = content.height + 2 * kPadding;
    const double inset = kCornerRadius + kArrowHalfWidth;
    Placement p;
    switch (edge) {
    case PreviewEdge::MaxY:
    case PreviewEdge::MinY: {
        const double x = clampLow(anchor.midX() - bw / 2, visible.minX(), visible.maxX() - bw);
        const double y = edge == PreviewEdge::MaxY ? anchor.maxY() : anchor.minY() - bh - kArrowLength;
        p.frame = {x, y, bw, bh + kArrowLength};
        // The tip follows the tab's middle even after the body was shifted, but stays 15 (rounding
        // plus half the arrow) from either end, so the arrow never meets a rounded corner. With
        // the tab's middle at 5 and x clamped to 0, the tip lands at 15.
        p.arrowTip = {clampLow(anchor.midX() - x, inset, bw - inset), edge == PreviewEdge::MaxY ? 0 : bh + kArrowLength};
        break;
    }
    case PreviewEdge::MinX:
    case PreviewEdge::MaxX: {
        const double y = clampLow(anchor.midY() - bh / 2, visible.minY(), visible.maxY() - bh);
        const double x = edge == PreviewEdge::MaxX ? anchor.maxX() : anchor.minX() - bw - kArrowLength;
        p.frame = {x, y, bw + kArrowLength, bh};
        p.arrowTip = {edge == PreviewEdge::MaxX ? 0 : bw + kArrowLength, clampLow(anchor.midY() - y, inset, bh - inset)};
        break;
    }
    }
    return p;
}

void HoverPreview::showRelativeTo(const Rect &anchorRect, PreviewEdge edge, const Rect &visibleFrame)
{
    const Placement p = placementFor(anchorRect, edge, m_contentSize, visibleFrame);
    // Edge, tip and frame come before the layout and the shape: bodyRect() reads the edge and the
    // frame, and outline() the tip as well.
    m_edge = edge;
    m_arrowTip = p.arrowTip;
    setFrame(p.frame);
    layoutContent();
    // Without a compositor the window is cut to the bubble, so no square shows around it.
    setOpaqueShape(QRegion(outline().toFillPolygon().toPolygon()));
    if (!m_filtering) {
        QCoreApplication::instance()->installEventFilter(this);
        m_filtering = true;
    }
    orderFront();
    update();
}

void HoverPreview::close()
{
    // The flag keeps installing and removing in pairs, so closing twice does no harm.
    // onTransientClose is not run from here; that is left to eventFilter().
    if (m_filtering) {
        QCoreApplication::instance()->removeEventFilter(this);
        m_filtering = false;
    }
    orderOut();
}

// The window less the strip the arrow takes. Coordinates are y-up, so a bubble above its tab
// (MaxY) has the strip at the bottom and its body starts at y 9.
Rect HoverPreview::bodyRect() const
{
    const Rect f{0, 0, frame().width(), frame().height()};
    switch (m_edge) {
    case PreviewEdge::MaxY: return {0, kArrowLength, f.width(), f.height() - kArrowLength};
    case PreviewEdge::MinY: return {0, 0, f.width(), f.height() - kArrowLength};
    case PreviewEdge::MaxX: return {kArrowLength, 0, f.width() - kArrowLength, f.height()};
    case PreviewEdge::MinX: return {0, 0, f.width() - kArrowLength, f.height()};
    }
    return f;
}

void HoverPreview::layoutContent()
{
    QWidget *view = m_content ? m_content->view() : nullptr;
    if (!view)
        return;
    const Rect body = bodyRect();
    // The inset takes back the padding placementFor() added: a 312 x 212 body at (0, 9) gives the
    // view 300 x 200 at (6, 15), before the turn to Qt's y-down coordinates.
    view->setGeometry(qtRectFromWindowRect(body.insetBy(kPadding, kPadding)).toRect());
}

QPainterPath HoverPreview::outline() const
{
    const Rect body = bodyRect();
    QPainterPath path;
    path.addRoundedRect(qtRectFromWindowRect(body).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    // The arrow: its base inside the bubble's side facing the tab, its tip at the tab.
    const Point tip = m_arrowTip;
    const bool vertical = m_edge == PreviewEdge::MaxY || m_edge == PreviewEdge::MinY;
    // One unit deeper than the arrow is long. The body's edge was drawn in by half a pixel for the
    // pen, from 9 to 9.5 for MaxY, so a base at 9 would leave a gap; at 10 the two shapes overlap
    // and unite into one outline.
    const double base = m_edge == PreviewEdge::MaxY   ? tip.y + kArrowLength + 1
                        : m_edge == PreviewEdge::MinY ? tip.y - kArrowLength - 1
                        : m_edge == PreviewEdge::MaxX ? tip.x + kArrowLength + 1
                                                      : tip.x - kArrowLength - 1;
    QPolygonF arrow;
    if (vertical) {
        arrow << qtPointFromWindowPoint({tip.x - kArrowHalfWidth, base}) << qtPointFromWindowPoint(tip)
              << qtPointFromWindowPoint({tip.x + kArrowHalfWidth, base});
    } else {
        arrow << qtPointFromWindowPoint({base, tip.y - kArrowHalfWidth}) << qtPointFromWindowPoint(tip)
              << qtPointFromWindowPoint({base, tip.y + kArrowHalfWidth});
    }
    QPainterPath arrowPath;
    arrowPath.addPolygon(arrow);
    arrowPath.closeSubpath();
    return path.united(arrowPath);
}

void HoverPreview::paintEvent(QPaintEvent *event)
{
    (void)event;
    const bool dark = m_content && m_content->appearance() == 1;
    const QPainterPath path = outline();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(dark ? QColor(0, 0, 0, 200) : QColor(0, 0, 0, 60), 1));
    painter.setBrush(dark ? QColor(30, 30, 30, 235) : QColor(250, 250, 250, 250));
    painter.drawPath(path);
}

bool HoverPreview::eventFilter(QObject *watched, QEvent *event)
{
    (void)watched;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress:
    case QEvent::TouchBegin:
        // Closed before the callback runs, so the callback finds the bubble hidden and the filter
        // gone, and may show it again.
        close();
        if (onTransientClose)
            onTransientClose();
        break;
    default: break;
    }
    // The press is only observed: it still reaches the widget it was meant for.
    return false;
}
