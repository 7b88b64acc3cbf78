// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/tagdots.h"

#include "appsupport/xattr.h"
#include "platform/graphics/graphicscontext.h"

namespace TagDots {

// Bridges to the tag service, which takes 64-bit numbers: the width needs only the count, so that
// many zeros are measured, while drawing widens each colour number in order.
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
    Xattr::drawTags(context, indexes, point);
}

} // namespace TagDots
