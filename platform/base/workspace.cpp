// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/workspace.h"

#include "platform/base/log.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>
#include <QStandardPaths>

namespace platform::Workspace {

namespace {

// Opens URLs and files through an external opener, asks the file manager over D-Bus to show items,
// and plays the alert sound. openFile() checks its path and passes on to openURL(), which finds
// and starts the opener; revealInFileManager() tries D-Bus first and falls back to openFile(). The
// outside calls first look for a replacement in this one shared set, guarded by its mutex. The
// replacement is copied under the lock and called after its release, so it may itself set hooks
// without a deadlock.
struct Hooks {
    QMutex mutex;
    Launcher launcher;
    RevealCall reveal;
    RevealCall properties;
    std::function<void(int)> sound;
    QString opener;
};

// Built on first use, so it does not depend on the order in which statics are initialised.
Hooks &hooks()
{
    static Hooks h;
    return h;
}

// True says only that the program started: its exit code is not waited for.
bool startDetached(const QString &program, const QStringList &arguments)
{
    Launcher launcher;
    {
        QMutexLocker lock(&hooks().mutex);
        launcher = hooks().launcher;
    }
    if (launcher)
        return launcher(program, arguments);
    return QProcess::startDetached(program, arguments);
}

QString openerPath()
{
    {
        QMutexLocker lock(&hooks().mutex);
        if (!hooks().opener.isEmpty())
            return hooks().opener;
    }
    // Searched anew on each call, so an opener installed while the program runs is found.
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

bool callFileManager(const QStringList &fileUrls, const QString &method = QStringLiteral("ShowItems"))
{
    RevealCall reveal;
    {
        QMutexLocker lock(&hooks().mutex);
        // The method name picks the hook too: ShowItems takes the reveal one, another name the
        // properties one.
        reveal = method == QLatin1String("ShowItems") ? hooks().reveal : hooks().properties;
    }
    if (reveal)
        return reveal(fileUrls);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), method);
    // Both methods expect a startup id after the URLs; it is sent empty, since without it the
    // signature would not match.
    call << fileUrls << QString();
    // Blocks the calling thread for up to five seconds; a timeout also comes back as an error
    // message and so gives false.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        qCDebug(lcPlatform) << "file manager call failed:" << reply.errorName() << reply.errorMessage();
        return false;
    }
    return true;
}

} // namespace

bool openURL(const QUrl &url)
{
    // A bare path such as /tmp/a.txt parses as a valid URL without a scheme, so validity alone is
    // not enough.
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCWarning(lcPlatform) << "not opening what is not a URL:" << url.toString();
        return false;
    }
    const QString opener = openerPath();
    if (opener.isEmpty()) {
        qCWarning(lcPlatform) << "cannot open" << url.toString() << "- xdg-open is not installed";
        return false;
    }
    // One argument, fully encoded: it cannot start with '-' (a scheme starts with a letter) nor
    // carry blanks or quotes into the opener.
    if (!startDetached(opener, {QString::fromLatin1(url.toEncoded())})) {
        qCWarning(lcPlatform) << "cannot start" << opener << "for" << url.toString();
        return false;
    }
    return true;
}

bool openFile(const QString &path)
{
    const QFileInfo info(path);
    // A relative path is refused even if it exists, as its meaning would hang on the working
    // directory. exists() follows links, so a link whose target is gone counts as absent.
    if (path.isEmpty() || !info.isAbsolute() || !info.exists()) {
        qCWarning(lcPlatform) << "cannot open a file that is not there:" << path;
        return false;
    }
    return openURL(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool revealInFileManager(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.exists()) {
        qCWarning(lcPlatform) << "cannot show a file that is not there:" << path;
        return false;
    }
    const QString url = QString::fromLatin1(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    if (callFileManager({url}))
        return true;
    return openFile(info.absolutePath());
}

bool showFileProperties(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isAbsolute() || !info.exists()) {
        qCWarning(lcPlatform) << "cannot show the properties of a file that is not there:" << path;
        return false;
    }
    const QString url = QString::fromLatin1(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    // There is no fallback here, as opening the folder would not show the properties.
    return callFileManager({url}, QStringLiteral("ShowItemProperties"));
}

bool isFilePackageAtPath(const QString &path)
{
    // No folder is opaque here: a package is a folder whose extension says it is one.
    static const QStringList extensions = {QStringLiteral("app"), QStringLiteral("bundle"), QStringLiteral("framework"),
                                           QStringLiteral("plugin"), QStringLiteral("rtfd"), QStringLiteral("pkg"),
                                           QStringLiteral("kext"), QStringLiteral("notesthemebundle")};
    const QFileInfo info(path);
    // suffix() is what follows the last dot: Notes.APP matches, x.app.old does not, and neither
    // does a plain file named x.app.
    return info.isDir() && extensions.contains(info.suffix(), Qt::CaseInsensitive);
}

void playSystemSound(int identifier)
{
    std::function<void(int)> sound;
    {
        QMutexLocker lock(&hooks().mutex);
        sound = hooks().sound;
    }
    // The identifier reaches only a replacement; the beep is the same for every identifier.
    if (sound)
        sound(identifier);
    else
        QApplication::beep();
}

void setPropertiesCallForTesting(RevealCall call)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().properties = std::move(call);
}

void setSoundForTesting(std::function<void(int identifier)> sound)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().sound = std::move(sound);
}

void setLauncherForTesting(Launcher launcher)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().launcher = std::move(launcher);
}

void setRevealCallForTesting(RevealCall call)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().reveal = std::move(call);
}

void setOpenerForTesting(const QString &programPath)
{
    QMutexLocker lock(&hooks().mutex);
    hooks().opener = programPath;
}

} // namespace platform::Workspace
