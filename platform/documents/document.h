// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The document base: one file (or package) on disk, its type, its change state and the date the file
// had when it was last read or written. Subclasses turn file wrappers into their contents and back.
//
// Saving is synchronous on the main thread: the completion runs after the write has finished (or
// failed). Every write is atomic, so a crash at any moment leaves the old or the new item, whole.
// There is no autosave: a document is written only when asked to.

#include "platform/text/filewrapper.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace platform {

/// A failure with the platform's domain and code, and a message for the log.
struct DocumentError {
    QString domain;
    qint64 code = 0;
    QString message;

    friend bool operator==(const DocumentError &, const DocumentError &) = default;
};

inline const QString NSCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString NSOSStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
/// An unknown write failure.
inline constexpr qint64 NSFileWriteUnknownError = 512;
/// Data that is not in the expected format.
inline constexpr qint64 OSStatusUnreadableError = -4;

/// What a save is for; only the plain save and the save-to (a copy elsewhere) differ here.
enum class SaveOperation { Save, SaveAs, SaveTo, Autosave };

class Document : public QObject
{
    Q_OBJECT
public:
    using SaveCompletion = std::function<void(const std::optional<DocumentError> &error)>;

    explicit Document(QObject *parent = nullptr);
    ~Document() override;

    [[nodiscard]] QUrl fileURL() const { return m_fileURL; }
    void setFileURL(const QUrl &url) { m_fileURL = url; }
    [[nodiscard]] QString fileType() const { return m_fileType; }
    void setFileType(const QString &type) { m_fileType = type; }
    /// The file's modification date when it was last read or written by this document.
    [[nodiscard]] QDateTime fileModificationDate() const { return m_fileModificationDate; }
    void setFileModificationDate(const QDateTime &date) { m_fileModificationDate = date; }
    /// The file name without its last extension ("Untitled" without a file).
    [[nodiscard]] QString displayName() const;

    /// True while there are changes not yet written.
    [[nodiscard]] bool isDocumentEdited() const { return m_changeCount != 0; }
    void updateChangeCount(bool edited) { m_changeCount = edited ? m_changeCount + 1 : 0; }

    /// Reads the item at `url` as `type` through readFromFileWrapper(); sets file URL, type and date
    /// on success.
    bool readFromURL(const QUrl &url, const QString &type, DocumentError *error = nullptr);
    /// Reads the contents from a wrapper of the item.
    virtual bool readFromFileWrapper(const FileWrapper &wrapper, const QString &type, DocumentError *error) = 0;
    /// The contents as a wrapper to write; nothing (with `error` set when there is one) when none can be made.
    [[nodiscard]] virtual std::optional<FileWrapper> fileWrapperOfType(const QString &type, DocumentError *error) = 0;

    /// Writes the document to `url` as `type` atomically and, for a plain save, makes `url` and `type`
    /// its own, clears the change count and records the file's date. Calls `completion` (when given)
    /// after the write with the error, or nothing on success.
    virtual void saveToURL(const QUrl &url, const QString &type, SaveOperation operation,
                           const SaveCompletion &completion = {});
    /// Writes a wrapper to `url` atomically; the step of saveToURL() after fileWrapperOfType().
    virtual bool writeToURL(const QUrl &url, const QString &type, SaveOperation operation, DocumentError *error);
    /// Reads the item at `url` again in place of the current contents.
    virtual bool revertToContentsOfURL(const QUrl &url, const QString &type, DocumentError *error = nullptr);
    /// Ends the document's life: emits closed() once; the owner drops it afterwards.
    virtual void close();
    [[nodiscard]] bool isClosed() const { return m_closed; }

    /// The modification date of the item at `url` now; invalid when there is none.
    [[nodiscard]] static QDateTime modificationDateOfItem(const QUrl &url);

Q_SIGNALS:
    void closed();

private:
    QUrl m_fileURL;
    QString m_fileType;
    QDateTime m_fileModificationDate;
    qint64 m_changeCount = 0;
    bool m_closed = false;
};

} // namespace platform
