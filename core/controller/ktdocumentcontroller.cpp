// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/controller/ktdocumentcontroller.h"

#include "appsupport/applicationfolders.h"
#include "core/controller/controllerlog.h"
#include "core/ktapplication.h"
#include "appsupport/ovmanager.h"
#include "framework/ktpath.h"
#include "platform/data/bundle.h"
#include "platform/files/bookmark.h"
#include "platform/base/notificationcenter.h"
#include "platform/files/filenames.h"
#include "platform/storage/cloudcontainer.h"
#include "platform/storage/fileoperations.h"
#include "platform/text/filewrapper.h"
#include "platform/data/userdefaults.h"
#include "settings/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QtConcurrent>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <dirent.h>

// Keeps the open notes and folder items in step with their two folders on disk, and changes the
// documents folder on request. init() settles both folders, opens what they hold and starts
// watching the documents folder. A reported change leads to fileModifiedAtPath(), which compares
// file dates with those kept on the documents and then reverts, closes or opens notes.
// moveDocumentsFolderPathTo() closes the documents, moves the note files if asked, and opens
// everything again from the new folder. Before a revert or a change of folder, unsaved text is
// first kept as a version or saved elsewhere.
Q_LOGGING_CATEGORY(lcDocumentController, "skiffpane.core.controller")

using platform::Document;

namespace {


QString versionStoreDefaultPath()
{
    // Beside the documents folder, never inside it: the store must not be listed or moved with notes.
    return QFileInfo(defaultDocumentsFolderPath()).absolutePath() + u'/' + OVManager().bundleName()
           + QStringLiteral(" Versions");
}

// Stops at one character, so "/" stays "/" while "/notes//" becomes "/notes".
QString withoutTrailingSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// The path with links resolved as far as it exists: the part below the deepest folder that
// exists is appended cleaned, so a file not yet there is still placed behind a link.
QString resolvedPath(const QString &path)
{
    // Cleaned first, so no empty or ".." component is cut off as a name below.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!existing.isEmpty()) {
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + u'/' + rest);
        const qsizetype slash = existing.lastIndexOf(u'/');
        if (slash < 0)
            break;
        // Each name cut off goes in front of the ones before. With "link" leading to /srv and no
        // "x" in it, /data/link/x/y.rtf gives the rest "y.rtf", then "x/y.rtf", and the result
        // /srv/x/y.rtf.
        rest = rest.isEmpty() ? existing.mid(slash + 1) : existing.mid(slash + 1) + u'/' + rest;
        // The root is tried once and then becomes empty, which ends the loop even if the root
        // itself does not resolve.
        existing = slash == 0 ? (existing.size() > 1 ? QStringLiteral("/") : QString()) : existing.left(slash);
    }
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

void makeFolderIfNothingThere(const QString &path)
{
    // exists() follows links and is false for a link whose target is gone, so the link is asked
    // about separately: no folder is attempted where a dangling link stands. A failure is only
    // logged, and callers go on with the path.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink() && !QDir().mkpath(path))
        qCWarning(lcDocumentController).noquote() << QStringLiteral("cannot create the folder %1").arg(path);
}

} // namespace

KTDocumentController::KTDocumentController(KTDocumentControllerOptions options, QObject *parent)
    : platform::DocumentController(parent),
      m_options(std::move(options)),
      m_versions(m_options.versionStorePath.isEmpty() ? versionStoreDefaultPath() : m_options.versionStorePath)
{
    // Connected in the constructor, before init() opens anything, so each document added gets the
    // version store. The documents hold a pointer to the member m_versions, which must stay valid
    // as long as they use it.
    connect(this, &platform::DocumentController::documentAdded, this, [this](Document *added) {
        auto *document = static_cast<KTDocument *>(added);
        document->setVersionStore(&m_versions);
        connect(document, &KTDocument::changedOnDiskBeforeSave, this, [this, document](bool kept) {
            const QString name = document->displayName();
            if (kept)
                notify(localized(QStringLiteral("Changed on disk while open %@")).replace(QLatin1String("%@"), name),
                       localized(QStringLiteral("Changed on disk while open kept")));
            else
                notify(localized(QStringLiteral("Changed on disk while open %@")).replace(QLatin1String("%@"), name),
                       localized(QStringLiteral("Changed on disk while open not kept")));
        });
    });
}

KTDocumentController::~KTDocumentController()
{
    // The timer and the watcher stop first, so neither calls into a controller that is being taken
    // down.
    m_versioningTimer.stop();
    m_watcher.stop();
    platform::NotificationCenter::defaultCenter().removeObservers(this);
    if (!m_accessedFolder.isEmpty())
        platform::Bookmark::stopAccessing(m_accessedFolder);
}

// Null when no shared controller exists or when it is of another class, so callers have to check.
KTDocumentController *KTDocumentController::sharedDocumentController()
{
    return qobject_cast<KTDocumentController *>(platform::DocumentController::sharedDocumentController());
}

bool KTDocumentController::init()
{
    if (m_initialized)
        return true;
    // Set before the work, so a second or nested call returns at once and no folder is opened or
    // observer added twice.
    m_initialized = true;
    settleDocumentsFolder();
    setSkpFolderPath(defaultSkpFolderPath());
    makeFolderIfNothingThere(m_skpFolderPath);
    qCDebug(lcDocumentController).noquote() << QStringLiteral("libraryPath %1").arg(userHomeFolderPath());
    migrateLegacyFolders();
    applyHeaderWindowSize();
    // The cast gives null under a plain QCoreApplication, which has no application state to
    // follow.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive)
                applicationWillResignActive();
        });
    }
    // Comes after both folder paths are set and the legacy folders are migrated, because it lists
    // those folders.
    openDocuments();
    // Passing this container as the sender limits the observer to its own notifications.
    // Registration under `this` is what lets the destructor remove it.
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::CloudContainer::identityDidChangeNotification, this,
        [this](const platform::Notification &) { iCloudAccountDidChange(); }, &cloud());
    return true;
}

// Picks the folder for this run: the one behind the stored bookmark if it is a folder or can be
// created anew, else the default. The settings are only read here, so a bookmark that fails now
// can work at a later start.
void KTDocumentController::settleDocumentsFolder()
{
    const QString defaultFolder = defaultDocumentsFolderPath();
    makeFolderIfNothingThere(defaultFolder);
    QString chosen = defaultFolder;
    const QByteArray bookmark = Settings::shared().documentsFolderBookmark();
    if (!bookmark.isEmpty()) {
        QString error;
        if (const std::optional<platform::ResolvedBookmark> resolved = platform::Bookmark::resolve(bookmark, {}, &error)) {
            // Access starts before the folder is looked at. m_accessedFolder records it even if
            // the default folder is used in the end, so that the destructor or the next change of
            // folder ends it.
            platform::Bookmark::startAccessing(resolved->path);
            m_accessedFolder = resolved->path;
            const QFileInfo info(resolved->path);
            if (info.isDir()) {
                chosen = resolved->path;
            } else if (!info.exists()) {
                // The bookmark resolves but its folder is gone: it is made again rather than
                // silently switching to the default.
                makeFolderIfNothingThere(resolved->path);
                chosen = resolved->path;
            }
            // A plain file there: the default folder, and the stored bookmark stays as it is.
        } else {
            qCDebug(lcDocumentController).noquote() << QStringLiteral("documents folder bookmark: %1").arg(error);
        }
    }
    setDocumentsFolderPath(withoutTrailingSlash(chosen));
}

void KTDocumentController::applyHeaderWindowSize()
{
    setHeaderSize(double(Settings::shared().settleHeaderWindowSize()));
}

QStringList KTDocumentController::supportedExtensions()
{
    return {QStringLiteral("rtf"), QStringLiteral("rtfd"), QStringLiteral("ktskp")};
}

bool KTDocumentController::isSupportedFileName(const QString &name)
{
    return !typeForFileName(name).isEmpty();
}

bool KTDocumentController::isDocumentFileName(const QString &name)
{
    // "._Note.rtf" (another system's metadata), ".Note.rtf.XXXX" (a sync tool's file in progress),
    // "~$Note.rtf" (an editor's lock) and our own temporary files are no notes.
    return !name.isEmpty() && !name.startsWith(u'.') && !name.startsWith(u'~') && isSupportedFileName(name);
}

// Goes by the part after the last dot, in any case of letters. "Note.RTFD/" loses its slash and is
// an RTFD package, "Note.rtf.bak" has the extension "bak" and gives an empty string, as does a
// name without a dot.
QString KTDocumentController::typeForFileName(const QString &name)
{
    // Whole extensions only: "x.notrtf" is no note.
    const QString trimmed = withoutTrailingSlash(name);
    const qsizetype dot = trimmed.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    const QStringView extension = QStringView(trimmed).mid(dot + 1);
    const auto is = [&](QLatin1StringView e) { return extension.compare(e, Qt::CaseInsensitive) == 0; };
    if (is(QLatin1StringView("rtfd")))
        return RTFDDocumentType;
    if (is(QLatin1StringView("rtf")))
        return RTFDocumentType;
    if (is(QLatin1StringView("ktskp")))
        return FolderDocumentType;
    return {};
}

// Despite its name it looks at the file name alone; nothing is read, so a missing file gets a type
// too. `error` is filled only when the type is empty, and may be null.
QString KTDocumentController::typeForContentsOfURL(const QUrl &url, platform::DocumentError *error) const
{
    const QString type = typeForFileName(KTPath::lastPathComponent(url.toLocalFile()));
    if (type.isEmpty() && error)
        *error = {platform::NSCocoaErrorDomain, 256, QStringLiteral("no note or folder item: %1").arg(url.toLocalFile())};
    return type;
}

std::unique_ptr<Document> KTDocumentController::makeDocumentWithContentsOfURL(const QUrl &url, const QString &type,
                                                                              platform::DocumentError *error)
{
    return KTDocument::open(url, type, error);
}

void KTDocumentController::displayDocument(Document &document)
{
    auto &note = static_cast<KTDocument &>(document);
    // A document that already has its window controller keeps it, so displaying it again makes no
    // second window.
    if (!note.windowController())
        note.makeWindowControllers();
}

// The casts rely on this controller holding nothing but KTDocument objects, which
// makeDocumentWithContentsOfURL() provides. The result is a list of its own, so callers can close
// documents while they walk it.
QList<KTDocument *> KTDocumentController::ktDocuments() const
{
    QList<KTDocument *> list;
    for (Document *document : documents())
        list.append(static_cast<KTDocument *>(document));
    return list;
}

// An unreadable folder gives nullopt, an empty one an empty list. Callers must keep the two apart:
// the rescan would otherwise take a failed listing for the deletion of every note.
std::optional<QStringList> KTDocumentController::documentNamesIn(const QString &folder) const
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        qCWarning(lcDocumentController).noquote()
            << QStringLiteral("cannot list %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    QStringList names;
    // readdir() returns null both at the end and on failure, and only errno tells them apart. It
    // is cleared before each call, also at the end of the loop body, because decoding and logging
    // may set it.
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (isDocumentFileName(name)) {
            // A name that is not valid text decodes to another name, which names no file.
            if (platform::isAddressableFileName(entry->d_name))
                names.append(name);
            else
                qCWarning(lcDocumentController).noquote()
                    << QStringLiteral("cannot open a file in %1: its name \"%2\" is not valid text")
                           .arg(folder, platform::escapedFileName(entry->d_name));
        }
        errno = 0;
    }
    // Saved before closedir(), which may overwrite errno.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        qCWarning(lcDocumentController).noquote()
            << QStringLiteral("cannot list %1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(readError)));
        // A listing that broke off is dropped whole, since the names not reached would look like
        // deleted notes.
        return std::nullopt;
    }
    // readdir() promises no order; sorting makes the notes open in the same order on each run.
    names.sort();
    return names;
}

void KTDocumentController::openDocuments()
{
    // A package write that was killed leaves its staging folder beside the note, where sync
    // services would copy it to every machine.
    platform::FileWrapper::removeStaleStaging(m_documentsFolderPath, isSupportedFileName);
    platform::FileWrapper::removeStaleStaging(m_skpFolderPath, isSupportedFileName);
    // The paths of both folders are collected first, so one openPaths() call serves them all. A
    // folder that cannot be listed adds nothing and does not keep the other from opening.
    QStringList paths;
    if (const std::optional<QStringList> names = documentNamesIn(m_documentsFolderPath)) {
        for (const QString &name : *names) {
            const QString path = m_documentsFolderPath + u'/' + name;
            if (!platform::CloudContainer::isUbiquitousItemDownloaded(path)) {
                platform::CloudContainer::startDownloadingUbiquitousItem(path);
                continue; // the rescan after its arrival opens it
            }
            paths.append(path);
        }
    }
    if (const std::optional<QStringList> names = documentNamesIn(m_skpFolderPath))
        for (const QString &name : *names)
            paths.append(m_skpFolderPath + u'/' + name);
    openPaths(paths);
    // Called on each opening, so after a change of folder the watcher is started with the new
    // path.
    updateEventStream();
}

void KTDocumentController::openPaths(const QStringList &paths)
{
    QList<QUrl> urls;
    urls.reserve(paths.size());
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    // Thousands of notes read the settings many times each while they open, and each bookmarks
    // its own file: the settings file is looked at, and each folder's path resolved, once for all.
    const platform::UserDefaults::SteadyReads steadyReads;
    // Both objects work through their lifetime, so they must stay in scope until the open call
    // below has returned.
    const platform::Bookmark::SteadyFolders steadyFolders;
    // The callback is not told the URL, so this counter pairs each result with its entry in
    // `urls`. That holds only while the callback runs once per URL, in the order given.
    qsizetype index = 0;
    openDocumentsWithContentsOfURLs(urls, true,
                                    [&](Document *document, bool, const std::optional<platform::DocumentError> &error) {
                                        const qsizetype i = index++;
                                        // The date the read itself saw: the file is not looked at again.
                                        if (document)
                                            static_cast<KTDocument *>(document)->setModificationDate(
                                                document->fileModificationDate().isValid()
                                                    ? document->fileModificationDate()
                                                    : Document::modificationDateOfItem(urls[i]));
                                        else if (error)
                                            qCWarning(lcDocumentController).noquote()
                                                << QStringLiteral("cannot open %1: %2")
                                                       .arg(urls[i].toLocalFile(), error->message);
                                    });
}

void KTDocumentController::updateEventStream()
{
    QString error;
    const bool started = m_watcher.start(
        m_documentsFolderPath, m_options.eventStreamLatency, [this](const QStringList &folders) {
            // One rescan covers every folder of the batch: it compares the whole documents folder.
            fileModifiedAtPath(folders.join(u'\n'));
        },
        &error);
    // The notes stay open and usable, but changes made outside no longer arrive through the
    // watcher; hence the alert to the user besides the log.
    if (!started) {
        qCWarning(lcDocumentController).noquote() << QStringLiteral("cannot watch the documents folder: %1").arg(error);
        alert(QStringLiteral("Unable to watch your document folder"), QString());
    }
}

// `path` is only logged. Each call compares the whole documents folder with the open notes by file
// name and date, so it does not matter which change set it off, and a repeated call with nothing
// new finds nothing to do.
void KTDocumentController::fileModifiedAtPath(const QString &path)
{
    qCDebug(lcDocumentController).noquote()
        << QStringLiteral("%1 %2 %3\n%4").arg(QStringLiteral("KTDocumentController"), QStringLiteral("fileModifiedAtPath:"),
                                              QString::number(1060), path);
    QHash<QString, KTDocument *> notes;
    QHash<QString, QDateTime> noteDates;
    for (KTDocument *document : ktDocuments()) {
        // Folder items live in another folder; counted here, they would look deleted.
        if (document->fileType() != RTFDocumentType && document->fileType() != RTFDDocumentType)
            continue;
        const QString name = KTPath::lastPathComponent(withoutTrailingSlash(document->fileURL().toLocalFile()));
        notes.insert(name, document);
        // A note without a date stays out of noteDates, and only names in noteDates can be
        // reverted or closed below. keepDeletedNoteOpen() clears the date for this reason.
        if (document->modificationDate().isValid())
            noteDates.insert(name, document->modificationDate());
    }

    const std::optional<QStringList> names = documentNamesIn(m_documentsFolderPath);
    // Going on with an empty list would put each dated note on the closing list.
    if (!names) {
        qCWarning(lcDocumentController).noquote()
            << QStringLiteral("the documents folder %1 cannot be listed: no note is closed or opened").arg(m_documentsFolderPath);
        return;
    }
    QStringList fileNames;
    QHash<QString, QDateTime> fileDates;
    for (const QString &name : *names) {
        const QString file = m_documentsFolderPath + u'/' + name;
        if (!platform::CloudContainer::isUbiquitousItemDownloaded(file)) {
            platform::CloudContainer::startDownloadingUbiquitousItem(file);
            continue;
        }
        const QDateTime date = Document::modificationDateOfItem(QUrl::fromLocalFile(file));
        // An item whose date cannot be read, such as one that vanished since the listing, counts
        // as not there.
        if (date.isValid()) {
            fileNames.append(name);
            fileDates.insert(name, date);
        }
    }

    // All three lists are settled before any document is touched. If notes A and B carry the date
    // 10:00 while the folder holds A from 10:05 and a new C, then A is reverted, B is closed and C
    // is opened. The guarded pointers turn null should a document be destroyed before its turn.
    QList<QPointer<KTDocument>> toRevert;
    QList<QPointer<KTDocument>> toClose;
    QStringList toOpen;
    for (auto it = noteDates.cbegin(); it != noteDates.cend(); ++it) {
        const auto file = fileDates.constFind(it.key());
        // Any different date counts, not just a later one, so a file put back from an older copy
        // is read again too.
        if (file == fileDates.cend())
            toClose.append(notes.value(it.key()));
        else if (*file != it.value())
            toRevert.append(notes.value(it.key()));
    }
    for (const QString &name : fileNames)
        if (!noteDates.contains(name))
            toOpen.append(m_documentsFolderPath + u'/' + name);

    for (const QPointer<KTDocument> &document : toRevert) {
        // A revert already under way is left to finish instead of being started a second time.
        if (!document || document->isRevertingDocumentToSaved())
            continue;
        if (!keepUnsavedChangesAsVersion(*document)) {
            // Reverting now would lose the typing for good: the note keeps it, and its next save
            // keeps the file's text as a version before it writes.
            continue;
        }
        document->revertDocumentToSaved();
        // The date of the file now read: later rescans must not take it for a change again.
        document->setModificationDate(Document::modificationDateOfItem(document->fileURL()));
    }
    for (const QPointer<KTDocument> &document : toClose) {
        if (!document)
            continue;
        // A deleted file must not take unsaved typing with it: a dirty note stays open, and only a
        // clean one is let go.
        if (document->model() && document->model()->isDirty()) {
            keepDeletedNoteOpen(*document);
            continue;
        }
        document->deleteDocument();
    }
    openPaths(toOpen);
    // Sent after reverting, closing and opening, so receivers see the finished state. A rescan
    // that could not list the folder returns earlier and sends nothing.
    Q_EMIT rescanned();
}

// True means a revert loses nothing: either there were no unsaved changes, or they are now kept as
// a version. On false the caller must leave the note alone.
bool KTDocumentController::keepUnsavedChangesAsVersion(KTDocument &document)
{
    if (!document.model() || !document.model()->isDirty())
        return true;
    QString error;
    if (!document.keepTextAsVersion(&error)) {
        qCWarning(lcDocumentController).noquote()
            << QStringLiteral("the unsaved changes of %1 could not be kept: %2").arg(document.fileURL().toLocalFile(), error);
        return false;
    }
    qCWarning(lcDocumentController).noquote()
        << QStringLiteral("%1 changed on disk while it had unsaved changes; they are kept as a version")
               .arg(document.fileURL().toLocalFile());
    return true;
}

// Reacts only to an account that went away while iCloud was in use; an account that appears
// changes nothing here.
void KTDocumentController::iCloudAccountDidChange()
{
    Settings &settings = Settings::shared();
    const bool accountPresent = cloud().ubiquityIdentityToken().has_value();
    if (settings.usesICloud() && !accountPresent) {
        // No target means the default folder, and this overload moves no files: the notes stay in
        // the synced folder and the default folder's own notes are shown.
        moveDocumentsFolderPathTo(std::nullopt);
        settings.setUsesICloud(false);
        settings.defaults().synchronize();
    }
}

void KTDocumentController::moveDocumentsFolderPathTo(const std::optional<QString> &target)
{
    moveDocumentsFolderPathTo(target, false);
}

// Compares resolved paths, so a folder and a link to it count as the same.
bool KTDocumentController::isSameFolder(const QString &a, const QString &b)
{
    return resolvedPath(a) == resolvedPath(b);
}

// Compares whole components, and a folder is not inside itself. /a/b/c lies in /a/b, since its
// first two of three parts match; /a/bc does not, having just two parts.
bool KTDocumentController::isInsideFolder(const QString &path, const QString &folder)
{
    const QStringList inner = resolvedPath(path).split(u'/', Qt::SkipEmptyParts);
    const QStringList outer = resolvedPath(folder).split(u'/', Qt::SkipEmptyParts);
    return inner.size() > outer.size() && inner.mid(0, outer.size()) == outer;
}

// Switches to `target`, or to the default folder without one, and with moveDocuments takes the
// note files along. True means the folder is in use and will be found at the next start. False
// means either that nothing was switched, or that the folder is in use for this run but could not
// be bookmarked.
bool KTDocumentController::moveDocumentsFolderPathTo(const std::optional<QString> &target, bool moveDocuments)
{
    // "/home/u/Notes/" and "/home/u/Notes" are one folder: moving onto it would rename every note.
    if (target && isSameFolder(*target, m_documentsFolderPath))
        return true;
    const QString folder = withoutTrailingSlash(QFileInfo(target.value_or(defaultDocumentsFolderPath())).absoluteFilePath());
    // The check above sees only an explicit target; this one also covers a default folder that is
    // already in use, where a move would rename notes onto themselves.
    const bool moving = moveDocuments && !isSameFolder(folder, m_documentsFolderPath);
    if (moving && isInsideFolder(folder, m_documentsFolderPath)) {
        alert(localized(QStringLiteral("The notes cannot move into a folder inside their own folder.")), folder);
        return false;
    }
    {
        // Closing saves every note: its own writes must not come back as a rescan in the middle.
        platform::FolderWatcher::Hold hold(m_watcher);
        // Copies that rescueUnsavedNote() wrote to the new folder. moveNotesInto() needs them to
        // take these back as well if the move fails.
        QStringList rescued;
        for (KTDocument *document : ktDocuments()) {
            document->close();
            // A note stays dirty only when the save of its close failed. Folder items live in
            // their own folder, which does not change.
            const bool note = document->fileType() == RTFDocumentType || document->fileType() == RTFDDocumentType;
            if (note && document->model() && document->model()->isDirty())
                if (const QString copy = rescueUnsavedNote(*document, folder); !copy.isEmpty())
                    rescued << copy;
        }
        // Runs while m_documentsFolderPath still names the old folder, which it reads as the
        // source, and before access to that folder ends below.
        if (moving && !moveNotesInto(folder, rescued)) {
            // The notes are where they were: show them again.
            openDocuments();
            return false;
        }
    }
    if (!m_accessedFolder.isEmpty())
        platform::Bookmark::stopAccessing(m_accessedFolder);
    // Cleared at once, so that no later step or the destructor ends the same access twice if the
    // new folder gets no bookmark.
    m_accessedFolder.clear();
    setDocumentsFolderPath(folder);
    QString error;
    bool remembered = false;
    // The setting changes only when a bookmark could be made. Otherwise it keeps its former value,
    // and the next start goes by that one.
    if (const std::optional<QByteArray> bookmark = platform::Bookmark::create(folder, &error)) {
        Settings &settings = Settings::shared();
        settings.setDocumentsFolderBookmark(*bookmark);
        platform::Bookmark::startAccessing(folder);
        m_accessedFolder = folder;
        // Written out at once, so a crash after the move does not bring the next start back to the
        // old folder.
        settings.defaults().synchronize();
        remembered = true;
    } else {
        qCWarning(lcDocumentController).noquote() << QStringLiteral("cannot remember the documents folder %1: %2").arg(folder, error);
        alert(error, QString());
    }
    // The folder is in use for this run either way: show its notes.
    openDocuments();
    return remembered;
}

// Moves all notes or tries to leave none moved: the first failure stops the loop and the notes
// moved so far are taken back. The user has been told the reason whenever it returns false.
bool KTDocumentController::moveNotesInto(const QString &folder, const QStringList &rescued)
{
    const QString from = m_documentsFolderPath;
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        alert(QStringLiteral("cannot create the folder %1").arg(folder), QString());
        return false;
    }
    // Note files only: a general folder or a sync service's folder holds much else.
    const std::optional<QStringList> names = documentNamesIn(from);
    if (!names) {
        alert(QStringLiteral("cannot list the notes of %1").arg(from), QString());
        return false;
    }
    // Kept in the order of the moves, as the record for undoing them.
    QList<std::pair<QString, QString>> moved; // from, to
    for (const QString &name : *names) {
        const QString source = from + u'/' + name;
        // A note of the same name may already be in the target folder, so the destination comes
        // from uniquePathForFolder() and can differ from the source name.
        const QString destination = KTPath::uniquePathForFolder(KTPath::appendingPathComponent(folder, name));
        QString error;
        if (platform::FileOperations::moveItem(source, destination, &error)) {
            moved.append({source, destination});
            continue;
        }
        qCWarning(lcDocumentController).noquote() << QStringLiteral("moving the notes stopped at %1: %2").arg(source, error);
        // Notes saved into the new folder by their close go back with the others.
        for (const QString &copy : rescued)
            moved.prepend({from + u'/' + KTPath::lastPathComponent(copy), copy});
        QStringList stranded;
        // Walks backwards, so moved notes return first and take their old names again. The rescued
        // copies were put in front and come last; a copy whose name is taken by then gets another
        // one.
        for (auto it = moved.crbegin(); it != moved.crend(); ++it) {
            QString back;
            if (!platform::FileOperations::moveItem(it->second, KTPath::uniquePathForFolder(it->first), &back)) {
                qCWarning(lcDocumentController).noquote() << QStringLiteral("%1 could not be moved back: %2").arg(it->second, back);
                // Prepending undoes the backward walk, so the user reads the list in its original
                // order. A note that cannot go back does not stop the others from returning.
                stranded.prepend(it->second);
            }
        }
        const QString informative = stranded.isEmpty()
                                        ? localized(QStringLiteral("No note was moved."))
                                        : localized(QStringLiteral("These notes were moved and stay in the new folder:"))
                                              + u'\n' + stranded.join(u'\n');
        alert(error, informative);
        return false;
    }
    return true;
}

void KTDocumentController::moveDocumentsFolderPathToWithDialogue(const std::optional<QString> &target, QWidget *window,
                                                                 const QString &message,
                                                                 const std::function<void(bool)> &completion)
{
    if (target && isSameFolder(*target, m_documentsFolderPath))
        return;
    // Callers may pass no completion, and calling an empty std::function would throw.
    auto done = [&](bool result) {
        if (completion)
            completion(result);
    };
    // With nothing open there are no notes to ask about, so the folder is switched without a
    // question.
    if (documents().isEmpty()) {
        moveDocumentsFolderPathTo(target, false);
        done(true);
        return;
    }
    // The answer is the position of the button in this list, so its order and the cases below must
    // change together: 0 migrates, 1 cancels, 2 switches without moving files.
    KTAlert question{localized(QStringLiteral("Changing Folder...")), message,
                     {localized(QStringLiteral("Migrate")), localized(QStringLiteral("Cancel")),
                      localized(QStringLiteral("Do not migrate"))},
                     window};
    switch (alert(question)) {
    case 0:
        moveDocumentsFolderPathTo(target, true);
        done(true);
        break;
    case 2:
        moveDocumentsFolderPathTo(target, false);
        done(true);
        break;
    // Cancel and any other answer end here, with the folder and the notes untouched.
    default:
        done(false);
        break;
    }
}

void KTDocumentController::moveToICloudFirstRun()
{
    // Asks only when an account is present and the user has not chosen yet.
    if (!cloud().ubiquityIdentityToken() || Settings::shared().usesICloudChosen())
        return;
    const KTAlert question{localized(QStringLiteral("Use iCloud?")), localized(QStringLiteral("Use iCloud First Run")),
                           {localized(QStringLiteral("Yes")), localized(QStringLiteral("No"))}};
    // Only the first button, Yes, goes on; any other answer is stored as No.
    if (alert(question) != 0) {
        Settings::shared().setUsesICloud(false);
        return;
    }
    // The synced folder may sit on a slow mount: look for it away from the main thread.
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    // Connected before setFuture(), since a quick task could otherwise finish before anyone
    // listens. The watcher is a child of the controller and the handler runs in the controller's
    // thread, so documents and settings can be used in it.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // The watcher is still sending this signal, so it is deleted later; its result can be read
        // until then.
        watcher->deleteLater();
        const std::optional<QString> documents = watcher->result();
        Settings &settings = Settings::shared();
        if (!documents) {
            // Never "in the synced folder" with the notes somewhere else.
            alert(localized(QStringLiteral("No synced folder")), localized(QStringLiteral("No synced folder Message")));
            settings.setUsesICloud(false);
            return;
        }
        makeFolderIfNothingThere(*documents);
        const bool moved = moveDocumentsFolderPathTo(*documents, true);
        // The setting follows what happened, not what was asked: it is on only if the move
        // succeeded and the folder in use is the synced one. A folder that could not be bookmarked
        // leaves it off.
        settings.setUsesICloud(moved && isSameFolder(m_documentsFolderPath, *documents));
        if (moved)
            offerIOSVersion();
    });
    // The named folder is read here: the user defaults are the main thread's.
    const QString folder = cloud().folderPath();
    // The task captures just the folder string and not the controller, so it can outlive the
    // controller without touching it.
    watcher->setFuture(QtConcurrent::run([folder] { return platform::CloudContainer::documentsFolderPathOf(folder); }));
}

void KTDocumentController::offerIOSVersion()
{
    const KTAlert notice{localized(QStringLiteral("iOS Version")), localized(QStringLiteral("You can download iOS version")),
                         {localized(QStringLiteral("iOS Version")), localized(QStringLiteral("Close"))}};
    // Answer 0 is the first button, the one that shows the iOS version; closing the notice does
    // nothing.
    if (alert(notice) == 0)
        KTApplicationActions::showiOSVersion();
}

// Returns the path of the copy, or an empty string when the new folder could not take it either;
// the text is then in no file and only the log tells of it.
QString KTDocumentController::rescueUnsavedNote(KTDocument &document, const QString &folder)
{
    // The save of the close failed (the old folder is gone, say): the note goes to the new folder.
    makeFolderIfNothingThere(folder);
    // The path of a package, which is a folder, may end in a slash, and the name is taken without
    // it.
    const QString name = KTPath::lastPathComponent(withoutTrailingSlash(document.fileURL().toLocalFile()));
    const QUrl rescue = QUrl::fromLocalFile(KTPath::uniquePathForFolder(KTPath::appendingPathComponent(folder, name)));
    std::optional<platform::DocumentError> failure;
    // The callback writes to a local variable that is read right after the call, so the save has
    // to report before saveToURL() returns.
    document.saveToURL(rescue, document.fileType(), platform::SaveOperation::SaveTo,
                       [&](const std::optional<platform::DocumentError> &error) { failure = error; });
    if (failure) {
        qCCritical(lcDocumentController).noquote()
            << QStringLiteral("the unsaved changes of %1 could not be written anywhere: %2")
                   .arg(document.fileURL().toLocalFile(), failure->message);
        return {};
    }
    qCWarning(lcDocumentController).noquote()
        << QStringLiteral("%1 could not be saved in its folder; it was saved as %2")
               .arg(document.fileURL().toLocalFile(), rescue.toLocalFile());
    return rescue.toLocalFile();
}

// The note stays open whether or not its text could be kept as a version; that outcome changes
// only the log message, and the user is notified in both cases.
void KTDocumentController::keepDeletedNoteOpen(KTDocument &document)
{
    const QString path = document.fileURL().toLocalFile();
    QString error;
    const bool kept = document.keepTextAsVersion(&error);
    if (kept)
        qCWarning(lcDocumentController).noquote()
            << QStringLiteral("%1 was deleted outside while it had unsaved changes; they are kept as a version and the note stays open")
                   .arg(path);
    else
        qCWarning(lcDocumentController).noquote()
            << QStringLiteral("%1 was deleted outside while it had unsaved changes; the note stays open with them (no version: %2)")
                   .arg(path, error);
    // No file date: later scans neither close it again nor take a file of its name for another note.
    document.setModificationDate({});
    notify(localized(QStringLiteral("Deleted while open %@")).replace(QLatin1String("%@"), document.displayName()),
           localized(QStringLiteral("Deleted while open Message")));
}

bool KTDocumentController::isApplicationActive() const
{
    // A function given in the options replaces Qt's own application state.
    if (m_options.isApplicationActive)
        return m_options.isApplicationActive();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void KTDocumentController::alert(const QString &message, const QString &informativeText) const
{
    (void)alert(KTAlert{message, informativeText, {}});
}

// Returns the position of the chosen button in the alert's list, which the callers compare with
// fixed numbers.
int KTDocumentController::alert(const KTAlert &alert) const
{
    return prompts().ask(alert);
}

void KTDocumentController::notify(const QString &message, const QString &informativeText)
{
    prompts().notify(message, informativeText);
}

// Every question and notice of this controller passes through here, so prompts given in the
// options replace the shared ones for all of them.
UserPrompts &KTDocumentController::prompts() const
{
    return m_options.prompts ? *m_options.prompts : UserPrompts::shared();
}

// The account check, the folder lookup and the observer in init() all use this container, so one
// given in the options replaces the default for all three.
platform::CloudContainer &KTDocumentController::cloud() const
{
    return m_options.cloudContainer ? *m_options.cloudContainer : platform::CloudContainer::defaultContainer();
}
