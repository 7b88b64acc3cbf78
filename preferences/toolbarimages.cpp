// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/toolbarimages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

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

QPixmap render(void (*draw)(QPainter &), int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 32.0, size / 32.0);
    draw(painter);
    return pixmap;
}

} // namespace

QIcon image(const QString &name)
{
    void (*draw)(QPainter &) = nullptr;
    if (name == QLatin1String("PinSample1"))
        draw = &drawNote;
    else if (name == QLatin1String("ToolbarSKP"))
        draw = &drawFolderPopup;
    else if (name == QLatin1String("KeyBinding"))
        draw = &drawKey;
    if (!draw)
        return {};
    QIcon icon;
    for (int size : {32, 64})
        icon.addPixmap(render(draw, size));
    return icon;
}

} // namespace ToolbarImages
