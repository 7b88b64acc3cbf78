// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/files/bookmark.h"

#include "platform/propertylist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>

#include <sys/stat.h>

namespace platform {

namespace {

const QString kVersionKey = QStringLiteral("SKPBookmarkVersion");
const QString kPathKey = QStringLiteral("path");
const QString kDeviceKey = QStringLiteral("device");
const QString kInodeKey = QStringLiteral("inode");
const QString kDirectoryKey = QStringLiteral("directory");

struct Identity {
    quint64 device = 0;
    quint64 inode = 0;
    bool directory = false;
};

std::optional<Identity> identityOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return Identity{quint64(st.st_dev), quint64(st.st_ino), S_ISDIR(st.st_mode)};
}

bool setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

QMutex s_accessMutex;
QHash<QString, int> s_accessCounts;

} // namespace

std::optional<QByteArray> Bookmark::create(const QString &path, QString *error)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const std::optional<Identity> id = canonical.isEmpty() ? std::nullopt : identityOf(canonical);
    if (!id) {
        setError(error, QStringLiteral("no item at %1").arg(path));
        return std::nullopt;
    }
    const QVariantMap map{
        {kVersionKey, kVersion},
        {kPathKey, canonical},
        // Stored as signed integers; the bits are kept exactly.
        {kDeviceKey, qint64(id->device)},
        {kInodeKey, qint64(id->inode)},
        {kDirectoryKey, id->directory},
    };
    return writePropertyList(map, PlistFormat::Binary, error);
}

std::optional<ResolvedBookmark> Bookmark::resolve(const QByteArray &data, const QStringList &candidates,
                                                  QString *error)
{
    if (data.isEmpty() || data.size() > kMaxSize) {
        setError(error, QStringLiteral("not bookmark data (%1 bytes)").arg(data.size()));
        return std::nullopt;
    }
    PlistReadOptions options;
    options.maxBytes = kMaxSize;
    options.maxDepth = 2;
    QString parseError;
    const std::optional<QVariant> plist = readPropertyList(data, &parseError, options);
    const std::optional<QVariantMap> map = plist ? plistDict(*plist) : std::nullopt;
    if (!map) {
        setError(error, QStringLiteral("damaged bookmark data: %1").arg(parseError));
        return std::nullopt;
    }
    const std::optional<qint64> version = plistInteger(*map, kVersionKey);
    const std::optional<QString> path = plistString(*map, kPathKey);
    const std::optional<qint64> device = plistInteger(*map, kDeviceKey);
    const std::optional<qint64> inode = plistInteger(*map, kInodeKey);
    const bool directory = plistBool(*map, kDirectoryKey).value_or(false);
    if (!version || *version < 1 || *version > kVersion) {
        setError(error, QStringLiteral("unknown bookmark version"));
        return std::nullopt;
    }
    if (!path || !device || !inode || !QDir::isAbsolutePath(*path) || path->contains(QChar(0))) {
        setError(error, QStringLiteral("damaged bookmark data: missing or invalid fields"));
        return std::nullopt;
    }
    const Identity recorded{quint64(*device), quint64(*inode), directory};
    const auto sameItem = [&](const std::optional<Identity> &id) {
        return id && id->device == recorded.device && id->inode == recorded.inode
               && id->directory == recorded.directory;
    };

    const QString recordedPath = QDir::cleanPath(*path);
    const std::optional<Identity> atPath = identityOf(recordedPath);
    if (sameItem(atPath))
        return ResolvedBookmark{recordedPath, false};
    for (const QString &candidate : candidates) {
        if (sameItem(identityOf(candidate)))
            return ResolvedBookmark{QFileInfo(candidate).absoluteFilePath(), true};
    }
    if (atPath && atPath->directory == recorded.directory)
        return ResolvedBookmark{recordedPath, true};
    setError(error, QStringLiteral("the bookmarked item %1 is gone").arg(recordedPath));
    return std::nullopt;
}

bool Bookmark::startAccessing(const QString &path)
{
    QMutexLocker lock(&s_accessMutex);
    ++s_accessCounts[path];
    return true;
}

void Bookmark::stopAccessing(const QString &path)
{
    QMutexLocker lock(&s_accessMutex);
    const auto it = s_accessCounts.find(path);
    if (it == s_accessCounts.end())
        return;
    if (--it.value() <= 0)
        s_accessCounts.erase(it);
}

int Bookmark::accessCount(const QString &path)
{
    QMutexLocker lock(&s_accessMutex);
    return s_accessCounts.value(path);
}

} // namespace platform
