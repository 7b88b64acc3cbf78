// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/standardpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#include <atomic>

namespace platform::StandardPaths {

namespace {

// Answers where the program's data, settings, trash and temporary files lie, and where a file
// dialog should open. The XDG variables are read on each call; the one path kept between calls is
// the last dialog folder. dataHome() feeds both the support and the trash list, so a change of
// XDG_DATA_HOME moves both. These two flags empty the lists, while dataHome() itself pays no heed
// to them.
std::atomic<bool> g_emptySupport{false};
std::atomic<bool> g_emptyTrash{false};

// The XDG rule: a relative value is invalid and ignored.
QString xdgFolder(const char *variable, const QString &fallbackUnderHome)
{
    // An unset variable reads as an empty string, so unset and empty both take the fallback.
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + u'/' + fallbackUnderHome);
}

} // namespace

QString dataHome()
{
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString configHome()
{
    return xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config"));
}

QStringList applicationSupportDirectories()
{
    if (g_emptySupport)
        return {};
    return {dataHome()};
}

QStringList trashDirectories()
{
    if (g_emptyTrash)
        return {};
    return {dataHome() + QStringLiteral("/Trash")};
}

QString temporaryDirectory()
{
    return QDir::cleanPath(QDir::tempPath());
}

void setEmptyForTesting(bool applicationSupport, bool trash)
{
    g_emptySupport = applicationSupport;
    g_emptyTrash = trash;
}

namespace {

QString &lastDialogFolder()
{
    static QString folder;
    return folder;
}

} // namespace

QString dialogStartFolder()
{
    const QString &last = lastDialogFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void rememberDialogChoice(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    // A path that does not exist yet is no folder, so a new name such as /home/a/new.txt records
    // /home/a.
    lastDialogFolder() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

} // namespace platform::StandardPaths
