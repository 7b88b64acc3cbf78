// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktmenuview.h"

#include "framework/drawutils.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/screens/screen.h"
#include "platform/base/clock.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

namespace {

// Shows a floating row of menu buttons beside a target rectangle, with an arrow pointing at it.
// Setting items stores them; updateUI rebuilds the row from scratch, deleting the old buttons and
// arrow, and updateLocation picks the side of the target and moves the window. setHidden(false)
// runs both in that order because placing needs the size the layout produced. A tap travels from
// the release through a short delay to the button's action, which may rebuild the row and so
// delete the button that started it.
constexpr double kMenuHeight = 80;
constexpr double kPageButtonWidth = 36;
constexpr double kArrowSize = 25;

Color grey(int value)
{
    return Color::calibratedWhite(value / 255.0, 1);
}

Color rgb(int r, int g, int b)
{
    return Color::calibratedRGB(r / 255.0, g / 255.0, b / 255.0, 1);
}

void addRoundedRect(GraphicsContext &context, const Rect &rect, double oval)
{
    context.beginPath();
    DrawUtils::addRoundedRectToPath(context, rect, oval, oval);
}

void addPolyline(GraphicsContext &context, std::initializer_list<Point> points, bool close)
{
    context.beginPath();
    bool first = true;
    for (const Point &p : points) {
        if (first)
            context.moveTo(p.x, p.y);
        else
            context.addLineTo(p.x, p.y);
        first = false;
    }
    if (close)
        context.closePath();
}

QFont systemFontOfSize(double size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSizeF(size);
    return font;
}

/// A widget's frame in its parent given in the parent's y-up coordinates.
QRect qtFrame(const Rect &frame, double parentHeight)
{
    return platform::toQt(frame, parentHeight).toAlignedRect();
}

} // namespace

// --- Arrow. ---

KTMenuArrow::KTMenuArrow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The arrow's frame overlaps the bar by a strip when it sits on the top edge, so clicks there
    // have to reach the button beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KTMenuArrow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GraphicsContext context(&painter, height(), true);
    draw(context);
}

void KTMenuArrow::draw(GraphicsContext &context) const
{
    const double cx = width() / 2.0, cy = height() / 2.0;
    context.saveGState();
    context.clearShadow();
    if (isTop) {
        // The tip lies at the centre of the frame: at 25 by 25 it is at (12.5, 12.5) with the base
        // 12 lower, from x 1.5 to 23.5. The offsets in updateLocation count on this.
        addPolyline(context, {{cx - 11, cy + 12}, {cx, cy}, {cx + 11, cy + 12}}, true);
        context.clip();
        const Rect all(0, 0, width(), height());
        context.drawLinearGradient(platform::Gradient({grey(112), grey(92), grey(92), grey(92)}, {0, 0.5, 0.51, 1}),
                                   {0, all.minY()}, {0, all.maxY()}, platform::GradientDrawsNone);
        context.setLineWidth(0.5);
        context.setStrokeColor(grey(60));
        addPolyline(context, {{cx - 11, cy + 11}, {cx, cy}, {cx + 11, cy + 11}}, false);
        context.strokePath();
        context.setStrokeColor(grey(160));
        addPolyline(context, {{cx - 11, cy + 12}, {cx, cy + 1}, {cx + 11, cy + 12}}, false);
        context.strokePath();
    } else {
        context.setFillColor(grey(16));
        addPolyline(context, {{cx - 11, cy - 11}, {cx, cy}, {cx + 11, cy - 11}}, true);
        context.fillPath();
        context.setStrokeColor(grey(50));
        addPolyline(context, {{cx - 11, cy - 11}, {cx, cy}, {cx + 11, cy - 11}}, true);
        context.strokePath();
    }
    context.restoreGState();
}

// --- Buttons. ---

KTMenuItemButton::KTMenuItemButton(std::shared_ptr<KTMenuItem> item, QWidget *parent)
    : QWidget(parent), m_item(std::move(item))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
}

void KTMenuItemButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void KTMenuItemButton::setHighlighted(bool highlighted)
{
    m_highlighted = highlighted;
    if (highlighted || !m_tapped)
        update();
}

void KTMenuItemButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_tapped = false;
    if (m_selected || m_item->disabled || m_highlighted)
        return;
    m_highlighted = true;
    update();
}

void KTMenuItemButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // A release near the button still counts: fingers and pointers drift while pressing.
    const QRectF slack = QRectF(rect()).adjusted(-20, -20, 20, 20);
    if (!slack.contains(event->position()) || m_item->disabled) {
        update();
        return;
    }
    m_tapped = true;
    // The tap outlives a relayout that deletes this button: it holds the item and the menu.
    platform::Clock::current().schedule(kTapDelay / 1000.0, [button = QPointer<KTMenuItemButton>(this), item = m_item,
                                                             menu = QPointer<QWidget>(QWidget::window())] {
        // A button that still exists handles the tap itself; otherwise the same steps run on the
        // captured item, and the menu pointer is null if the window is gone too.
        if (button) {
            button->action();
            return;
        }
        if (auto *view = dynamic_cast<KTMenuView *>(menu.data()); view && item->hideWhenTapped)
            view->hideWithAnimation();
        if (item->action)
            item->action();
    });
}

void KTMenuItemButton::action()
{
    // This copy keeps the item and its function alive while it runs: a page button's action calls
    // updateUI, which deletes this button and replaces the row. Nothing may touch a member after
    // item->action().
    const std::shared_ptr<KTMenuItem> item = m_item;
    if (item->hideWhenTapped) {
        if (auto *view = dynamic_cast<KTMenuView *>(QWidget::window()))
            view->hideWithAnimation();
    } else {
        m_highlighted = false;
        update();
    }
    if (item->action)
        item->action();
}

void KTMenuItemButton::leaveEvent(QEvent *)
{
    m_highlighted = false;
    update();
}

void KTMenuItemButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    GraphicsContext context(&painter, height(), true);
    draw(context);
}

void KTMenuItemButton::draw(GraphicsContext &context) const
{
    const Rect r(0, 0, width(), height());
    const bool lit = m_selected || m_highlighted;
    context.saveGState();
    Rect body = r;
    // Sides that join a neighbour are pushed 10 beyond the widget. A 60-wide middle button gets a
    // body from -10 to 70, after the inset from -9.5 to 69.5, so its rounded corners fall outside
    // what is visible.
    if (!isLeft)
        body = Rect(body.minX() - 10, body.minY(), body.width() + 10, body.height());
    if (!isRight)
        body = Rect(body.minX(), body.minY(), body.width() + 10, body.height());
    body = Rect(body.minX() + 0.5, body.minY() + 0.5, body.width() - 1, body.height() - 1);
    // Inner buttons show square ends: only the bar's two outer ends are rounded.
    addRoundedRect(context, body, 6);
    context.clip();

    const Rect upper(r.minX(), r.minY(), r.width(), r.height() / 2);
    const Rect lower(r.minX(), r.minY() + r.height() / 2, r.width(), r.height() / 2);
    DrawUtils::drawGradientInRect(upper, lit ? rgb(123, 142, 255) : grey(139), lit ? rgb(76, 101, 255) : grey(84),
                                  context);
    context.setFillColor(lit ? rgb(144, 161, 55) : grey(171));
    context.fillRect(Rect(upper.minX(), upper.minY(), upper.width(), 1));
    DrawUtils::drawGradientInRect(lower, lit ? rgb(52, 82, 255) : grey(58), lit ? rgb(50, 80, 255) : grey(22), context);

    context.setLineWidth(1);
    context.setStrokeColor(lit ? rgb(159, 168, 229) : grey(171));
    context.setBlendMode(platform::BlendMode::Normal);
    addRoundedRect(context, Rect(body.minX(), body.minY() + 1, body.width(), body.height()), 6);
    context.strokePath();
    context.restoreGState();
    context.saveGState();

    const Color black = Color::calibratedWhite(0, 1);
    if (m_item->image.hasImage()) {
        const platform::Size size = m_item->image.size();
        const Rect place(std::round(float((r.width() - size.width) / 2 + r.minX())),
                         std::round(float((r.height() - size.height) / 2 + r.minY() - 1)), size.width, size.height);
        if (m_item->disabled) {
            context.setAlpha(0.5);
        } else {
            context.setShadow({0, 1}, 0, black);
        }
        context.drawImage(place, m_item->image.image());
    } else {
        // The sizes must match those that setTruncateLevel and standardWidth measure with, or the
        // title would not fit the width given to the button.
        const QFont font = systemFontOfSize(m_item->truncateLevel() == 2 ? 12 : 14);
        const platform::Size size = GraphicsContext::sizeOfString(m_item->title, font);
        const Point at{std::floor(float((r.width() - size.width) / 2)), std::floor(float((r.height() - size.height) / 2 - 1))};
        if (!m_item->disabled)
            context.setShadow({0, 1}, 0, black);
        context.drawString(m_item->title, at, font,
                           m_item->disabled ? Color::calibratedWhite(2.0 / 3.0, 1) : Color::calibratedWhite(1, 1));
    }
    context.clearShadow();
    context.setAlpha(1);

    context.setLineWidth(1);
    context.setStrokeColor(grey(50));
    addRoundedRect(context, body, 5);
    context.strokePath();

    context.setBlendMode(platform::BlendMode::SoftLight);
    // Each joint is drawn by two buttons: the left one adds a dark line at its right edge, the
    // right one a light line at its left edge.
    if (!isRight) {
        context.setStrokeColor(Color::calibratedWhite(0.2, 0.8));
        context.strokeLineSegment({r.maxX() - 0.5, r.minY() + 1}, {r.maxX() - 0.5, r.maxY()});
    }
    if (!isLeft) {
        context.setStrokeColor(Color::calibratedWhite(0.8, 0.6));
        context.strokeLineSegment({r.minX() + 0.5, r.minY() + 1}, {r.minX() + 0.5, r.maxY()});
    }
    context.restoreGState();
}

// --- The menu window. ---

KTMenuView &KTMenuView::sharedMenuView()
{
    // Kept for the life of the process, as a window that is never released.
    static KTMenuView *const menu = new KTMenuView(Rect(0, 0, 200, 60));
    return *menu;
}

KTMenuView::KTMenuView(const Rect &frame)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrame(frame);
}

void KTMenuView::setFrame(const Rect &frame)
{
    m_frame = frame;
    setGeometry(platform::Screen::toQtGlobal(frame).toAlignedRect());
}

void KTMenuView::setArrowFrame(const Rect &frame)
{
    m_arrowFrame = frame;
    // The flip to Qt's downward axis uses the height in m_frame, so setFrame has to run before
    // this.
    if (m_arrow)
        m_arrow->setGeometry(qtFrame(frame, m_frame.height()));
}

void KTMenuView::setWindow(QWidget *window)
{
    if (m_window == window)
        return;
    m_window = window;
    // Read before setParent, which hides the widget; passing the flags along keeps it a window
    // rather than a child inside the new parent.
    const bool shown = isVisible();
    // A tool window with a parent stays above it and goes with it.
    setParent(window, windowFlags());
    if (shown)
        show();
}

void KTMenuView::setTargetRect(const Rect &rect)
{
    m_targetRect = rect;
    if (isVisible())
        updateLocation();
}

void KTMenuView::setItems(const KTMenuItems &items)
{
    m_items = items;
    m_cancelAction = nullptr;
    m_secondaryItems.reset();
    if (isVisible())
        updateUI();
}

void KTMenuView::setItems(const KTMenuItems &items, const KTMenuItems &secondaryItems)
{
    m_items = items;
    m_secondaryItems = secondaryItems;
    m_cancelAction = nullptr;
    if (isVisible())
        updateUI();
}

void KTMenuView::showPrimaryItems()
{
    m_page = 0;
    updateUI();
    setHidden(false);
}

void KTMenuView::showSecondaryItems()
{
    m_page = 1;
    updateUI();
    setHidden(false);
}

void KTMenuView::setHidden(bool hidden)
{
    update();
    if (hidden) {
        // The next showing starts on the first page; hide() called by itself leaves the page as it
        // was.
        m_page = 0;
        hide();
        return;
    }
    // updateLocation runs again after the layout because the call inside updateUI comes before the
    // new arrow exists; this one gives the arrow its side and place.
    updateUI();
    updateLocation();
    if (m_arrow)
        m_arrow->show();
    show();
    raise();
    update();
}

void KTMenuView::hide()
{
    // Unmapped, not merely transparent: an invisible mapped window would still catch clicks.
    QWidget::hide();
}

void KTMenuView::updateUI()
{
    // Deletes at once and takes the arrow along, whose QPointer then turns null. The list is a
    // copy, so deleting while looping is fine.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        delete child;
    m_truncatedItems.clear();

    const QScreen *screen = m_window ? m_window->screen() : nullptr;
    // Without a window or screen the limit is -20, which even an empty row exceeds: the items go
    // to level 2 and the frame becomes 20 wide.
    const double limit = screen ? platform::Screen(const_cast<QScreen *>(screen)).frame().width() - 20 : -20;

    KTMenuItems row = m_page != 0 ? m_secondaryItems.value_or(KTMenuItems()) : m_items;
    auto sum = [&row] {
        double total = 0;
        for (const auto &item : row)
            total += item->displayWidth;
        return total;
    };
    for (const auto &item : row) {
        // Items are shared and keep the width of an earlier layout, so the full width is restored
        // before the sum; a width set by the client is overwritten.
        item->displayWidth = item->standardWidth();
        item->setTruncateLevel(0);
    }
    double total = sum();
    // Steps are taken only as far as needed. With a limit of 980, widths 400, 400 and 300 make
    // 1100; level 1 caps them at 200 each, 600 in all, and level 2 is not tried.
    for (int level : {1, 2}) {
        if (!(total > limit))
            break;
        for (const auto &item : row)
            item->setTruncateLevel(level);
        total = sum();
    }
    if (m_secondaryItems) {
        // Added after the shortening, which therefore never counts it.
        const bool secondary = m_page != 0;
        auto pageButton = secondary ? KTMenuItem::showPrimaryItem() : KTMenuItem::showSecondaryItem();
        QPointer<KTMenuView> self(this);
        pageButton->action = [self, secondary] {
            if (!self)
                return;
            if (secondary)
                self->showPrimaryItems();
            else
                self->showSecondaryItems();
        };
        pageButton->hideWhenTapped = false;
        pageButton->displayWidth = kPageButtonWidth;
        if (secondary)
            row.prepend(pageButton);
        else
            row.append(pageButton);
        total += kPageButtonWidth;
    }
    m_row = row;

    // The extra 40 is a margin of 20 on either side, matching the x the first button starts at: a
    // total of 300 gives 340.
    const double width = std::round(std::min(float(limit), float(total)) + 40);
    setFrame(Rect(0, 0, width, kMenuHeight));
    update();
    updateLocation();

    m_arrow = new KTMenuArrow(this);
    m_arrow->hide();
    setArrowFrame(Rect(0, 0, kArrowSize, kArrowSize));

    double x = 20;
    for (qsizetype i = 0; i < row.size(); ++i) {
        auto *button = new KTMenuItemButton(row[i], this);
        button->isLeft = i == 0;
        button->isRight = i == row.size() - 1;
        // The bar fills the middle 40 of the 80 height, leaving 20 above and below for the arrow.
        button->setGeometry(qtFrame(Rect(x, 20, row[i]->displayWidth, 40), kMenuHeight));
        button->show();
        x += row[i]->displayWidth;
    }
}

void KTMenuView::updateLocation()
{
    if (!m_window)
        return;
    const Rect parent = platform::Screen::fromQtGlobal(QRectF(m_window->geometry()));
    const Rect target(parent.minX() + m_targetRect.minX(), parent.minY() + m_targetRect.minY(), m_targetRect.width(),
                      m_targetRect.height());
    const Rect screen = m_window->screen() ? platform::Screen(m_window->screen()).frame() : Rect();

    double ax = target.midX();
    double ay = target.maxY() - 15;
    // Keeps the tip 35 from the screen's sides. With the menu flush left the bar starts at 20, and
    // the arrow's base, 11 either way, starts at 24.
    ax = std::max(float(ax), float(screen.minX() + 35));
    ax = std::min(float(ax), float(screen.maxX() - 35));
    bool below = false;
    // Tests against the window's top edge, not the screen's. In a window topping out at 800, a
    // target from 700 to 720 gives 705 + 110 = 815, so the menu goes below with ay 685.
    if (ay + 110 > parent.maxY()) {
        ay = target.minY() - 15;
        below = true;
    }
    ax = std::round(float(ax));
    ay = std::round(float(ay));

    const double w = m_frame.width(), h = m_frame.height();
    double x = std::max(ax - w / 2, screen.minX());
    // Applied last, so a menu wider than the screen keeps its right end visible and runs over on
    // the left.
    x = std::min(x, screen.maxX() - w);
    // For that target the frame starts at 629 and the bar's top, 60 up, is at 689, 11 under the
    // target. Above a target whose top is 320, the frame starts at 310 and the bar at 330, 10
    // clear of it.
    const double y = below ? ay - 56 : ay + 5;
    setFrame(Rect(std::floor(x), std::floor(y), std::ceil(w), std::ceil(h)));
    raise();

    if (std::isinf(ax) || std::isinf(ay) || std::isnan(ax) || std::isnan(ay))
        return;
    if (m_arrow) {
        m_arrow->isTop = below;
        m_arrow->update();
    }
    // Measured from the frame just set, so the arrow stays on the target when the screen edge has
    // pushed the menu aside: with the target's centre at 100 and a 340-wide menu moved to 0, the
    // arrow starts at 87.
    const Point local{ax - m_frame.minX(), ay - m_frame.minY()};
    setArrowFrame(Rect(std::floor(local.x - kArrowSize / 2), std::floor(local.y + (below ? 2 : 0)), kArrowSize,
                       kArrowSize));
}
