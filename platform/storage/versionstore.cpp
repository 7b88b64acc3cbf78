// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/versionstore.h"

#include "platform/files/extendedattributes.h"
#include "platform/files/filenames.h"
#include "platform/base/log.h"
#include "platform/text/filewrapper.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

namespace platform {

namespace {

// "<yyyyMMddTHHmmsszzzZ>-<n>--<original name>": sorts by time, n separates versions of one moment.
const QString kStampFormat = QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'");
// The first occurrence ends the stamp and counter, so the original name may contain it:
// "20240501T100000000Z-1--a--b.txt" gives "a--b.txt".
const QString kSeparator = QStringLiteral("--");

// A package path may end in a slash, for which QFileInfo::fileName() would be empty. The root "/"
// stays as it is.
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The identifier becomes a folder name below the root, and that folder can be deleted recursively,
// so a stored attribute of another form is ignored.
bool isValidIdentifier(const QByteArray &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{8,64}$"));
    return pattern.match(QString::fromLatin1(id)).hasMatch();
}

// Names that do not follow the pattern give nothing, so stray files are neither listed nor pruned.
std::optional<FileVersion> parseEntry(const QString &folder, const QString &name)
{
    const qsizetype split = name.indexOf(kSeparator);
    if (split < 0 || name.startsWith(u'.'))
        return std::nullopt;
    const QString stamp = name.left(split).section(u'-', 0, 0);
    QDateTime date = QDateTime::fromString(stamp, kStampFormat);
    if (!date.isValid())
        return std::nullopt;
    // The "Z" in the format is a quoted literal, so the parsed time counts as local. This relabels
    // it without shifting the clock time: 10:00 stays 10:00, now in UTC.
    date.setTimeSpec(Qt::UTC);
    return FileVersion{folder + u'/' + name, name.mid(split + kSeparator.size()), date};
}

// Compared as a number, so that version 12 of one millisecond sorts after version 2, which text
// order would reverse.
int counterOf(const FileVersion &version)
{
    return QFileInfo(version.path).fileName().section(kSeparator, 0, 0).section(u'-', 1, 1).toInt();
}

// The versions in an item's folder, oldest first; the counter after the stamp orders one millisecond.
QList<FileVersion> versionsInFolder(const QString &folder)
{
    QList<FileVersion> versions;
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot))
        if (std::optional<FileVersion> version = parseEntry(folder, name))
            versions.append(*version);
    std::sort(versions.begin(), versions.end(), [](const FileVersion &a, const FileVersion &b) {
        if (a.modificationDate != b.modificationDate)
            return a.modificationDate < b.modificationDate;
        return counterOf(a) < counterOf(b);
    });
    return versions;
}

} // namespace

VersionStore::VersionStore(const QString &root) : m_root(withoutTrailingSlash(root)) {}

// An identifier stored on the item wins, so versions stay with it after a rename. Otherwise it is
// derived from the path without its last extension, "/d/notes" for "/d/notes.txt", and recorded on
// the item. Where attributes are not supported, the same path still gives the same identifier on
// every call.
QString VersionStore::identifierOfItem(const QString &path)
{
    const QString item = withoutTrailingSlash(QFileInfo(path).absoluteFilePath());
    if (const std::optional<QByteArray> stored = getXattr(item, identifierAttribute); stored && isValidIdentifier(*stored))
        return QString::fromLatin1(*stored);
    const QFileInfo info(item);
    const QString base = info.path() + u'/' + info.completeBaseName();
    const QByteArray id = QCryptographicHash::hash(base.toUtf8(), QCryptographicHash::Sha1).toHex().left(32);
    XattrError error;
    if (!setXattr(item, identifierAttribute, id, &error) && error.kind != XattrError::Unsupported)
        qCDebug(lcPlatform) << "cannot record the version identifier of" << item << ":" << error.message;
    return QString::fromLatin1(id);
}

// Not a pure lookup: the first call for an item may write the identifier attribute to it.
QString VersionStore::folderOfItem(const QString &path) const
{
    return m_root + u'/' + identifierOfItem(path);
}

// The item decides the folder and the name, while the bytes come from the contents, which may lie
// elsewhere. They are read before the version folder is created, so unreadable contents leave no
// empty folder behind.
std::optional<FileVersion> VersionStore::addVersionOfItemAtURL(const QUrl &url, const QUrl &contentsURL, QString *error)
{
    const QString item = withoutTrailingSlash(url.toLocalFile());
    const QString contents = withoutTrailingSlash(contentsURL.toLocalFile());
    QString message;
    const std::optional<FileWrapper> wrapper = FileWrapper::read(contents, &message);
    if (!wrapper) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(contents, message);
        return std::nullopt;
    }
    const QString folder = folderOfItem(item);
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot create the version folder %1").arg(folder);
        return std::nullopt;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString stamp = now.toString(kStampFormat);
    const QString originalName = QFileInfo(item).fileName();
    QString target;
    for (int n = 1;; ++n) {
        // All arguments go into one arg() call, so a "%1" inside the file name is not taken for a
        // placeholder.
        target = QStringLiteral("%1/%2-%3%4%5").arg(folder, stamp, QString::number(n), kSeparator, originalName);
        // exists() follows links and is false for a dangling one, hence the separate test for a
        // link.
        if (!QFileInfo::exists(target) && !QFileInfo(target).isSymLink())
            break;
    }
    if (!wrapper->write(target, &message)) {
        if (error)
            *error = QStringLiteral("cannot store a version of %1: %2").arg(item, message);
        return std::nullopt;
    }
    // Pruning follows the successful write, so a failed store costs no older version.
    prune(folder);
    return parseEntry(folder, QFileInfo(target).fileName());
}

QList<FileVersion> VersionStore::otherVersionsOfItemAtURL(const QUrl &url) const
{
    // An item without a version folder gives an empty list.
    return versionsInFolder(folderOfItem(withoutTrailingSlash(url.toLocalFile())));
}

// The version is read completely before the item is written, so an unreadable version leaves the
// item untouched. The stored version itself stays in place.
bool VersionStore::replaceItemAtURL(const FileVersion &version, const QUrl &url, QString *error) const
{
    QString message;
    const std::optional<FileWrapper> wrapper = FileWrapper::read(version.path, &message);
    if (!wrapper || !wrapper->write(writeTargetOf(withoutTrailingSlash(url.toLocalFile())), &message)) {
        if (error)
            *error = QStringLiteral("cannot restore %1: %2").arg(version.path, message);
        return false;
    }
    return true;
}

bool VersionStore::removeOtherVersionsOfItemAtURL(const QUrl &url, QString *error) const
{
    QDir folder(folderOfItem(withoutTrailingSlash(url.toLocalFile())));
    // No folder means there are no versions, which counts as success.
    if (!folder.exists() || folder.removeRecursively())
        return true;
    if (error)
        *error = QStringLiteral("cannot remove the versions in %1").arg(folder.path());
    return false;
}

void VersionStore::prune(const QString &folder) const
{
    const QList<FileVersion> versions = versionsInFolder(folder);
    // The list is oldest first, so with a maximum of 3 and 5 versions, indexes 0 and 1 go. A
    // failed removal is only logged, and the version comes up again at the next prune.
    for (qsizetype i = 0; i + m_maximumVersions < versions.size(); ++i) {
        const QString path = versions[i].path;
        const bool removed = QFileInfo(path).isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed)
            qCWarning(lcPlatform) << "cannot remove the old version" << path;
    }
}

} // namespace platform
