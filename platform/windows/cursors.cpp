// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/cursors.h"

#include "platform/data/bundle.h"

#include <QHash>
#include <QPixmap>

namespace platform {

std::optional<QCursor> cursorNamed(const QString &name, QPoint hotSpot)
{
    static QHash<QString, QPixmap> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        const QString path = Bundle::main().pathForResource(name, QStringLiteral("png"));
        it = cache.insert(name, path.isEmpty() ? QPixmap() : QPixmap(path));
    }
    if (it->isNull())
        return std::nullopt;
    return QCursor(*it, hotSpot.x(), hotSpot.y());
}

} // namespace platform
