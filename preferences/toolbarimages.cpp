// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/toolbarimages.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace ToolbarImages {

namespace {

const QColor kInk(0x3a, 0x3f, 0x47);
const QColor kNoteYellow(0xf6, 0xd3, 0x5b);
const QColor kAccent(0x00, 0x87, 0xde);

// Each drawing is made on a 32-unit square.
void drawNote(QPainter &p)
{
    // The screen's edge, and a note tab hanging from it with a folded corner.
    p.fillRect(QRectF(2, 2, 28, 3), kInk);
    QPainterPath tab;
    tab.moveTo(7, 5);
    tab.lineTo(25, 5);
    tab.lineTo(25, 22);
    tab.lineTo(19, 28);
    tab.lineTo(7, 28);
    tab.closeSubpath();
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kNoteYellow);
    p.drawPath(tab);
    QPainterPath fold;
    fold.moveTo(25, 22);
    fold.lineTo(19, 22);
    fold.lineTo(19, 28);
    p.setBrush(kNoteYellow.darker(130));
    p.drawPath(fold);
    p.setPen(QPen(kInk, 1.2));
    for (int y : {11, 15, 19})
        p.drawLine(QPointF(10, y), QPointF(22, y));
}

void drawFolderPopup(QPainter &p)
{
    // A popup panel holding a grid of folder icons.
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(0x2b, 0x2f, 0x36));
    p.drawRoundedRect(QRectF(2, 4, 28, 24), 4, 4);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent.lighter(130));
    for (int row = 0; row < 2; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF cell(6 + col * 8.0, 9 + row * 9.0, 6, 5);
            p.drawRect(cell.adjusted(0, 1, 0, 0));
            p.drawRect(QRectF(cell.left(), cell.top(), 3, 1.5));
        }
    }
}

void drawKey(QPainter &p)
{
    // A keyboard key with the sign of a modifier on it.
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(QColor(0xf2, 0xf3, 0xf5));
    p.drawRoundedRect(QRectF(3, 3, 26, 26), 5, 5);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(6, 5, 20, 19), 3, 3);
    p.setPen(QPen(kAccent, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // A caret: the sign the desktop's menus use for Ctrl.
    p.drawPolyline(QPolygonF({QPointF(11, 17), QPointF(16, 10), QPointF(21, 17)}));
}

void drawGeneral(QPainter &p)
{
    // Three sliders, each with its knob at another place.
    const double knobs[] = {20, 10, 16};
    for (int i = 0; i < 3; ++i) {
        const double y = 8 + i * 8.0;
        p.setPen(QPen(kInk, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, y), QPointF(28, y));
        p.setPen(QPen(kInk, 1.5));
        p.setBrush(i == 1 ? kAccent : QColor(0xf2, 0xf3, 0xf5));
        p.drawEllipse(QPointF(knobs[i], y), 3.5, 3.5);
    }
}

void drawInfo(QPainter &p)
{
    // An "i" in a circle.
    p.setPen(QPen(kInk, 1.5));
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(16, 10), 2.2, 2.2);
    p.drawRoundedRect(QRectF(14, 14, 4, 11), 1.5, 1.5);
}

using Drawing = void (*)(QPainter &);

/// Draws on demand, at the size and device pixel ratio each request names.
class DrawnIconEngine final : public QIconEngine
{
public:
    explicit DrawnIconEngine(Drawing draw)
        : m_draw(draw)
    {
    }
    QIconEngine *clone() const override { return new DrawnIconEngine(m_draw); }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->translate(rect.topLeft());
        painter->scale(rect.width() / 32.0, rect.height() / 32.0);
        if (mode == QIcon::Disabled)
            painter->setOpacity(0.4);
        m_draw(*painter);
        painter->restore();
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    /// `size` is in device pixels already (QIcon::pixmap() multiplies it by the scale).
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            paint(&painter, QRect(QPoint(), pixmap.size()), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }
    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

private:
    Drawing m_draw;
};

} // namespace

QIcon image(const QString &name)
{
    Drawing draw = nullptr;
    if (name == QLatin1String("ToolbarGeneral"))
        draw = &drawGeneral;
    else if (name == QLatin1String("PinSample1"))
        draw = &drawNote;
    else if (name == QLatin1String("ToolbarSKP"))
        draw = &drawFolderPopup;
    else if (name == QLatin1String("KeyBinding"))
        draw = &drawKey;
    else if (name == QLatin1String("ToolbarInfo"))
        draw = &drawInfo;
    if (!draw)
        return {};
    return QIcon(new DrawnIconEngine(draw));
}

} // namespace ToolbarImages
