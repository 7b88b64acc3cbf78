// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/applicationfolders.h"

#include "appsupport/ovmanager.h"
#include "appsupport/corelog.h"
#include "platform/base/standardpaths.h"

#include <QDir>

namespace {

// Used when Info.plist has no bundle name: the folders must still be folders of their own, never
// the Application Support folder itself.
const QString kFallbackBundleName = QStringLiteral("Skiffpane");

QString applicationSupportBase()
{
    const QStringList folders = platform::StandardPaths::applicationSupportDirectories();
    if (!folders.isEmpty())
        return folders.first();
    const QString temporary = platform::StandardPaths::temporaryDirectory();
    qCWarning(lcCore) << "no Application Support folder; using the temporary folder" << temporary;
    return temporary;
}

QString applicationFolder(const QString &format)
{
    QString name = OVManager().bundleName();
    if (name.isEmpty()) {
        qCWarning(lcCore) << "the bundle has no CFBundleName; naming the application folders" << kFallbackBundleName;
        name = kFallbackBundleName;
    }
    return QDir::cleanPath(applicationSupportBase() + u'/' + format.arg(name));
}

} // namespace

QString defaultDocumentsFolderPath()
{
    return applicationFolder(QStringLiteral("%1"));
}

QString defaultSkpFolderPath()
{
    return applicationFolder(QStringLiteral("%1 Folders"));
}

QString customThemesFolderPath()
{
    return applicationFolder(QStringLiteral("%1 Custom Themes"));
}

QString userHomeFolderPath()
{
    // The freedesktop Trash lies in the data home, not in the home folder, so the home folder is
    // taken directly; the temporary folder's parent stands in when the system names none.
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home);
    const QString parent = QDir::cleanPath(platform::StandardPaths::temporaryDirectory() + QStringLiteral("/.."));
    qCWarning(lcCore) << "no home folder; using" << parent;
    return parent;
}
