// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Qt's screens in the application's global coordinates: origin at the bottom-left corner of the
// first screen, y growing upward. This is the one place where screen and pointer positions are
// flipped between Qt's top-left, y-down desktop and those coordinates.

#include "platform/base/geometry.h"

#include <QList>
#include <QPointer>
#include <QScreen>
#include <QString>

namespace platform {

class Screen
{
public:
    /// An invalid screen (no QScreen behind it); its frames are empty.
    Screen() = default;
    explicit Screen(QScreen *screen);

    /// Every screen, the primary one first, then the others in Qt's order.
    [[nodiscard]] static QList<Screen> screens();

    [[nodiscard]] bool isValid() const { return !m_screen.isNull(); }
    [[nodiscard]] QScreen *qScreen() const { return m_screen.data(); }
    [[nodiscard]] QString name() const;
    /// The whole screen in global coordinates.
    [[nodiscard]] Rect frame() const;
    /// The part of the screen not reserved by panels (QScreen::availableGeometry).
    [[nodiscard]] Rect visibleFrame() const;
    /// Device pixels per point; 1.0 for an invalid screen.
    [[nodiscard]] double backingScaleFactor() const;

    /// The pointer location in global coordinates.
    [[nodiscard]] static Point mouseLocation();

    // Conversions between global coordinates and Qt's global (desktop) coordinates.
    [[nodiscard]] static Point fromQtGlobal(const QPointF &p);
    [[nodiscard]] static QPointF toQtGlobal(const Point &p);
    [[nodiscard]] static Rect fromQtGlobal(const QRectF &r);
    [[nodiscard]] static QRectF toQtGlobal(const Rect &r);

    friend bool operator==(const Screen &a, const Screen &b) { return a.m_screen == b.m_screen; }

private:
    QPointer<QScreen> m_screen;
};

} // namespace platform
