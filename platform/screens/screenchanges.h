// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One signal for every change of the screen configuration: a screen added or removed, the primary
// screen changed, a screen's geometry or usable area changed. A burst of changes (a monitor
// plugged in moves and resizes several screens) comes out as one signal on the next event-loop turn.

#include <QObject>

class QScreen;

namespace platform {

class ScreenChanges : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static ScreenChanges &instance();

Q_SIGNALS:
    void changed();

private:
    ScreenChanges();
    void watch(QScreen *screen);
    void schedule();

    bool m_pending = false;
};

} // namespace platform
