// SPDX-License-Identifier: GPL-3.0-or-later
#include "itemlabels/colorlabelmenuitemview.h"

#include "platform/data/bundle.h"
#include "platform/files/filelabels.h"

#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QToolButton>

#include <cmath>

namespace {

// Paints a row of glossy label circles for a menu and turns mouse events into a hover state and a
// chosen signal. rectForColorViewAtIndex supplies the geometry for both painting and hit testing,
// so what is drawn and what can be clicked stay aligned. The mouse handlers record the hover in
// m_selectedLabel and m_trackEntered and request a repaint, and paintEvent combines that state
// with the labels obtained from the delegate.
constexpr int CircleSize = 16;
constexpr int CircleBottom = 18; // y-up
constexpr int HeaderBaseline = 37;

QColor calibratedWhite(double w, double a = 1.0) { return QColor::fromRgbF(float(w), float(w), float(w), float(a)); }

} // namespace

ColorLabelMenuItemView::ColorLabelMenuItemView(const QSize &size, QWidget *parent) : QWidget(parent)
{
    setFixedSize(size);
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    m_labelTitle = platform::Bundle::main().localizedString(QStringLiteral("Label:"));
    // The file labels of this desktop in display order: none, red, orange, yellow, green, blue,
    // purple, grey (label numbers 0, 6, 7, 5, 2, 4, 3, 1).
    const QList<platform::Color> colors = platform::fileLabelColors();
    const QStringList names = platform::fileLabels();
    // From here on an index is a display position, not a label number: index 1 stands for label 6.
    // value() fills in a default when a list is too short, so both lists get eight entries.
    for (const int number : {0, 6, 7, 5, 2, 4, 3, 1}) {
        m_colors.append(colors.value(number).toQColor());
        m_labelTitles.append(names.value(number));
    }
}

void ColorLabelMenuItemView::setShowMavericksTagHelp(bool show)
{
    m_showMavericksTagHelp = show;
    // The button is built at most once; later calls only store the flag.
    if (!show || m_infoButton)
        return;
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setIcon(QIcon(platform::Bundle::main().pathForResource(QStringLiteral("Info"), QStringLiteral("png"))));
    button->setGeometry(width() - 20, 0, 15, 15);
    connect(button, &QToolButton::clicked, this, [this] {
        // The delegate is looked up at the click, so one set after the button was made is still
        // used.
        if (m_delegate)
            m_delegate->mavericksTagHelp();
    });
    button->show();
    m_infoButton = button;
}

void ColorLabelMenuItemView::setColors(const QList<QColor> &colors) { m_colors = colors; }

QRect ColorLabelMenuItemView::rectForColorViewAtIndex(int index) const
{
    // The first circle stands apart: x is 20 for index 0, 44 for index 1 and 63 for index 2, a
    // step of 24 and then steps of 19.
    const int x = index == 0 ? 20 : 25 + 19 * index;
    // Turns the y-up bottom edge into a y-down top edge: in a view 55 high the top is 55 - 18 - 16
    // = 21.
    return QRect(x, height() - CircleBottom - CircleSize, CircleSize, CircleSize);
}

int ColorLabelMenuItemView::circleAt(const QPoint &point) const
{
    // Only the circles that have a tracking area (the first eight) can be hovered or chosen.
    const int count = std::min<int>(int(m_colors.size()), MaxLabels);
    for (int i = 0; i < count; ++i)
        if (rectForColorViewAtIndex(i).contains(point))
            return i;
    return -1;
}

QList<int> ColorLabelMenuItemView::selectedLabels()
{
    // Only a non-empty answer is kept. Until there is one, each paint asks the delegate again;
    // afterwards the stored labels are used.
    if (!m_selectedLabels && m_delegate) {
        const auto answer = m_delegate->currentlySelectedLabels(*this);
        if (answer && !answer->isEmpty())
            m_selectedLabels = *answer;
    }
    return m_selectedLabels.value_or(QList<int>());
}

void ColorLabelMenuItemView::mouseMoveEvent(QMouseEvent *event)
{
    const int hit = circleAt(event->position().toPoint());
    if (hit >= 0) {
        m_selectedLabel = hit;
        m_trackEntered = true;
    } else if (m_trackEntered) {
        m_trackEntered = false;
        m_selectedLabel = -1;
    }
    update();
}

void ColorLabelMenuItemView::leaveEvent(QEvent *)
{
    m_trackEntered = false;
    m_selectedLabel = -1;
    update();
}

void ColorLabelMenuItemView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)
        return;
    // The circle under the release decides, also when the pointer rested there before the menu
    // opened and no hover was seen.
    const int hit = circleAt(event->position().toPoint());
    if (hit < 0)
        return;
    // The signal goes out before the menu is closed, so directly connected slots run while it is
    // still open.
    Q_EMIT chosen(hit);
    // The view may sit several widgets deep, so the parent chain is climbed to the nearest QMenu.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *menu = qobject_cast<QMenu *>(w)) {
            menu->close();
            break;
        }
    }
    // NotFound matches no circle index, so the repaint shows neither hover ring nor name.
    m_selectedLabel = NotFound;
    update();
}

void ColorLabelMenuItemView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<int> chosenLabels = selectedLabels();
    for (int i = 0; i < m_colors.size(); ++i) {
        const QRectF r = rectForColorViewAtIndex(i);
        // The ring is 19 wide, equal to the step between circles, so neighbouring rings from index
        // 1 on touch without overlapping.
        const QRectF ring = r.adjusted(-1.5, -1.5, 1.5, 1.5);
        // A chosen label keeps its darker ring under the pointer; its name still appears, because
        // that is tested separately below.
        if (chosenLabels.contains(i)) {
            p.setPen(QPen(calibratedWhite(0.6), 1));
            p.setBrush(QColor::fromRgbF(0.76f, 0.78f, 0.82f));
            p.drawEllipse(ring);
        } else if (i == m_selectedLabel && m_trackEntered) {
            p.setPen(QPen(calibratedWhite(0.6), 1));
            p.setBrush(calibratedWhite(0.94));
            p.drawEllipse(ring);
        }
        if (i == m_selectedLabel) {
            QFont bold = font();
            bold.setBold(true);
            bold.setPixelSize(11);
            p.setFont(bold);
            const QString name = QStringLiteral("\u201C%1\u201D").arg(colorNameForIndex(i));
            const double width = QFontMetricsF(bold).horizontalAdvance(name);
            // Centred on nameCentreX(), 98.5 for eight colours: a name 61 wide starts at 68. One
            // 200 wide would start at -1.5 and is held at 10.
            const double x = std::round(std::max(10.0, nameCentreX() - width / 2));
            p.setPen(calibratedWhite(0.5));
            // drawText takes the baseline, so the descent is subtracted to leave 2 pixels under
            // the text.
            p.drawText(QPointF(x, height() - 2 - QFontMetricsF(bold).descent()), name);
        }
        const QRectF disc = r.adjusted(2, 2, -2, -2);
        if (i > 0) {
            const QColor c = m_colors.at(i).toHsv();
            QLinearGradient g(disc.topLeft(), disc.bottomLeft());
            // A colour with zero value, such as black, gets a plain white disc instead of a shaded
            // one.
            if (c.valueF() == 0) {
                g.setColorAt(0, Qt::white);
                g.setColorAt(1, Qt::white);
            } else {
                g.setColorAt(0, QColor::fromHsvF(c.hueF(), 0.8f * c.saturationF(), c.valueF()));
                g.setColorAt(0.5, m_colors.at(i));
                g.setColorAt(1, QColor::fromHsvF(c.hueF(), c.saturationF(), 0.9f * c.valueF()));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(disc);
        }
        // Gloss, highlight spot and rim.
        QPainterPath gloss;
        gloss.setFillRule(Qt::OddEvenFill);
        gloss.addEllipse(disc.adjusted(1, 1, -1, -1));
        // Odd-even filling drops the overlap of the two ellipses and leaves a crescent at the top.
        // This one also reaches 2 below the disc, but the gradient is fully transparent from 60%
        // down, so that part does not show.
        gloss.addEllipse(QRectF(disc.x() + 1, disc.y() + 2, disc.width() - 2, disc.height()));
        QLinearGradient glossGradient(disc.topLeft(), disc.bottomLeft());
        glossGradient.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.18f));
        glossGradient.setColorAt(0.6, QColor::fromRgbF(1, 1, 1, 0));
        p.fillPath(gloss, glossGradient);
        QRadialGradient spot(QPointF(disc.center().x(), disc.top() + 2), 4);
        spot.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.18f));
        spot.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        // No outline: the first circle ("none") has no disc that would have cleared the pen.
        p.setPen(Qt::NoPen);
        p.setBrush(spot);
        p.drawEllipse(QPointF(disc.center().x(), disc.top() + 2), 4, 4);
        QPainterPath rim;
        rim.setFillRule(Qt::OddEvenFill);
        rim.addEllipse(disc);
        // The inner ellipse cuts the filled disc down to a rim one pixel wide.
        rim.addEllipse(disc.adjusted(1, 1, -1, -1));
        QLinearGradient rimGradient(disc.topLeft(), disc.bottomLeft());
        rimGradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.12f));
        rimGradient.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.46f));
        p.fillPath(rim, rimGradient);
    }
    if (!m_disableHeader) {
        QFont header = font();
        header.setPixelSize(14);
        p.setFont(header);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(QPointF(20, height() - HeaderBaseline - QFontMetricsF(header).descent()), m_labelTitle);
    }
}
