// SPDX-License-Identifier: GPL-3.0-or-later
#include "preferences/loginitem.h"

#include "editions/launcheredition.h"
#include "platform/data/atomicfile.h"
#include "settings/preferenceslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace LoginItem {

// Turns start at login on and off by writing or deleting one desktop entry per launcher. The entry
// itself is the state: setEnabled() changes it and isEnabled() looks for it, both through
// autostartEntryPath(), so they must be given the same launcher identifier. The launcher's path
// goes into the entry through execArgument().
QString launcherIdentifierForBundleID(const QString &applicationIdentifier)
{
    // The launcher reads the same table to know which application it starts.
    for (const LauncherEdition &edition : kLauncherEditions) {
        if (applicationIdentifier == edition.applicationIdentifier)
            return edition.launcherIdentifier.toString();
    }
    return kLauncherEditions.front().launcherIdentifier.toString();
}

QString defaultLauncherPath()
{
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("skiffpane-launcher"));
}

QString autostartEntryPath(const QString &launcherIdentifier)
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/autostart/") + launcherIdentifier + QStringLiteral(".desktop");
}

QString execArgument(const QString &path)
{
    // Inside a quoted argument ", `, $ and \ take a backslash; the value's own string escaping
    // then doubles every backslash, and % is the field-code character.
    QString quoted;
    quoted.reserve(path.size() + 8);
    for (const QChar c : path) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    // This must follow the loop, so that the backslashes added there are doubled too: /a$b becomes
    // /a\$b and then /a\\$b. A backslash in the path itself ends up as four.
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'%', QStringLiteral("%%"));
    return u'"' + quoted + u'"';
}

bool setEnabled(const QString &launcherIdentifier, const QString &launcherPath, bool enabled)
{
    const QString entryPath = autostartEntryPath(launcherIdentifier);
    if (!enabled) {
        // exists() follows links and is false for a dangling one, so a broken link is looked for
        // separately and still gets removed. With nothing there, the entry is already off and that
        // counts as success.
        if (!QFileInfo::exists(entryPath) && !QFileInfo(entryPath).isSymLink())
            return true;
        if (QFile::remove(entryPath))
            return true;
        qCWarning(lcPreferences) << "cannot remove the autostart entry" << entryPath;
        return false;
    }

    // The path has to fit on the one Exec line; a line break in it would end that line early.
    const bool printable = std::all_of(launcherPath.cbegin(), launcherPath.cend(),
                                       [](QChar c) { return c.isPrint(); });
    if (!QFileInfo(launcherPath).isAbsolute() || !printable) {
        qCWarning(lcPreferences) << "the launcher path cannot start at login:" << launcherPath;
        return false;
    }
    if (!QDir().mkpath(QFileInfo(entryPath).absolutePath())) {
        qCWarning(lcPreferences) << "cannot create the autostart folder for" << entryPath;
        return false;
    }
    // arg() fills %1 once and does not look into the inserted text, so percent signs doubled by
    // execArgument() stay doubled.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Skiffpane Launcher\n"
                                         "Exec=%1\n"
                                         "X-GNOME-Autostart-enabled=true\n"
                                         "NoDisplay=true\n")
                              .arg(execArgument(launcherPath));
    QString error;
    if (!platform::writeFileAtomically(entryPath, entry.toUtf8(), &error)) {
        qCWarning(lcPreferences).noquote() << "cannot write the autostart entry:" << error;
        return false;
    }
    return true;
}

bool isEnabled(const QString &launcherIdentifier)
{
    // isFile() follows links, so a folder or a dangling link of that name counts as off.
    return QFileInfo(autostartEntryPath(launcherIdentifier)).isFile();
}

} // namespace LoginItem
