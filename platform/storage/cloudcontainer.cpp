// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/cloudcontainer.h"

#include "platform/base/log.h"
#include "platform/base/notificationcenter.h"
#include "platform/data/userdefaults.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace platform {

// Derives an account identity from the folder named in the user defaults and announces when it
// changes. The path is read from the defaults at each use; the state kept here is the last token
// and the file watcher. Folder events and setFolderPath() both end in checkIdentity(), which
// renews the watch, compares a fresh token with the last one and, if they differ, emits the signal
// and then posts the notification.
CloudContainer::CloudContainer(QObject *parent) : QObject(parent)
{
    // The folder found at the start is the baseline, so it is not announced as a change.
    m_lastToken = ubiquityIdentityToken();
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, &CloudContainer::checkIdentity);
    watchFolder();
}

CloudContainer::~CloudContainer() = default;

CloudContainer &CloudContainer::defaultContainer()
{
    static CloudContainer *container = new CloudContainer; // lives as long as the process
    return *container;
}

QString CloudContainer::folderPath() const
{
    return UserDefaults::standard().stringForKey(folderPathKey);
}

void CloudContainer::setFolderPath(const QString &path)
{
    // A relative path is stored as an absolute one, so its meaning does not shift with the working
    // directory.
    if (path.isEmpty())
        UserDefaults::standard().removeObjectForKey(folderPathKey);
    else
        UserDefaults::standard().setString(QFileInfo(path).absoluteFilePath(), folderPathKey);
    checkIdentity();
}

namespace {

std::optional<QByteArray> identityTokenOf(const QString &folder)
{
    if (folder.isEmpty())
        return std::nullopt;
    // Links are resolved, so two paths to one folder give the same token; a missing folder gives
    // an empty path.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    struct stat st {};
    if (canonical.isEmpty() || ::stat(QFile::encodeName(canonical).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    // The same path made anew is another folder (another inode), as a new account would be.
    const QByteArray identity = canonical.toUtf8() + '\0' + QByteArray::number(quint64(st.st_dev)) + ':'
                                + QByteArray::number(quint64(st.st_ino));
    return QCryptographicHash::hash(identity, QCryptographicHash::Sha256);
}

} // namespace

std::optional<QByteArray> CloudContainer::ubiquityIdentityToken() const
{
    return identityTokenOf(folderPath());
}

std::optional<QString> CloudContainer::URLForUbiquityContainerIdentifier(const QString &identifier) const
{
    return URLForFolder(folderPath(), identifier);
}

std::optional<QString> CloudContainer::URLForFolder(const QString &named, const QString &identifier)
{
    if (!identityTokenOf(named))
        return std::nullopt;
    // Links stay in the path handed out; the canonical form serves the token alone.
    const QString folder = QFileInfo(named).absoluteFilePath();
    if (identifier.isEmpty())
        return folder;
    // An identifier names a folder inside the container, never a path elsewhere.
    if (identifier.contains(u'/') || identifier == QLatin1String(".") || identifier == QLatin1String(".."))
        return std::nullopt;
    // Built as text: the subfolder is neither created nor checked. Folder /sync with identifier
    // notes gives /sync/notes.
    return folder + u'/' + identifier;
}

std::optional<QString> CloudContainer::documentsFolderPath() const
{
    return documentsFolderPathOf(folderPath());
}

std::optional<QString> CloudContainer::documentsFolderPathOf(const QString &folder)
{
    const std::optional<QString> container = URLForFolder(folder);
    if (!container)
        return std::nullopt;
    return *container + QStringLiteral("/Documents");
}

bool CloudContainer::isUbiquitousItemDownloaded(const QString &)
{
    return true;
}

bool CloudContainer::startDownloadingUbiquitousItem(const QString &)
{
    return true;
}

void CloudContainer::checkIdentity()
{
    // Renewed on each check because QFileSystemWatcher drops a folder that is removed, and one
    // made anew has to be added again.
    watchFolder();
    const std::optional<QByteArray> token = ubiquityIdentityToken();
    // A file added to the folder also wakes the watcher, but path, device and inode stay the same,
    // so the check ends here.
    if (token == m_lastToken)
        return;
    // Stored before announcing, so a slot that checks again finds equal tokens and stops.
    m_lastToken = token;
    if (!token && !folderPath().isEmpty())
        qCWarning(lcPlatform) << "the synced folder" << folderPath() << "is gone: no account";
    Q_EMIT identityDidChange();
    NotificationCenter::defaultCenter().post(identityDidChangeNotification, this);
}

void CloudContainer::watchFolder()
{
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    const QString folder = folderPath();
    if (folder.isEmpty())
        return;
    // The parent tells of the folder's removal or return; the folder itself of its replacement.
    QStringList paths;
    const QFileInfo info(folder);
    if (info.isDir())
        paths << info.absoluteFilePath();
    if (QFileInfo(info.absolutePath()).isDir())
        paths << info.absolutePath();
    // With both the folder and its parent missing nothing is watched, and the next look comes from
    // a call to checkIdentity() or setFolderPath().
    if (!paths.isEmpty())
        m_watcher.addPaths(paths);
}

} // namespace platform
