// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screens/screen.h"

#include <QCursor>
#include <QGuiApplication>

namespace platform {

namespace {

// Qt's geometry of the screen whose bottom-left corner is the global origin; empty without screens.
QRectF originScreenGeometry()
{
    // Asked anew for each conversion, so a changed primary screen counts at once. Without screens
    // the empty rectangle reduces the flip to y becoming -y.
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        return QRectF(primary->geometry());
    return {};
}

} // namespace

Screen::Screen(QScreen *screen) : m_screen(screen) {}

QList<Screen> Screen::screens()
{
    QList<Screen> result;
    QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        result.append(Screen(primary));
    const QList<QScreen *> all = QGuiApplication::screens();
    for (QScreen *s : all) {
        // The primary is already in the list and must not appear twice.
        if (s != primary)
            result.append(Screen(s));
    }
    return result;
}

QString Screen::name() const
{
    // The guarded pointer turns null when Qt deletes the screen, so a kept Screen becomes invalid
    // instead of dangling.
    return m_screen ? m_screen->name() : QString();
}

Rect Screen::frame() const
{
    return m_screen ? fromQtGlobal(QRectF(m_screen->geometry())) : Rect();
}

Rect Screen::visibleFrame() const
{
    return m_screen ? fromQtGlobal(QRectF(m_screen->availableGeometry())) : Rect();
}

double Screen::backingScaleFactor() const
{
    return m_screen ? m_screen->devicePixelRatio() : 1.0;
}

Point Screen::mouseLocation()
{
    return fromQtGlobal(QPointF(QCursor::pos()));
}

Point Screen::fromQtGlobal(const QPointF &p)
{
    const QRectF origin = originScreenGeometry();
    // With a 1920x1080 primary screen at (0, 0), Qt's (100, 200) becomes (100, 880).
    return {p.x() - origin.x(), origin.y() + origin.height() - p.y()};
}

QPointF Screen::toQtGlobal(const Point &p)
{
    const QRectF origin = originScreenGeometry();
    // The same subtraction undoes the flip: 1080 - 880 gives 200 again.
    return {p.x + origin.x(), origin.y() + origin.height() - p.y};
}

Rect Screen::fromQtGlobal(const QRectF &r)
{
    const QRectF origin = originScreenGeometry();
    // The anchor moves from the top-left to the bottom-left corner, so the height goes off too: y
    // 200 with height 300 gives 1080 - 200 - 300 = 580.
    return {r.x() - origin.x(), origin.y() + origin.height() - r.y() - r.height(), r.width(), r.height()};
}

QRectF Screen::toQtGlobal(const Rect &r)
{
    const QRectF origin = originScreenGeometry();
    // The top edge becomes Qt's y: 580 + 300 = 880, and 1080 - 880 = 200.
    return {r.minX() + origin.x(), origin.y() + origin.height() - r.maxY(), r.width(), r.height()};
}

} // namespace platform
