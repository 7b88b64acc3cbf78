// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/documents/notefileactions.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/documentslog.h"
#include "core/documents/ktdocument.h"
#include "framework/ktpath.h"
#include "platform/storage/fileoperations.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace KTNoteFileActions {

namespace {

std::function<bool(const QString &, QString *)> &trashSlot()
{
    static std::function<bool(const QString &, QString *)> trash;
    return trash;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QString renamedPath(const QString &currentPath, const QString &name)
{
    const QString current = withoutTrailingSlash(currentPath);
    const QString extension = KTPath::pathExtension(current);
    const QString file = KTPath::safeFilename(name) + (extension.isEmpty() ? QString() : u'.' + extension);
    const QString path = KTPath::appendingPathComponent(QFileInfo(current).path(), file);
    if (path == current)
        return path;
    return KTPath::uniquePathForFolder(path);
}

RenameResult renameNoteFile(KTDocument &document, const QString &name)
{
    RenameResult result;
    const QString current = withoutTrailingSlash(document.fileURL().toLocalFile());
    result.path = current;
    if (name.trimmed().isEmpty() || KTPath::safeFilename(name).trimmed().isEmpty()) {
        result.outcome = RenameOutcome::Refused;
        return result;
    }
    const QString target = renamedPath(current, name);
    if (target == current) {
        result.outcome = RenameOutcome::Unchanged;
        return result;
    }
    // Never over another file: a file that took the name meanwhile keeps it.
    if (!platform::FileOperations::moveItem(current, target, &result.error)) {
        qCWarning(lcDocuments).noquote() << QStringLiteral("cannot rename %1 to %2: %3").arg(current, target, result.error);
        result.outcome = RenameOutcome::Failed;
        return result;
    }
    // utimensat also dates a package directory, which QFile cannot open.
    const QByteArray encoded = QFile::encodeName(target);
    if (::utimensat(AT_FDCWD, encoded.constData(), nullptr, 0) != 0)
        qCWarning(lcDocuments).noquote() << QStringLiteral("cannot date %1: %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    // The document follows its file, and the date recorded is the file's: the next save writes the
    // new file, and the rescan of the folder sees nothing foreign in the move.
    document.setFileURL(QUrl::fromLocalFile(target));
    const QDateTime date = platform::Document::modificationDateOfItem(document.fileURL());
    document.setFileModificationDate(date);
    document.setModificationDate(date);
    document.rememberFileOnDisk();
    result.outcome = RenameOutcome::Renamed;
    result.path = target;
    return result;
}

bool moveToTrash(const QString &path, QString *error)
{
    if (trashSlot())
        return trashSlot()(path, error);
    QFile file(path);
    if (!file.moveToTrash()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // Where no trash folder can be made (a data folder that cannot be created), Qt moves the
    // item into files/ of the current folder and reports success: put it back and say so.
    const QString landed = file.fileName();
    if (QFileInfo(landed).isRelative()) {
        const QString stray = QFileInfo(landed).absoluteFilePath();
        const bool back = QFile::rename(stray, path);
        const QString files = QFileInfo(stray).absolutePath();
        const QString info = QFileInfo(files).absolutePath() + QStringLiteral("/info");
        QFile::remove(info + u'/' + QFileInfo(stray).fileName() + QStringLiteral(".trashinfo"));
        // Only emptied folders go: rmdir leaves anything else that stands there.
        QDir().rmdir(files);
        QDir().rmdir(info);
        qCWarning(lcDocuments).noquote() << QStringLiteral("no trash folder could be made; %1 %2")
                                                .arg(path, back ? QStringLiteral("stays where it was")
                                                                : QStringLiteral("was left at %1").arg(stray));
        if (error)
            *error = QStringLiteral("No trash folder could be made.");
        return false;
    }
    return true;
}

void setTrashForTesting(std::function<bool(const QString &path, QString *error)> trash)
{
    trashSlot() = std::move(trash);
}

void moveNoteToTrash(KTDocument &document, const std::function<void(bool trashed, const QString &error)> &done)
{
    QPointer<KTDocument> held(&document);
    document.saveToURL(document.fileURL(), document.fileType(), platform::SaveOperation::Save,
                       [held, done](const std::optional<platform::DocumentError> &error) {
                           if (!held)
                               return;
                           const auto report = [&done](bool trashed, const QString &reason) {
                               if (done)
                                   done(trashed, reason);
                           };
                           if (error) {
                               report(false, error->message);
                               return;
                           }
                           // Read only now: the save may have turned the note into a package.
                           const QString path = withoutTrailingSlash(held->fileURL().toLocalFile());
                           QString reason;
                           if (!moveToTrash(path, &reason)) {
                               qCWarning(lcDocuments).noquote()
                                   << QStringLiteral("error: couldn't move %1 to the trash. This is often a sign of a permissions error.").arg(path);
                               qCWarning(lcDocuments).noquote() << reason;
                               report(false, reason);
                               return;
                           }
                           held->deleteDocument();
                           report(true, {});
                       });
}

bool isInsideFolder(const QString &path, const QString &folder)
{
    // Where the note's entry stands decides, not where a link standing there leads: a link kept
    // among the notes is one of them, and its Trash takes the link, not the file it points to.
    const QString parent = QFileInfo(withoutTrailingSlash(path)).absolutePath();
    return KTDocumentController::isSameFolder(parent, folder) || KTDocumentController::isInsideFolder(parent, folder);
}

} // namespace KTNoteFileActions
