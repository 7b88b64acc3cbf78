// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The document of one note or folder item: reads and writes its file (an RTF file, an RTFD package
// or a folder-item record), switches a note between RTF and RTFD as attachments come and go,
// reverts, closes, searches one note for Find Notes, prints, and passes window commands on to its
// window controller.

#include "core/documents/ktwindowcontroller.h"
#include "core/documents/notetext.h"
#include "core/model/datamodel.h"
#include "platform/base/color.h"
#include "platform/documents/document.h"
#include "platform/text/documentattributes.h"

#include <QDateTime>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QPrinter;
namespace platform {
class MetadataQuery;
class VersionStore;
}
class QTextDocument;

/// A prepared print job: the printer set up from the document's print info, the laid-out text and the
/// job title. run() shows the print panel (or prints without it).
///
/// Every page keeps the print info's margins (72 points) on all four sides, in both modes: the text
/// fills the rectangle inside them, and the header and footer, when asked for, stand in the top and
/// bottom margins.
class KTPrintOperation
{
public:
    /// `layoutWidth` is the width the text was laid out for on screen, in points; `title` is what
    /// the header names (the note's name).
    KTPrintOperation(std::unique_ptr<QPrinter> printer, std::unique_ptr<QTextDocument> text, double layoutWidth,
                     QString title = {});
    ~KTPrintOperation();

    [[nodiscard]] QPrinter &printer() const { return *m_printer; }
    [[nodiscard]] QTextDocument &textDocument() const { return *m_text; }
    [[nodiscard]] const QString &title() const { return m_title; }
    /// Whether the text is wrapped anew to the page width (the default) or keeps its on-screen
    /// lines, made smaller when they are wider than the page; the print panel offers the choice.
    [[nodiscard]] bool rewrapsContents() const { return m_rewrap; }
    void setRewrapsContents(bool rewrap) { m_rewrap = rewrap; }
    /// Whether each page shows the note's name and the date at the top and "Page N of M" at the
    /// foot; off by default.
    [[nodiscard]] bool printsHeaderAndFooter() const { return m_headerAndFooter; }
    void setPrintsHeaderAndFooter(bool print) { m_headerAndFooter = print; }
    /// The date the header shows; the moment the job was made unless set.
    void setDate(const QDateTime &date) { m_date = date; }
    /// Shows the print panel (paper size, orientation, page range) unless `showPanel` is false, then
    /// prints; false when the user cancels or printing fails. Without a panel it prints as set up.
    bool run(bool showPanel = true);
    /// The print panel, which the application's interface provides: it may change the operation's
    /// printer, rewrapping and header, and answers false when the user cancels.
    using PrintPanel = std::function<bool(KTPrintOperation &operation)>;
    static void setPrintPanel(PrintPanel panel);
    /// Prints to the printer as set up, without a panel.
    bool print();
    /// The number of pages the last print() laid out.
    [[nodiscard]] int pageCount() const { return m_pageCount; }

private:
    [[nodiscard]] static PrintPanel &printPanel();

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QTextDocument> m_text;
    double m_layoutWidth = 0;
    QString m_title;
    QDateTime m_date;
    bool m_rewrap = true;
    bool m_headerAndFooter = false;
    int m_pageCount = 0;
    // What the text's paragraph lengths were last multiplied by to become printer pixels.
    double m_lengthScale = 1.0;
};

class KTDocument : public platform::Document
{
    Q_OBJECT
public:
    explicit KTDocument(QObject *parent = nullptr);
    ~KTDocument() override;

    /// The type a note or folder-item file has by its extension (case ignored); empty for others.
    [[nodiscard]] static QString typeForExtension(const QString &extension);
    /// The extension files of `type` have.
    [[nodiscard]] static QString extensionForType(const QString &type);
    /// Documents never save on their own.
    [[nodiscard]] static constexpr bool autosavesInPlace() { return false; }
    /// Installs what makes window controllers (nothing: documents open without windows).
    static void setWindowControllerFactory(KTWindowControllerFactory factory);

    /// Opens the item at `url` as `type`; nothing (with `error`) when it cannot be read.
    [[nodiscard]] static std::unique_ptr<KTDocument> open(const QUrl &url, const QString &type,
                                                          platform::DocumentError *error = nullptr);

    [[nodiscard]] DataModel *model() const { return m_model.get(); }
    void setModel(std::unique_ptr<DataModel> model) { m_model = std::move(model); }
    [[nodiscard]] KTWindowController *windowController() const { return m_windowController.get(); }
    [[nodiscard]] std::optional<platform::Color> backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const std::optional<platform::Color> &color) { m_backgroundColor = color; }
    /// The file date the document controller recorded after the last open, save or revert.
    [[nodiscard]] QDateTime modificationDate() const { return m_modificationDate; }
    void setModificationDate(const QDateTime &date) { m_modificationDate = date; }
    [[nodiscard]] bool isRevertingDocumentToSaved() const { return m_reverting; }
    [[nodiscard]] bool shouldAddVersion() const { return m_shouldAddVersion; }
    void setShouldAddVersion(bool add) { m_shouldAddVersion = add; }
    /// Where earlier states of the note are kept (not owned; the document controller's store): the
    /// other side's text before a save writes over a file changed on disk, and the unsaved text
    /// when a save fails. Nothing: neither is kept.
    void setVersionStore(platform::VersionStore *store) { m_versionStore = store; }
    /// Keeps the text a save would write as a version of the note, the dirty flag untouched; false
    /// (with `error`) when it could not be written.
    bool keepTextAsVersion(QString *error = nullptr);
    /// Takes the file as it is on disk now for the one this document last read or wrote (after
    /// something of ours changed it, such as a rename).
    void rememberFileOnDisk() { m_diskStamp = diskStampOf(fileURL().toLocalFile()); }
    /// True from a failed save of the note until the next successful one.
    [[nodiscard]] bool hasFailedSave() const { return m_saveFailed; }
    /// Set by whoever told the user of the failed save, so that retries do not tell again.
    [[nodiscard]] bool isSaveFailureReported() const { return m_saveFailureReported; }
    void setSaveFailureReported(bool reported) { m_saveFailureReported = reported; }

    /// True while the note's file held text that could not be read: the file is then not written
    /// until the note's text is edited, so opening it loses nothing.
    [[nodiscard]] bool isProtectingUnreadableFile() const { return m_protectUnreadableFile; }

    /// Makes the window controller for the file type (and a default model when none was read).
    void makeWindowControllers();

    // Files.
    [[nodiscard]] std::optional<platform::FileWrapper> fileWrapperOfType(const QString &type,
                                                                         platform::DocumentError *error) override;
    bool readFromFileWrapper(const platform::FileWrapper &wrapper, const QString &type,
                             platform::DocumentError *error) override;
    /// Reads the note text afresh from the file URL into the model; `contents` are the bytes of
    /// that file when the caller has just read them.
    bool loadAttributedString(platform::DocumentError *error, platform::DocumentAttributes *attributes,
                              const std::optional<QByteArray> &contents = std::nullopt);
    /// As above, with the file read already (on a worker, while it was unchanged since).
    bool loadAttributedString(platform::DocumentError *error, platform::DocumentAttributes *attributes,
                              KTNoteText::Result read);

    // Life cycle.
    /// Switches between RTF and RTFD as the text's attachments ask, then saves.
    void saveToURL(const QUrl &url, const QString &type, platform::SaveOperation operation,
                   const SaveCompletion &completion = {}) override;
    /// Saves to the current file URL and type; answers the error, nothing on success.
    std::optional<platform::DocumentError> save();
    /// Reads the file again, keeping the folded or unfolded state.
    void revertDocumentToSaved();
    bool revertToContentsOfURL(const QUrl &url, const QString &type, platform::DocumentError *error = nullptr) override;
    /// Takes the windows down, saves, and closes.
    void close() override;
    /// The file has gone: takes the windows down; a note is closed without saving.
    void deleteDocument();
    /// As close(), but the file is written only when the note was edited: a file from outside the
    /// notes folder that the user only looked at keeps its bytes.
    void closeSavingOnlyEdits();
    /// Searches the note for `string` (ignoring case, accents and width), unfolding it when found.
    void findNotes(const QString &string);
    void preview() {}
    void closePopover() {}

    // Printing.
    /// The print settings: fit to the page width, 72-point margins on every side.
    [[nodiscard]] QPrinter &printInfo();
    /// A print job of the note text with `settings` merged into the print info ("copies",
    /// "orientation": "portrait"/"landscape", "paperSize": a QPageSize id, "outputFileName").
    [[nodiscard]] std::unique_ptr<KTPrintOperation> printOperationWithSettings(const QVariantMap &settings,
                                                                                platform::DocumentError *error = nullptr);

    // Saved searches: a folder item that names a saved-search file runs its query here.
    /// Receives the query when it has gathered its results and after every change (main thread).
    using SmartFolderCompletion = std::function<void(platform::MetadataQuery *query)>;
    /// Stores `completion` and (re)starts the saved search at `url` as a live query, sorted by the
    /// model's sort key. A file or query that cannot be read leaves no query (and says why in
    /// smartFolderProblem()); the previous query is gone either way.
    void searchSmartFolder(const QUrl &url, SmartFolderCompletion completion);
    /// true takes the query lock, false releases it; either way answers the current query (none
    /// when there is none). The lock is not recursive.
    platform::MetadataQuery *lockQuery(bool lock);
    /// Stops and releases the query: no saved-search level shows it any more.
    void stopSmartFolderSearch();
    /// Why the last searchSmartFolder() made no query; empty when it made one.
    [[nodiscard]] QString smartFolderProblem() const { return m_smartFolderProblem; }
    /// A copy of `text` with a backslash before every double quote and asterisk; a null text
    /// gives the empty one.
    [[nodiscard]] static QString escape(const QString &text);

    // Passed on to the window controller.
    void expand();
    void collapse();
    void hide();
    void unhide();
    void updateLayout();
    void scaleChanged();
    void updateCollectionView();
    /// A folder item's icons are made anew at the next showing (a setting they depend on changed).
    void updateCollectionViewClearingIconCache();
    /// A folder item re-reads its folder's place and tag colours (nothing for a note).
    void checkContentsValidity();
    void setTransparency(double transparency);

Q_SIGNALS:
    /// A save found the file changed on disk since it was read and kept that text as a version
    /// (`kept`; false: it could not be kept, and the file was not written over).
    void changedOnDiskBeforeSave(bool kept);
    /// A save failed; the text stays in the note, and was kept as a version when `kept`.
    void saveFailed(const QString &message, bool kept);

private:
    [[nodiscard]] KTTextViewWindowControllerBase *textController() const;
    [[nodiscard]] KTFolderWindowControllerBase *folderController() const;
    void finish(platform::MetadataQuery *query);
    void updated(platform::MetadataQuery *query);
    [[nodiscard]] platform::DocumentAttributes noteAttributes(platform::DocumentType type) const;
    /// The RTF/RTFD switch before a save: the type to write and the URL to write to.
    void switchTypeForAttachments(QUrl &url, QString &type);
    void recordFileDate();
    /// What identifies the file's contents on disk: its modification time, size and inode (for a
    /// package, also those of its text file). Invalid when nothing is there.
    struct DiskStamp {
        QDateTime modified;
        qint64 size = -1;
        quint64 inode = 0;
        QDateTime textModified;
        qint64 textSize = -1;
        quint64 textInode = 0;
        [[nodiscard]] bool isValid() const { return modified.isValid(); }
        bool operator==(const DiskStamp &) const = default;
    };
    [[nodiscard]] static DiskStamp diskStampOf(const QString &path);
    /// Before a save writes over the file: when it changed on disk since it was read or written,
    /// its text is kept as a version first.
    void keepChangedFileBeforeOverwriting(const QString &path);
    void keepUnreadFileBeforeOverwriting(const QString &path);
    /// The text a save would write: the text view's whenever it exists, else the model's.
    [[nodiscard]] platform::AttributedString currentText() const;

    std::unique_ptr<DataModel> m_model;
    std::unique_ptr<KTWindowController> m_windowController;
    std::optional<platform::Color> m_backgroundColor;
    QDateTime m_modificationDate;
    /// The file as this document last read or wrote it.
    DiskStamp m_diskStamp;
    platform::VersionStore *m_versionStore = nullptr;
    /// The text last kept as a version after a failed save: retries keep only what is new.
    std::optional<platform::AttributedString> m_lastRescuedText;
    bool m_saveFailed = false;
    /// Set while a save found a changed file whose text could not be kept.
    bool m_conflictUnkept = false;
    bool m_saveFailureReported = false;
    bool m_reverting = false;
    bool m_saveOnlyEditsOnClose = false;
    bool m_shouldAddVersion = false;
    bool m_protectUnreadableFile = false;
    /// The text read from a file that could not be read in full; until the text differs, no write.
    platform::AttributedString m_textAsRead;
    std::unique_ptr<QPrinter> m_printInfo;
    // The saved search now running, the lock that guards replacing it, and its receiver.
    std::mutex m_queryLock;
    std::unique_ptr<platform::MetadataQuery> m_query;
    SmartFolderCompletion m_completionBlock;
    QString m_smartFolderProblem;
    std::unique_ptr<QTextDocument> m_printView;
};
