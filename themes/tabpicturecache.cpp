// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/tabpicturecache.h"

#include <QCache>
#include <QHashFunctions>
#include <QMutex>

namespace TabPictureCache {

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.anchor, key.scale, key.pictures[0], key.pictures[1], key.pictures[2], key.pictures[3]);
}

namespace {

// Far more than the distinct looks of a folder (a tab bitmap is some tens of KB), far less than a
// bitmap per tab of a large one.
constexpr qsizetype kMaxBytes = qsizetype(32) << 20;

QMutex g_mutex;

QCache<Key, QImage> &cache()
{
    static QCache<Key, QImage> kept(kMaxBytes);
    return kept;
}

} // namespace

QImage picture(const Key &key, const std::function<QImage()> &make)
{
    {
        QMutexLocker lock(&g_mutex);
        if (const QImage *hit = cache().object(key))
            return *hit;
    }
    QImage made = make();
    if (made.isNull())
        return made;
    QMutexLocker lock(&g_mutex);
    cache().insert(key, new QImage(made), std::max<qsizetype>(made.sizeInBytes(), 1));
    return made;
}

void clear()
{
    QMutexLocker lock(&g_mutex);
    cache().clear();
}

} // namespace TabPictureCache
