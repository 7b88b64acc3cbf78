// SPDX-License-Identifier: GPL-3.0-or-later
// A note document's life after opening: saving with the RTF/RTFD switch, reverting, closing,
// Find Notes, and the commands passed on to the window controller.
#include "core/documents/documentslog.h"
#include "core/documents/ktdocument.h"
#include "core/documents/textsearch.h"
#include "framework/ktpath.h"
#include "platform/documents/findpasteboard.h"
#include "platform/files/extendedattributes.h"
#include "platform/files/filenames.h"
#include "platform/storage/versionstore.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using platform::DocumentError;

namespace {

// Tags and the Finder label live in these attributes; a note keeps them across the switch.
const QStringList kCarriedAttributes = {QStringLiteral("com.apple.metadata:_kMDItemUserTags"),
                                        QStringLiteral("com.apple.FinderInfo")};

QString withExtension(const QString &path, const QString &extension)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const QFileInfo info(p);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? p : p.left(p.size() - suffix.size() - 1);
    return base + u'.' + extension;
}

QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

bool removeItem(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

struct StatOf {
    QDateTime modified;
    qint64 size = -1;
    quint64 inode = 0;
    mode_t mode = 0;
};

std::optional<StatOf> statOf(const QString &path, bool followLink = false)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((followLink ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return std::nullopt;
    const qint64 ms = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return StatOf{QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC), qint64(st.st_size), quint64(st.st_ino), st.st_mode};
}

} // namespace

KTDocument::DiskStamp KTDocument::diskStampOf(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    DiskStamp stamp;
    const std::optional<StatOf> item = statOf(p);
    if (!item)
        return stamp;
    stamp.modified = item->modified;
    stamp.size = item->size;
    stamp.inode = item->inode;
    // A package's text may be rewritten in place without its folder changing, and a linked file
    // without its link changing. Told from the item's own stat; only a link needs a look at what it
    // points to.
    std::optional<StatOf> text;
    const std::optional<StatOf> target = S_ISLNK(item->mode) ? statOf(p, true) : std::nullopt;
    if (S_ISDIR(item->mode) || (target && S_ISDIR(target->mode)))
        text = statOf(p + QStringLiteral("/TXT.rtf"));
    else if (target)
        text = target;
    if (text) {
        stamp.textModified = text->modified;
        stamp.textSize = text->size;
        stamp.textInode = text->inode;
    }
    return stamp;
}

bool KTDocument::keepTextAsVersion(QString *error)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!m_versionStore)
        return fail(QStringLiteral("no version store"));
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return fail(QStringLiteral("no room for a scratch copy: %1").arg(scratch.errorString()));
    QString own = fileURL().toLocalFile();
    while (own.size() > 1 && own.endsWith(u'/'))
        own.chop(1);
    const QUrl copy = QUrl::fromLocalFile(scratch.path() + u'/' + QFileInfo(own).fileName());
    // Writing the copy must not pass the note for saved.
    const bool dirty = m_model && m_model->isDirty();
    std::optional<DocumentError> failure;
    saveToURL(copy, fileType(), platform::SaveOperation::SaveTo,
              [&failure](const std::optional<DocumentError> &e) { failure = e; });
    if (m_model)
        m_model->setDirty(dirty);
    if (failure)
        return fail(failure->message);
    // The copy may have become a package (or a file) on the way.
    QString written;
    for (const QString &entry : QDir(scratch.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        written = scratch.path() + u'/' + entry;
    if (written.isEmpty())
        return fail(QStringLiteral("nothing was written"));
    QString versionError;
    if (!m_versionStore->addVersionOfItemAtURL(fileURL(), QUrl::fromLocalFile(written), &versionError))
        return fail(versionError);
    return true;
}

void KTDocument::keepChangedFileBeforeOverwriting(const QString &path)
{
    if (!m_diskStamp.isValid())
        return;
    const DiskStamp now = diskStampOf(path);
    if (!now.isValid() || now == m_diskStamp)
        return;
    QString error = QStringLiteral("no version store");
    const bool kept = m_versionStore && m_versionStore->addVersionOfItemAtURL(fileURL(), fileURL(), &error).has_value();
    if (kept)
        qCWarning(lcDocuments).noquote()
            << QStringLiteral("%1 changed on disk since it was read; the text there is kept as a version before this save")
                   .arg(path);
    else
        qCWarning(lcDocuments).noquote()
            << QStringLiteral("%1 changed on disk since it was read, and that text could not be kept (%2)").arg(path, error);
    m_conflictUnkept = !kept;
    Q_EMIT changedOnDiskBeforeSave(kept);
}

void KTDocument::keepUnreadFileBeforeOverwriting(const QString &path)
{
    // The edit replaces a file that was not read in full: what it held beyond what was read
    // survives as a version, byte for byte.
    if (!m_versionStore || !QFileInfo::exists(path))
        return;
    QString error;
    if (m_versionStore->addVersionOfItemAtURL(fileURL(), fileURL(), &error).has_value()) {
        qCWarning(lcDocuments).noquote()
            << QStringLiteral("%1 was not read in full; the file as it was is kept as a version before this edit is saved")
                   .arg(path);
        return;
    }
    qCWarning(lcDocuments).noquote()
        << QStringLiteral("%1 was not read in full and could not be kept (%2); it is not written over").arg(path, error);
    m_conflictUnkept = true;
}

void KTDocument::switchTypeForAttachments(QUrl &url, QString &type)
{
    KTTextViewWindowControllerBase *controller = textController();
    const bool attachments = (controller && controller->hasTextView())
                                 ? controller->textViewText().containsAttachments()
                                 : (m_model && m_model->attributedString() && m_model->attributedString()->containsAttachments());
    QString newType;
    if (attachments && type == RTFDocumentType)
        newType = RTFDDocumentType;
    else if (!attachments && type == RTFDDocumentType)
        newType = RTFDocumentType;
    else
        return;
    const QString current = url.toLocalFile();
    QString target = withExtension(current, extensionForType(newType));
    // Never onto another item: a note or a leftover of that name keeps its contents.
    if (QFileInfo(target).absoluteFilePath() != QFileInfo(current).absoluteFilePath())
        target = KTPath::uniquePathForFolder(target);
    url = QUrl::fromLocalFile(target);
    type = newType;
}

void KTDocument::saveToURL(const QUrl &url, const QString &type, platform::SaveOperation operation,
                           const SaveCompletion &completion)
{
    // Judged by the text rather than the dirty flag: savers clear that flag before they save.
    if (m_protectUnreadableFile && type != FolderDocumentType && currentText() == m_textAsRead) {
        qCInfo(lcDocuments).noquote() << QStringLiteral("not writing %1: it was not read in full and its text is unchanged")
                                             .arg(url.toLocalFile());
        if (completion)
            completion(std::nullopt);
        return;
    }
    QUrl targetURL = url;
    QString targetType = type;
    if (type != FolderDocumentType)
        switchTypeForAttachments(targetURL, targetType);
    const bool switching = targetURL != url;
    const QString oldPath = url.toLocalFile();
    const bool replacingOwnFile = oldPath == fileURL().toLocalFile() && operation != platform::SaveOperation::SaveTo;

    // A note kept as a link to a file elsewhere stays one across the switch: the new item is
    // written beside the file the link points to, and a link of the new name leads to it.
    QString linkMade;
    QString linked;
    if (switching && replacingOwnFile) {
        const QString oldItem = withoutTrailingSlash(oldPath);
        if (QFileInfo(oldItem).isSymLink()) {
            linked = platform::writeTargetOf(oldItem);
            const QString newLinked = KTPath::uniquePathForFolder(withExtension(linked, QFileInfo(withoutTrailingSlash(targetURL.toLocalFile())).suffix()));
            const QString newItem = withoutTrailingSlash(targetURL.toLocalFile());
            if (linked != oldItem && QFile::link(newLinked, newItem))
                linkMade = newItem;
            else
                qCWarning(lcDocuments).noquote()
                    << QStringLiteral("cannot link %1 to %2; the note's new file stands among the notes").arg(newItem, newLinked);
        }
    }

    std::optional<DocumentError> failure;
    m_conflictUnkept = false;
    if (replacingOwnFile && type != FolderDocumentType) {
        if (m_protectUnreadableFile)
            keepUnreadFileBeforeOverwriting(oldPath);
        else
            keepChangedFileBeforeOverwriting(oldPath);
    }
    if (m_conflictUnkept) {
        // Writing now would lose the other side's text, or the part never read, for good.
        failure = DocumentError{platform::NSCocoaErrorDomain, platform::NSFileWriteUnknownError,
                                m_protectUnreadableFile
                                    ? QStringLiteral("the file could not be read in full and could not be kept")
                                    : QStringLiteral("the file changed on disk and its text could not be kept")};
        if (m_model)
            m_model->setAttributedString(currentText());
    } else {
        platform::Document::saveToURL(targetURL, targetType, operation,
                                      [&failure](const std::optional<DocumentError> &error) { failure = error; });
    }
    if (failure && !linkMade.isEmpty())
        QFile::remove(linkMade);
    if (failure) {
        // The edits are not on disk: keep the note marked so that the next save tries again.
        if (m_model)
            m_model->setDirty(true);
        qCWarning(lcDocuments).noquote()
            << QStringLiteral("cannot save %1: %2").arg(targetURL.toLocalFile(), failure->message);
        if (operation != platform::SaveOperation::SaveTo && type != FolderDocumentType) {
            m_saveFailed = true;
            // Kept where it can be found again, in case the note never gets saved (a kill, a
            // crash): once per text, so retries do not fill the store with copies.
            bool kept = false;
            const platform::AttributedString text = currentText();
            if (!m_lastRescuedText || !(*m_lastRescuedText == text)) {
                QString error;
                kept = keepTextAsVersion(&error);
                if (kept)
                    m_lastRescuedText = text;
                else
                    qCWarning(lcDocuments).noquote()
                        << QStringLiteral("the unsaved text of %1 could not be kept as a version either: %2")
                               .arg(oldPath, error);
            }
            Q_EMIT saveFailed(failure->message, kept || m_lastRescuedText.has_value());
        }
    } else {
        if (operation != platform::SaveOperation::SaveTo) {
            m_saveFailed = false;
            m_saveFailureReported = false;
            m_lastRescuedText.reset();
            m_diskStamp = diskStampOf(targetURL.toLocalFile());
            // The file now holds all of the note: nothing is left to protect.
            m_protectUnreadableFile = false;
            m_textAsRead = {};
            m_modificationDate = fileModificationDate();
        }
        if (switching) {
            const QString newPath = targetURL.toLocalFile();
            for (const QString &name : kCarriedAttributes) {
                if (const std::optional<QByteArray> value = platform::getXattr(oldPath, name))
                    (void)platform::setXattr(newPath, name, *value);
            }
            // The new item is whole on disk; only now does the old one go.
            if (replacingOwnFile && QFileInfo::exists(oldPath) && !removeItem(oldPath))
                qCWarning(lcDocuments).noquote() << QStringLiteral("cannot remove %1 after saving it as %2")
                                                        .arg(oldPath, newPath);
            // So does the linked file, which the new link's file now holds whole, as a plain note's does.
            if (!linkMade.isEmpty() && QFileInfo::exists(linked) && !removeItem(linked))
                qCWarning(lcDocuments).noquote() << QStringLiteral("cannot remove %1 after saving it as %2")
                                                        .arg(linked, platform::writeTargetOf(newPath));
            qCWarning(lcDocuments).noquote() << "*** Changing File Type and File Extension ***";
        }
    }
    if (completion)
        completion(failure);
}

std::optional<DocumentError> KTDocument::save()
{
    std::optional<DocumentError> result;
    saveToURL(fileURL(), fileType(), platform::SaveOperation::Save,
              [&result](const std::optional<DocumentError> &error) { result = error; });
    return result;
}

void KTDocument::recordFileDate()
{
    const QDateTime date = modificationDateOfItem(fileURL());
    setFileModificationDate(date);
    m_modificationDate = date;
    m_diskStamp = diskStampOf(fileURL().toLocalFile());
}

void KTDocument::revertDocumentToSaved()
{
    m_reverting = true;
    DocumentError error;
    if (!revertToContentsOfURL(fileURL(), fileType(), &error))
        qCWarning(lcDocuments).noquote()
            << QStringLiteral("cannot revert %1: %2").arg(fileURL().toLocalFile(), error.message);
    m_reverting = false;
}

bool KTDocument::revertToContentsOfURL(const QUrl &url, const QString &type, DocumentError *error)
{
    QString message;
    const std::optional<platform::FileWrapper> wrapper = platform::FileWrapper::read(url.toLocalFile(), &message);
    if (!wrapper) {
        if (error)
            *error = {platform::NSCocoaErrorDomain, 260, message};
        return false;
    }
    if (type == RTFDocumentType || type == RTFDDocumentType) {
        (void)readFromFileWrapper(*wrapper, type, error);
        KTTextViewWindowControllerBase *controller = textController();
        if (controller && m_model && m_model->attributedString())
            controller->setTextViewText(*m_model->attributedString());
        if (m_windowController)
            m_windowController->updateHeaderWindow();
        if (controller)
            controller->setBackgroundColor(m_backgroundColor);
        // The date of what was read: the next folder scan must not take this same file for a change.
        recordFileDate();
        return true;
    }
    if (type == FolderDocumentType) {
        if (readFromFileWrapper(*wrapper, type, error)) {
            if (m_windowController)
                m_windowController->updateHeaderWindow();
        }
        recordFileDate();
        return true;
    }
    return false;
}

void KTDocument::close()
{
    if (isClosed())
        return;
    // Taking the windows down drops the text view; its text goes into the model first.
    if (KTTextViewWindowControllerBase *controller = textController(); controller && controller->hasTextView() && m_model) {
        const platform::AttributedString text = controller->textViewText();
        if (!m_model->attributedString() || !(*m_model->attributedString() == text)) {
            m_model->setAttributedString(text);
            m_model->setDirty(true);
        }
    }
    if (m_windowController)
        m_windowController->close();
    // A clean note whose file changed on disk since it was read (a sync service brought a newer
    // version) is not written back: that would replace the newer text with the older one.
    const QDateTime onDisk = platform::Document::modificationDateOfItem(fileURL());
    const bool changedOutside = onDisk.isValid() && fileModificationDate().isValid() && onDisk != fileModificationDate();
    if (m_model && !m_model->isDirty() && changedOutside)
        qCInfo(lcDocuments).noquote() << QStringLiteral("not saving %1 on close: it changed on disk and has no edits").arg(fileURL().toLocalFile());
    else if (m_saveOnlyEditsOnClose && !isDocumentEdited() && m_model && !m_model->isDirty())
        qCInfo(lcDocuments).noquote() << QStringLiteral("not saving %1 on close: it has no edits").arg(fileURL().toLocalFile());
    else
        (void)save();
    platform::Document::close();
}

void KTDocument::closeSavingOnlyEdits()
{
    m_saveOnlyEditsOnClose = true;
    close();
    m_saveOnlyEditsOnClose = false;
}

void KTDocument::deleteDocument()
{
    if (m_windowController)
        m_windowController->close();
    if (fileType() != FolderDocumentType)
        platform::Document::close();
}

void KTDocument::findNotes(const QString &string)
{
    if (fileType() != RTFDocumentType && fileType() != RTFDDocumentType)
        return;
    platform::FindPasteboard::setString(string);
    KTTextViewWindowControllerBase *controller = textController();
    const QString text = (controller && controller->hasTextView())
                             ? controller->textViewText().string()
                             : (m_model && m_model->attributedString() ? m_model->attributedString()->string() : QString());
    const std::optional<platform::TextRange> range = KTTextSearch::rangeOfString(text, string);
    if (range) {
        if (m_model && !m_model->isExpanded() && m_windowController)
            m_windowController->expandWithoutMakingKeyWindow(true);
        if (KTTextViewWindowControllerBase *c = textController())
            c->showFindIndicatorForRange(*range);
        return;
    }
    if (m_model && m_model->isExpanded() && !m_model->isDetached() && m_windowController)
        m_windowController->collapse();
}

void KTDocument::expand()
{
    if (m_windowController)
        m_windowController->expand();
}

void KTDocument::collapse()
{
    if (m_windowController)
        m_windowController->collapeWithRefreshing();
}

void KTDocument::hide()
{
    if (m_windowController)
        m_windowController->hide();
}

void KTDocument::unhide()
{
    if (m_windowController)
        m_windowController->unhide();
}

void KTDocument::updateLayout()
{
    if (m_windowController)
        m_windowController->updateLayout();
}

void KTDocument::scaleChanged()
{
    if (m_windowController)
        m_windowController->scaleChanged();
}

KTFolderWindowControllerBase *KTDocument::folderController() const
{
    KTWindowController *controller = m_windowController.get();
    auto *folder = dynamic_cast<KTFolderWindowControllerBase *>(controller);
    // The edge windows host the folder popup's controller.
    if (!folder && controller)
        folder = dynamic_cast<KTFolderWindowControllerBase *>(controller->contentController());
    return folder;
}

void KTDocument::updateCollectionView()
{
    if (KTFolderWindowControllerBase *folder = folderController())
        folder->updateCollectionView();
}

void KTDocument::updateCollectionViewClearingIconCache()
{
    if (KTFolderWindowControllerBase *folder = folderController())
        folder->updateCollectionViewClearingIconCache();
}

void KTDocument::checkContentsValidity()
{
    if (KTFolderWindowControllerBase *folder = folderController())
        folder->checkContentsValidity();
}

void KTDocument::setTransparency(double transparency)
{
    KTTextViewWindowControllerBase *controller = textController();
    if (!controller)
        return;
    controller->setTransparency(transparency);
    // The windows showing the note, folded or not, take the new value now.
    if (m_windowController && m_windowController.get() != controller)
        m_windowController->refreshTransparency();
}
