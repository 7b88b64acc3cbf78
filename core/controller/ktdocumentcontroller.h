// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The document controller: where notes and folder items live, opening all of them, keeping the open
// notes in step with the documents folder on disk, and saving notes with file versions.
//
// Notes live in the documents folder (chosen by the user, the default one, or the synced folder's
// "Documents"); folder items always in the folder-items folder. The documents folder is watched
// recursively; after each batch of changes the folder is listed again and compared with the open
// notes by file name: a note whose file date changed is reverted, a note whose file is gone is
// closed, a new file is opened. A listing that fails changes nothing, so a folder that is briefly
// unreachable never closes notes.
//
// Hidden names (a leading "." or "~": metadata files of other systems, sync services' files in
// progress, our own temporary files) are never taken for notes.
//
// The application's subclass adds note creation and the group actions; it extends setHeaderSize()
// and applicationWillResignActive().

#include "core/documents/ktdocument.h"
#include "core/userprompts.h"
#include "platform/storage/documentcontroller.h"
#include "platform/storage/folderwatcher.h"
#include "platform/storage/versionstore.h"
#include "platform/base/clock.h"

#include <QDateTime>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace platform {
class CloudContainer;
}

struct KTDocumentControllerOptions {
    /// Seconds from a change in the documents folder to the rescan.
    double eventStreamLatency = platform::FolderWatcher::kDefaultLatency;
    /// Milliseconds from a save to the versioning tick.
    int versioningInterval = 20000;
    /// Whether the application is active now; empty: the application's state.
    std::function<bool()> isApplicationActive;
    /// The synced-folder container; null: the process's container.
    platform::CloudContainer *cloudContainer = nullptr;
    /// Where file versions are kept; empty: "<Application Support>/<bundle name> Versions".
    QString versionStorePath;
    /// Where the controller's questions and notices go (not owned); null: the shared prompts.
    UserPrompts *prompts = nullptr;
};

class KTDocumentController : public platform::DocumentController
{
    Q_OBJECT
public:
    explicit KTDocumentController(KTDocumentControllerOptions options = {}, QObject *parent = nullptr);
    ~KTDocumentController() override;

    /// The start-up: settles both folders, empties the folders of earlier editions into them, applies
    /// the tab size, opens every document and starts watching. Call once, right after construction.
    virtual bool init();

    /// The shared controller when it is one of ours.
    [[nodiscard]] static KTDocumentController *sharedDocumentController();

    /// "rtf", "rtfd", "ktskp".
    [[nodiscard]] static QStringList supportedExtensions();
    /// True when the name's extension, after its last dot and in any case, is a supported one.
    [[nodiscard]] static bool isSupportedFileName(const QString &name);
    /// True for a supported name that is not hidden: the names taken for documents.
    [[nodiscard]] static bool isDocumentFileName(const QString &name);
    /// The type for a file name by its whole extension, in any case; empty when unsupported.
    [[nodiscard]] static QString typeForFileName(const QString &name);

    /// Opens every document of both folders, then watches the documents folder afresh.
    void openDocuments();
    /// Watches the current documents folder (replacing an earlier watch).
    void updateEventStream();
    /// Lists the documents folder and reverts, closes or opens notes to match it; `path` only goes to the log.
    void fileModifiedAtPath(const QString &path);
    /// Leaves the synced folder when its account is gone.
    void iCloudAccountDidChange();
    /// Makes `target` (nothing: the default folder) the documents folder without moving files: every
    /// document is closed (and saved) and the documents of the new folder are opened.
    virtual void moveDocumentsFolderPathTo(const std::optional<QString> &target);
    /// Makes `target` (nothing: the default folder) the documents folder; nothing when it is the
    /// folder in use. Every document is closed (and saved). With `moveDocuments` the notes go along
    /// (note files only: never hidden files or anything else a folder holds), each under a free name;
    /// a target inside the folder in use is refused. When moving fails, the notes moved so far go
    /// back and the old folder is opened again. True when `target` is in use and remembered.
    bool moveDocumentsFolderPathTo(const std::optional<QString> &target, bool moveDocuments);
    /// The move, asking first (on `window`, with `message`) whether the notes go along when documents
    /// are open; `completion` (may be empty) gets false only for "Cancel". Nothing at all, not even
    /// the completion, when `target` is the folder in use.
    void moveDocumentsFolderPathToWithDialogue(const std::optional<QString> &target, QWidget *window,
                                               const QString &message, const std::function<void(bool)> &completion);
    /// Asks once, while a synced folder is named, whether the notes move into its "Documents".
    void moveToICloudFirstRun();
    /// Offers the mobile edition.
    void offerIOSVersion();
    /// True when `a` and `b` name the same folder (links, "..", trailing separators resolved).
    [[nodiscard]] static bool isSameFolder(const QString &a, const QString &b);
    /// True when `path` lies below `folder` (compared by path components of the resolved paths).
    [[nodiscard]] static bool isInsideFolder(const QString &path, const QString &folder);

    // Saving and versions.
    /// Saves `document` in place; true on success, which re-arms the versioning timer.
    bool saveThisDocument(KTDocument *document);
    /// The versioning tick: adds versions while the application is inactive, else waits again.
    void versioning();
    /// (Re)arms the versioning tick, one interval from now.
    void startVersioningTimer();
    /// Adds one file version of the document's file.
    void addVersionThisDocument(KTDocument *document);
    [[nodiscard]] bool isVersioningTimerActive() const { return m_versioningTimer.isActive(); }
    [[nodiscard]] platform::VersionStore &versionStore() { return m_versions; }

    // Accessors.
    [[nodiscard]] QString documentsFolderPath() const { return m_documentsFolderPath; }
    void setDocumentsFolderPath(const QString &path) { m_documentsFolderPath = path; }
    [[nodiscard]] QString skpFolderPath() const { return m_skpFolderPath; }
    void setSkpFolderPath(const QString &path) { m_skpFolderPath = path; }
    [[nodiscard]] double headerSize() const { return m_headerSize; }
    virtual void setHeaderSize(double size) { m_headerSize = size; }
    [[nodiscard]] int maximumRecentDocumentCount() const override { return 0; }
    [[nodiscard]] bool isWatching() const { return m_watcher.isRunning(); }
    /// The open documents as note documents.
    [[nodiscard]] QList<KTDocument *> ktDocuments() const;

    // platform::DocumentController
    [[nodiscard]] QString typeForContentsOfURL(const QUrl &url, platform::DocumentError *error) const override;
    [[nodiscard]] std::unique_ptr<platform::Document> makeDocumentWithContentsOfURL(const QUrl &url, const QString &type,
                                                                                    platform::DocumentError *error) override;
    void displayDocument(platform::Document &document) override;

Q_SIGNALS:
    /// A rescan has finished (after its reverts, closes and opens).
    void rescanned();

protected:
    /// Sent when the application stops being the active one.
    virtual void applicationWillResignActive() {}
    /// Asks through the prompts and waits for the answer.
    void alert(const QString &message, const QString &informativeText) const;
    /// Tells the user something through the prompts without stopping anything.
    void notify(const QString &message, const QString &informativeText);

private:
    void settleDocumentsFolder();
    void migrateLegacyFolders();
    void applyHeaderWindowSize();
    /// Opens `paths` (display on), each document getting the file date read before its open.
    void openPaths(const QStringList &paths);
    /// The document names of a folder; nothing when it cannot be listed.
    [[nodiscard]] std::optional<QStringList> documentNamesIn(const QString &folder) const;
    /// Makes the documents folder again when it vanished under `document`; true when it did.
    bool remakeDocumentsFolderFor(const KTDocument &document);
    /// Keeps a dirty note's unsaved state as a version before an outside change replaces it; false
    /// when it has such a state and it could not be kept.
    bool keepUnsavedChangesAsVersion(KTDocument &document);
    /// A note with unsaved typing whose file was deleted outside: the typing is kept as a version,
    /// the note stays open (its next save writes the file again) and the user is told.
    void keepDeletedNoteOpen(KTDocument &document);
    /// Writes a note that its close could not save into `folder` under a free name; answers that
    /// file, or nothing when it could not be written either.
    QString rescueUnsavedNote(KTDocument &document, const QString &folder);
    [[nodiscard]] bool isApplicationActive() const;
    [[nodiscard]] int alert(const KTAlert &alert) const;
    /// Moves the notes of the folder in use into `folder`; on failure moves them back, together with
    /// the `rescued` notes that their close saved into `folder`, and tells.
    bool moveNotesInto(const QString &folder, const QStringList &rescued);
    [[nodiscard]] platform::CloudContainer &cloud() const;
    [[nodiscard]] UserPrompts &prompts() const;

    KTDocumentControllerOptions m_options;
    QString m_documentsFolderPath;
    QString m_skpFolderPath;
    /// The bookmarked folder whose access was started; empty for the default folder.
    QString m_accessedFolder;
    double m_headerSize = 0;
    platform::FolderWatcher m_watcher;
    platform::Timer m_versioningTimer;
    platform::VersionStore m_versions;
    bool m_initialized = false;
};
