// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/screens/screenchanges.h"

#include <QGuiApplication>
#include <QScreen>

namespace platform {

// Merges Qt's screen signals into one queued signal. The constructor hooks the application and the
// screens already present, and later screens are hooked as they arrive; every hook ends in
// schedule(), which keeps at most one emission waiting. The application object must exist before
// the first call of instance().
ScreenChanges &ScreenChanges::instance()
{
    static ScreenChanges *changes = new ScreenChanges; // lives as long as the application
    return *changes;
}

ScreenChanges::ScreenChanges()
{
    auto *app = qGuiApp;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        schedule();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this] { schedule(); });
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this] { schedule(); });
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
}

void ScreenChanges::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this] { schedule(); });
    connect(screen, &QScreen::availableGeometryChanged, this, [this] { schedule(); });
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this] { schedule(); });
}

void ScreenChanges::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before emitting, so a change caused by a slot queues another signal instead of
        // being lost.
        m_pending = false;
        Q_EMIT changed();
    }, Qt::QueuedConnection);
}

} // namespace platform
