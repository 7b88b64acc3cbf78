// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/views/skpimages.h"

#include "itemlabels/folderpopuplog.h"
#include "platform/data/bundle.h"

#include <QHash>

namespace SKPImages {

// Loads a picture by name, trying the @2x file first and the plain one when that is absent or
// fails to load, and keeps the result in an unlocked cache that calls from several threads must
// not share.
QImage named(const QString &name)
{
    static QHash<QString, QImage> cache;
    const auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    const platform::Bundle &bundle = platform::Bundle::main();
    QImage image;
    if (const QString retina = bundle.pathForResource(name + QStringLiteral("@2x"), QStringLiteral("png"));
        !retina.isEmpty() && image.load(retina))
        image.setDevicePixelRatio(2.0);
    else if (const QString plain = bundle.pathForResource(name, QStringLiteral("png")); !plain.isEmpty())
        image.load(plain);
    if (image.isNull())
        qCWarning(lcFolderPopup) << "No picture" << name << "in the resources";
    // Null images are cached too, so a missing picture is searched for and logged once.
    cache.insert(name, image);
    return image;
}

} // namespace SKPImages
