// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/corvalocalizable.h"

#include "framework/corvaresources_p.h"
#include "platform/data/bundle.h"
#include "framework/frameworklog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace corva {

// Looks up a key in one of two string tables, opening the resource bundle for each call and
// releasing it when the call returns. The public functions hand the bundle, possibly null,
// straight to lookup, so a missing folder gives a null string instead of a failure. All that
// survives between calls is the set of paths already reported missing, which a mutex guards.
std::unique_ptr<platform::Bundle> openResourcesBundle()
{
    const QString path = corvaResourcesBundlePath();
    if (QFileInfo(path).isDir())
        return std::make_unique<platform::Bundle>(path);
    // One line per missing location, not one per lookup.
    static QMutex mutex;
    static QSet<QString> reported;
    QMutexLocker lock(&mutex);
    if (!reported.contains(path)) {
        reported.insert(path);
        qCWarning(lcFramework) << "The framework's resource bundle is missing:" << path;
    }
    return nullptr;
}

QString lookup(const platform::Bundle *bundle, const QString &key, const QString &table)
{
    // Null here stays distinct from a missing key, which answers the key itself.
    if (!bundle)
        return {};
    return bundle->localizedString(key, QString(), table);
}

} // namespace corva

QString corvaResourcesBundlePath()
{
    return QDir::cleanPath(platform::Bundle::mainBundlePath() + QStringLiteral("/CorvaResources.bundle"));
}

QString CorvaLocalizable(const QString &key)
{
    const auto bundle = corva::openResourcesBundle();
    return corva::lookup(bundle.get(), key, QStringLiteral("CorvaLocalizable"));
}

QString CorvaEmojiLocalizable(const QString &key)
{
    const auto bundle = corva::openResourcesBundle();
    return corva::lookup(bundle.get(), key, QStringLiteral("Emoji"));
}
