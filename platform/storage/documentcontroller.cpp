// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/storage/documentcontroller.h"

#include <QDir>
#include <QHash>

namespace platform {

namespace {

// Owns the open documents and routes opening, look-up and closing through one list. An open
// request first looks for a document with the same clean path; failing that, openNew() asks the
// subclass for a type and a document, and addDocument() lists it and hooks its closed signal.
// Closing leads back through removeDocument(), which unlists and unhooks the document before its
// deferred deletion.
QPointer<DocumentController> s_shared;
QPointer<DocumentController> s_registered;

QString cleanPath(const QUrl &url)
{
    // Cleaning makes /a/./b.txt and /a/b.txt equal, but links are not resolved. A URL that is not
    // local gives an empty path.
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

} // namespace

DocumentController::DocumentController(QObject *parent) : QObject(parent)
{
    // The guarded pointer reads null once its controller is gone, so the next one made takes its
    // place.
    if (!s_shared)
        s_shared = this;
}

DocumentController::~DocumentController()
{
    // Documents go before the controller's subclass parts they may call are gone.
    for (const std::unique_ptr<Document> &document : m_documents)
        document->disconnect(this);
    // The documents were unhooked first, so one that closes while being destroyed cannot call
    // removeDocument() on the list being cleared.
    m_documents.clear();
}

DocumentController *DocumentController::sharedDocumentController()
{
    return s_registered ? s_registered.data() : s_shared.data();
}

void DocumentController::setSharedDocumentController(DocumentController *controller)
{
    s_registered = controller;
}

QList<Document *> DocumentController::documents() const
{
    QList<Document *> list;
    list.reserve(qsizetype(m_documents.size()));
    for (const std::unique_ptr<Document> &document : m_documents)
        list.append(document.get());
    return list;
}

Document *DocumentController::documentForURL(const QUrl &url) const
{
    const QString path = cleanPath(url);
    // A document without a local file has an empty path too, and would otherwise match here.
    if (path.isEmpty())
        return nullptr;
    for (const std::unique_ptr<Document> &document : m_documents)
        if (cleanPath(document->fileURL()) == path)
            return document.get();
    return nullptr;
}

void DocumentController::openDocumentWithContentsOfURL(const QUrl &url, bool display, const OpenCompletion &completion)
{
    if (Document *open = documentForURL(url)) {
        if (display)
            displayDocument(*open);
        if (completion)
            completion(open, true, std::nullopt);
        return;
    }
    openNew(url, display, completion);
}

void DocumentController::openDocumentsWithContentsOfURLs(const QList<QUrl> &urls, bool display,
                                                         const OpenCompletion &completion)
{
    // Guarded pointers, because a display or completion may lead to a document's deletion while
    // the loop runs. Since deletion is deferred, the loop also tests isClosed().
    QHash<QString, QPointer<Document>> open;
    open.reserve(qsizetype(m_documents.size()) + urls.size());
    for (const std::unique_ptr<Document> &document : m_documents)
        open.insert(cleanPath(document->fileURL()), document.get());
    for (const QUrl &url : urls) {
        const QString path = cleanPath(url);
        // A document closed by an earlier completion is gone from the table's view too.
        if (const QPointer<Document> document = open.value(path); document && !document->isClosed()) {
            if (display)
                displayDocument(*document);
            if (completion)
                completion(document, true, std::nullopt);
            continue;
        }
        // Entered in the table so that a URL listed twice is opened once and reported as already
        // open the second time.
        if (Document *document = openNew(url, display, completion))
            open.insert(path, document);
    }
}

Document *DocumentController::openNew(const QUrl &url, bool display, const OpenCompletion &completion)
{
    DocumentError error;
    const QString type = typeForContentsOfURL(url, &error);
    std::unique_ptr<Document> made = type.isEmpty() ? nullptr : makeDocumentWithContentsOfURL(url, type, &error);
    if (!made) {
        // A subclass may fail without filling in the error; the completion still gets one.
        if (error.domain.isEmpty())
            error = {NSCocoaErrorDomain, 256, QStringLiteral("cannot open %1").arg(url.toString())};
        if (completion)
            completion(nullptr, false, error);
        return nullptr;
    }
    Document *document = addDocument(std::move(made));
    if (display)
        displayDocument(*document);
    if (completion)
        completion(document, false, std::nullopt);
    return document;
}

Document *DocumentController::addDocument(std::unique_ptr<Document> document)
{
    // Taken before the move, which leaves the parameter null.
    Document *raw = document.get();
    m_documents.push_back(std::move(document));
    connect(raw, &Document::closed, this, [this, raw] {
        // The document is still inside its close(): delete it later, not here.
        if (std::unique_ptr<Document> gone = removeDocument(raw))
            gone.release()->deleteLater();
    });
    // Emitted after listing, so slots find the document in documents().
    Q_EMIT documentAdded(raw);
    return raw;
}

std::unique_ptr<Document> DocumentController::removeDocument(Document *document)
{
    for (auto it = m_documents.begin(); it != m_documents.end(); ++it) {
        if (it->get() != document)
            continue;
        // Moved out first, because erasing the entry would otherwise destroy the document.
        std::unique_ptr<Document> taken = std::move(*it);
        m_documents.erase(it);
        // A document handed back to the caller may close later and must not call into this
        // controller then.
        taken->disconnect(this);
        // The local owner still holds the document, so slots receive a live pointer that is no
        // longer listed.
        Q_EMIT documentRemoved(document);
        return taken;
    }
    return nullptr;
}

} // namespace platform
