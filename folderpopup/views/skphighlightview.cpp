// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/views/skphighlightview.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPropertyAnimation>

// Paints one highlight in a shape picked from two flags: the full-screen frame wins over the list
// row, and the rounded mark is what remains. The header's mode setters only store their flag,
// while setAlphaValue() also asks for a repaint. Opacity multiplies what the painter already has.
SKPHighlightView::SKPHighlightView(const QRect &frame, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(frame);
}

void SKPHighlightView::setAlphaValue(double alpha)
{
    m_alpha = alpha;
    update();
}

void SKPHighlightView::moveToFrame(const QRect &frame, bool animated)
{
    // A hidden view takes the frame at once. Otherwise the animation starts from the current
    // geometry, as no start value is set.
    if (!animated || !isVisible()) {
        setGeometry(frame);
        return;
    }
    auto *animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(100);
    animation->setEndValue(frame);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SKPHighlightView::draw(QPainter &painter) const
{
    const QColor color = QGuiApplication::palette().color(QPalette::Highlight);
    const QRectF bounds = rect();
    painter.save();
    painter.setOpacity(painter.opacity() * m_alpha);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_fullscreenMode) {
        painter.setPen(QPen(color, 4));
        painter.setBrush(Qt::NoBrush);
        // The 4-wide pen reaches 2 outward from an inset of 3, so the stroke stays 1 inside the
        // bounds.
        painter.drawRect(bounds.adjusted(3, 3, -3, -3));
    } else if (m_listMode) {
        painter.fillRect(bounds, color);
    } else {
        QPainterPath path;
        path.addRoundedRect(bounds, 4, 4); // corner ovals 8 wide
        painter.fillPath(path, color);
    }
    painter.restore();
}

void SKPHighlightView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    draw(painter);
}
