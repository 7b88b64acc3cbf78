// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/documents/document.h"

#include "platform/base/log.h"
#include "platform/files/filenames.h"

#include <QFileInfo>

namespace platform {

// Moves a document between disk and memory while keeping its URL, type, date and change count in
// step. Reading passes through readFromFileWrapper(); saving runs from saveToURL() to writeToURL()
// to fileWrapperOfType(), with subclasses supplying the contents. A read sets URL and type early
// and puts them back on failure; otherwise this state changes only once the read or write has
// succeeded. Reads report by a bool and an optional error, saves through the completion.
Document::Document(QObject *parent) : QObject(parent) {}

Document::~Document() = default;

QString Document::displayName() const
{
    if (!m_fileURL.isLocalFile())
        return QStringLiteral("Untitled");
    // A package path may end in "/"; the name is that of the item itself.
    QString path = m_fileURL.toLocalFile();
    // The size check keeps "/" itself. "/a/b.tar.gz/" becomes "/a/b.tar.gz" and is shown as
    // "b.tar".
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return QFileInfo(path).completeBaseName();
}

bool Document::readFromURL(const QUrl &url, const QString &type, DocumentError *error)
{
    QString message;
    const std::optional<FileWrapper> wrapper = FileWrapper::read(url.toLocalFile(), &message);
    if (!wrapper) {
        if (error)
            *error = {NSCocoaErrorDomain, 260, message};
        return false;
    }
    // The URL and type are the document's before its contents are read: readers may look at them.
    const QUrl oldURL = m_fileURL;
    const QString oldType = m_fileType;
    m_fileURL = url;
    m_fileType = type;
    // Only URL and type are rolled back here; contents a subclass has replaced before failing are
    // its own to restore.
    if (!readFromFileWrapper(*wrapper, type, error)) {
        m_fileURL = oldURL;
        m_fileType = oldType;
        return false;
    }
    // The read's own date when it has one: no further look at the file.
    m_fileModificationDate = wrapper->modificationDate().isValid() ? wrapper->modificationDate() : modificationDateOfItem(url);
    m_changeCount = 0;
    return true;
}

void Document::saveToURL(const QUrl &url, const QString &type, SaveOperation operation,
                         const SaveCompletion &completion)
{
    DocumentError error;
    const bool ok = writeToURL(url, type, operation, &error);
    // SaveTo leaves the document attached to its old file and still edited; the other operations,
    // Autosave included, adopt the new URL and type.
    if (ok && operation != SaveOperation::SaveTo) {
        m_fileURL = url;
        m_fileType = type;
        m_fileModificationDate = modificationDateOfItem(url);
        m_changeCount = 0;
    }
    // An override of writeToURL() may return false without filling in the error. The empty domain
    // shows that, and the completion still gets a usable error.
    if (!ok && error.domain.isEmpty())
        error = {NSCocoaErrorDomain, NSFileWriteUnknownError, QStringLiteral("cannot write %1").arg(url.toString())};
    if (completion)
        completion(ok ? std::nullopt : std::optional<DocumentError>(error));
}

bool Document::writeToURL(const QUrl &url, const QString &type, SaveOperation operation, DocumentError *error)
{
    Q_UNUSED(operation);
    if (!url.isLocalFile()) {
        if (error)
            *error = {NSCocoaErrorDomain, NSFileWriteUnknownError, QStringLiteral("not a file URL: %1").arg(url.toString())};
        return false;
    }
    // A local error gives fileWrapperOfType() a non-null pointer even when the caller passed none,
    // and its empty domain tells below that the subclass gave no reason.
    DocumentError wrapperError;
    const std::optional<FileWrapper> wrapper = fileWrapperOfType(type, &wrapperError);
    if (!wrapper) {
        if (error)
            *error = wrapperError.domain.isEmpty()
                         ? DocumentError{NSCocoaErrorDomain, NSFileWriteUnknownError,
                                         QStringLiteral("no contents to write for %1").arg(url.toLocalFile())}
                         : wrapperError;
        return false;
    }
    QString message;
    // A document kept as a link to a file elsewhere is written there, so that both keep following it.
    if (!wrapper->write(writeTargetOf(url.toLocalFile()), &message)) {
        if (error)
            *error = {NSCocoaErrorDomain, NSFileWriteUnknownError, message};
        return false;
    }
    return true;
}

bool Document::revertToContentsOfURL(const QUrl &url, const QString &type, DocumentError *error)
{
    return readFromURL(url, type, error);
}

void Document::close()
{
    if (m_closed)
        return;
    // Set before the signal, so a slot that calls close() again returns at once instead of
    // emitting a second time.
    m_closed = true;
    Q_EMIT closed();
}

QDateTime Document::modificationDateOfItem(const QUrl &url)
{
    const QFileInfo info(url.toLocalFile());
    if (!url.isLocalFile() || !info.exists())
        return {};
    return info.lastModified().toUTC();
}

} // namespace platform
