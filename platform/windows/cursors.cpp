// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/cursors.h"

#include "platform/data/bundle.h"

#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QScreen>

#include <algorithm>

namespace platform {

namespace {
// On a scaled screen the twice-as-large picture, so that the cursor stays sharp.
QPixmap cursorPicture(const QString &name)
{
    qreal scale = 1.0;
    for (const QScreen *screen : QGuiApplication::screens())
        scale = std::max(scale, screen->devicePixelRatio());
    const Bundle &bundle = Bundle::main();
    if (scale > 1.0) {
        if (const QString path = bundle.pathForResource(name + QStringLiteral("@2x"), QStringLiteral("png")); !path.isEmpty()) {
            QPixmap pixmap(path);
            pixmap.setDevicePixelRatio(2.0);
            if (!pixmap.isNull())
                return pixmap;
        }
    }
    const QString path = bundle.pathForResource(name, QStringLiteral("png"));
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}
} // namespace

std::optional<QCursor> cursorNamed(const QString &name, QPoint hotSpot)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, cursorPicture(name));
    if (it->isNull())
        return std::nullopt;
    // The hot spot is in points, as the picture's size is.
    return QCursor(*it, hotSpot.x(), hotSpot.y());
}

} // namespace platform
