// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The document-controller base: owns the open documents, opens files into documents of the right
// class, and finds a document by its file. The first controller made becomes the shared one.
//
// Opening is synchronous on the main thread: the completion runs before openDocument... returns.
// A document that closes is dropped from the list at once and deleted once control returns to the
// event loop, so pointers held across a close are QPointers.

#include "platform/documents/document.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class DocumentController : public QObject
{
    Q_OBJECT
public:
    /// Receives the document (null on failure) and the error, if any.
    using OpenCompletion = std::function<void(Document *document, bool alreadyOpen, const std::optional<DocumentError> &error)>;

    explicit DocumentController(QObject *parent = nullptr);
    ~DocumentController() override;

    /// The registered controller, else the first controller made and still alive; null when none.
    [[nodiscard]] static DocumentController *sharedDocumentController();
    /// Registers `controller` (not owned; nullptr unregisters) as the shared one.
    static void setSharedDocumentController(DocumentController *controller);

    /// The open documents in the order they were opened.
    [[nodiscard]] QList<Document *> documents() const;
    /// The open document whose file is `url` (compared as clean paths); null when none.
    [[nodiscard]] Document *documentForURL(const QUrl &url) const;

    /// Opens the item at `url` (or brings its open document forward) and, with `display`, shows it.
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, const OpenCompletion &completion = {});
    /// Opens each item of `urls` as openDocumentWithContentsOfURL() does, with one look-up table for
    /// the whole list (many files at once stay linear in time).
    void openDocumentsWithContentsOfURLs(const QList<QUrl> &urls, bool display, const OpenCompletion &completion = {});
    /// Takes ownership of `document` and lists it.
    Document *addDocument(std::unique_ptr<Document> document);
    /// Unlists `document` and hands it back; nothing when it is not ours.
    std::unique_ptr<Document> removeDocument(Document *document);

    /// The type of the item at `url`; empty (with `error`) when it is no type this controller opens.
    [[nodiscard]] virtual QString typeForContentsOfURL(const QUrl &url, DocumentError *error) const = 0;
    /// A new document read from `url` as `type`; null (with `error`) when it cannot be read.
    [[nodiscard]] virtual std::unique_ptr<Document> makeDocumentWithContentsOfURL(const QUrl &url, const QString &type,
                                                                                  DocumentError *error) = 0;
    /// Makes and shows a document's windows (on open with display, and when it is brought forward).
    virtual void displayDocument(Document &document) { (void)document; }
    /// How many recent documents the system keeps.
    [[nodiscard]] virtual int maximumRecentDocumentCount() const { return 10; }

Q_SIGNALS:
    void documentAdded(platform::Document *document);
    void documentRemoved(platform::Document *document);

private:
    /// Opens `url` knowing it is not open yet.
    Document *openNew(const QUrl &url, bool display, const OpenCompletion &completion);

    std::vector<std::unique_ptr<Document>> m_documents;
};

} // namespace platform
