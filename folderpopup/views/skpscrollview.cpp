// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/views/skpscrollview.h"

#include "itemlabels/folderpopuplog.h"
#include "folderpopup/grid/gridcollectionview.h"
#include "folderpopup/views/skpimages.h"
#include "platform/base/notificationcenter.h"
#include "themes/titletheme.h"
#include "themes/ui/colorscroller.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionSlider>

namespace {

// Paints an image-sliced scroll bar and keeps a grid as wide as the viewport of the area that
// scrolls it. Painting turns the slot and knob rectangles into three target slices each, which
// drawSlices() fills from a picture; a horizontal bar uses the same vertical geometry under a
// rotated painter. A theme notification leads through updateScroller() to replaceScrollers(),
// which builds both bars anew, refits the grid and puts the scroll position back.
const QString kColorThemeDidChange = QStringLiteral("KTSKPColorThemeDidChangeNotification");

/// Draws the three row slices of a 17 x 32 picture: rows 0-8, 8-24 and 24-32.
void drawSlices(QPainter &painter, const QImage &image, const SKPScroller::Slices &slices)
{
    if (image.isNull())
        return;
    // Both factors map the 17 x 32 layout to the picture's pixels: a 34 x 64 image gives 2 and 2,
    // so the last slice starts at pixel row 48.
    const double sx = image.width() / 17.0;
    const double sy = image.height() / 32.0;
    const auto source = [&](double y, double h) { return QRectF(0, y * sy, 17 * sx, h * sy); };
    if (!slices.first.isEmpty())
        painter.drawImage(slices.first, image, source(0, 8));
    if (!slices.middle.isEmpty())
        painter.drawImage(slices.middle, image, source(8, 16));
    if (!slices.last.isEmpty())
        painter.drawImage(slices.last, image, source(24, 8));
}

} // namespace

SKPScroller::SKPScroller(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

QSize SKPScroller::sizeHint() const
{
    const QSize hint = QScrollBar::sizeHint();
    return orientation() == Qt::Vertical ? QSize(kScrollerWidth, hint.height()) : QSize(hint.width(), kScrollerWidth);
}

QRect SKPScroller::knobRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

// An overlay knob narrower than 10 keeps its own x and width and gets caps of 4 instead of 8. For
// a plain knob at y 20, 40 high, the caps start at 20 and 52 and the middle covers 28 to 52. A
// knob shorter than two caps yields a negative middle height, which drawSlices() skips as empty.
SKPScroller::Slices SKPScroller::knobSlices(const QRectF &k, double barWidth, bool overlay)
{
    double x = 1;
    double width = barWidth;
    double cap = 8;
    if (overlay) {
        if (k.width() < 10) {
            x = k.x();
            width = k.width();
            cap = 4;
        } else {
            x = 0;
        }
    }
    return {QRectF(x, k.y(), width, cap), QRectF(x, k.y() + cap, width, k.height() - 2 * cap),
            QRectF(x, k.y() + k.height() - cap, width, cap)};
}

// Leaves 2 free at both ends: a slot 100 high from 0 gets caps at 2 to 10 and 90 to 98, with the
// middle from 10 to 90.
SKPScroller::Slices SKPScroller::slotSlices(const QRectF &r)
{
    Slices slices{QRectF(r.x(), r.y() + 2, r.width(), 8), QRectF(), QRectF(r.x(), r.y() + r.height() - 10, r.width(), 8)};
    if (r.height() - 20 > 0)
        slices.middle = QRectF(r.x(), r.y() + 10, r.width(), r.height() - 20);
    return slices;
}

void SKPScroller::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The pictures are sliced by rows; a horizontal bar draws them turned a quarter.
    const bool vertical = orientation() == Qt::Vertical;
    if (!vertical) {
        // After these two steps a point (x, y) lands on (y, height - x): y runs rightward along
        // the bar and x upward from its bottom edge.
        painter.translate(0, height());
        painter.rotate(-90);
    }
    const QRectF bounds = vertical ? QRectF(rect()) : QRectF(0, 0, height(), width());
    drawSlices(painter, SKPImages::named(QStringLiteral("KnobSlot")), slotSlices(bounds));
    QRectF knob = knobRect();
    if (!vertical)
        knob = QRectF(0, knob.x(), height(), knob.width());
    if (maximum() > minimum())
        drawSlices(painter, SKPImages::named(QStringLiteral("KnobHighlighted")), knobSlices(knob, bounds.width(), false));
}

SKPScrollView::SKPScrollView(QWidget *parent) : QScrollArea(parent)
{
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    // The grid never scrolls sideways: its width is the viewport's.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    replaceScrollers();
    platform::NotificationCenter::defaultCenter().addObserver(kColorThemeDidChange, this,
                                                              [this](const platform::Notification &) { updateScroller(); });
}

// The observer's callback captures `this`, so it has to be removed before the object goes.
SKPScrollView::~SKPScrollView() { platform::NotificationCenter::defaultCenter().removeObservers(this); }

void SKPScrollView::replaceScrollers()
{
    const bool light = TitleTheme::skpThemeSelectedTag() == 1;
    const auto make = [light](Qt::Orientation orientation) -> QScrollBar * {
        if (light) {
            auto *bar = new ColorScroller(orientation);
            bar->setColor(Qt::transparent);
            return bar;
        }
        return new SKPScroller(orientation);
    };
    // Replacing a bar resets its range: keep the place.
    const int vertical = verticalScrollBar()->value();
    const int horizontal = horizontalScrollBar()->value();
    // The area owns each new bar and deletes the one it replaces, so both positions had to be read
    // before this.
    setHorizontalScrollBar(make(Qt::Horizontal));
    setVerticalScrollBar(make(Qt::Vertical));
    fitCollectionView();
    // setValue() clamps to the bar's range, so the grid is fitted first.
    verticalScrollBar()->setValue(vertical);
    horizontalScrollBar()->setValue(horizontal);
}

void SKPScrollView::updateScroller()
{
    replaceScrollers();
    updateGeometry();
}

void SKPScrollView::setCollectionView(GridCollectionView *view)
{
    setWidget(view);
    // The area fills its widget's background; the popup's background must show through.
    if (view)
        view->setAutoFillBackground(false);
    fitCollectionView();
}

GridCollectionView *SKPScrollView::collectionView() const { return qobject_cast<GridCollectionView *>(widget()); }

// Changes the width only: the grid's current position and height are handed back to it. Without a
// grid it does nothing.
void SKPScrollView::fitCollectionView()
{
    if (GridCollectionView *view = collectionView())
        view->setFrame(QRect(view->pos(), QSize(viewport()->width(), view->height())));
}

void SKPScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fitCollectionView();
}

bool SKPScrollView::viewportEvent(QEvent *event)
{
    const bool handled = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        fitCollectionView();
    return handled;
}
