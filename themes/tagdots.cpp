// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/tagdots.h"

#include "core/tags/xattr.h"
#include "platform/graphicscontext.h"

namespace TagDots {

double widthForTags(qsizetype count)
{
    return Xattr::widthForTags(QList<qint64>(count, 0));
}

void drawTags(platform::GraphicsContext &context, const QList<int> &colorIndexes, platform::Point point)
{
    QList<qint64> indexes;
    indexes.reserve(colorIndexes.size());
    for (int i : colorIndexes)
        indexes.append(i);
    // The tag service draws into the current context; the tab's own context is made current for it.
    platform::GraphicsContext::saveCurrent();
    platform::GraphicsContext::setCurrent(&context);
    Xattr::drawTags(indexes, point);
    platform::GraphicsContext::restoreCurrent();
}

} // namespace TagDots
