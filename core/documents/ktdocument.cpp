// SPDX-License-Identifier: GPL-3.0-or-later
// A note or folder item as a document: its files in and out, and its window controller.
#include "core/documents/ktdocument.h"
#include "platform/storage/metadataquery.h"

#include "core/documents/attachmentcellconverter.h"
#include "core/documents/documentslog.h"
#include "core/documents/notetext.h"
#include "platform/text/rtfwriter.h"
#include "themes/theme.h"

#include <QFileInfo>
#include <QPrinter>
#include <QStringDecoder>
#include <QTextDocument>

// Carries a note or folder item between its file and its DataModel, and owns the window controller
// that shows it. Reading fills the model from a file wrapper; writing builds a wrapper from the
// model and, for notes, from the text view when there is one. A note's state lies as JSON in the
// comment of its RTF, whereas a folder item's file is that JSON alone. A note that cannot be read
// in full still opens, with m_protectUnreadableFile set to mark that its file holds more than the
// model does.
Q_LOGGING_CATEGORY(lcDocuments, "skiffpane.core.documents")

using platform::DocumentError;
using platform::FileWrapper;

namespace {

KTWindowControllerFactory &controllerFactory()
{
    // A function-local static is built on first use, so setting the factory does not depend on the
    // order of static initialisation. It is empty until set, and makeWindowControllers() then
    // makes no controller.
    static KTWindowControllerFactory factory;
    return factory;
}

void setError(DocumentError *error, const QString &domain, qint64 code, const QString &message)
{
    if (error)
        *error = {domain, code, message};
}

bool isNoteType(const QString &type)
{
    return type == RTFDocumentType || type == RTFDDocumentType;
}

} // namespace

KTDocument::KTDocument(QObject *parent) : platform::Document(parent) {}

KTDocument::~KTDocument()
{
    // The controller may still ask its document things while it goes.
    m_windowController.reset();
}

// Compares without regard to case, so "RTF" and "rtf" give the same type. An unknown extension
// gives an empty string.
QString KTDocument::typeForExtension(const QString &extension)
{
    const QString e = extension.toLower();
    if (e == QLatin1String("rtf"))
        return RTFDocumentType;
    if (e == QLatin1String("rtfd"))
        return RTFDDocumentType;
    if (e == QLatin1String("ktskp"))
        return FolderDocumentType;
    return {};
}

QString KTDocument::extensionForType(const QString &type)
{
    if (type == RTFDocumentType)
        return QStringLiteral("rtf");
    if (type == RTFDDocumentType)
        return QStringLiteral("rtfd");
    if (type == FolderDocumentType)
        return QStringLiteral("ktskp");
    return {};
}

void KTDocument::setWindowControllerFactory(KTWindowControllerFactory factory)
{
    controllerFactory() = std::move(factory);
}

// The caller owns the result. On failure the half-read document is destroyed and null returned,
// with the reason in `error`.
std::unique_ptr<KTDocument> KTDocument::open(const QUrl &url, const QString &type, DocumentError *error)
{
    auto document = std::make_unique<KTDocument>();
    if (!document->readFromURL(url, type, error))
        return nullptr;
    // The date and stamp are set only after a successful read, as the state of the file that later
    // checks compare with.
    document->m_modificationDate = document->fileModificationDate();
    document->m_diskStamp = diskStampOf(url.toLocalFile());
    return document;
}

platform::AttributedString KTDocument::currentText() const
{
    // The text view holds the newest text whenever it exists, in a window or not.
    if (KTTextViewWindowControllerBase *controller = textController(); controller && controller->hasTextView())
        return controller->textViewText();
    // Both a missing model and a model without text give an empty string, so callers need no
    // check.
    return m_model ? m_model->attributedString().value_or(platform::AttributedString()) : platform::AttributedString();
}

KTTextViewWindowControllerBase *KTDocument::textController() const
{
    // The text controller may be the window controller itself or the content controller inside it,
    // so both are tried. Null means no controller exists or the document shows no text.
    KTWindowController *controller = m_windowController.get();
    if (auto *text = dynamic_cast<KTTextViewWindowControllerBase *>(controller))
        return text;
    return controller ? dynamic_cast<KTTextViewWindowControllerBase *>(controller->contentController()) : nullptr;
}

void KTDocument::makeWindowControllers()
{
    // A document that was not read from a file has no model yet, so it gets the default one for
    // its type, marked as having changes.
    if (!m_model) {
        m_model = DataModel::defaultModelForType(fileType());
        m_model->setDirty(true);
    }
    const QString type = fileType();
    if (controllerFactory() && (isNoteType(type) || type == FolderDocumentType))
        m_windowController = controllerFactory()(*this);
}

platform::DocumentAttributes KTDocument::noteAttributes(platform::DocumentType type) const
{
    platform::DocumentAttributes attributes;
    attributes.documentType = type;
    // Needs a model; fileWrapperOfType() makes sure of one before calling.
    attributes.comment = QString::fromUtf8(m_model->jsonData());
    attributes.backgroundColor = m_backgroundColor;
    return attributes;
}

std::optional<FileWrapper> KTDocument::fileWrapperOfType(const QString &type, DocumentError *error)
{
    if (!m_model) {
        setError(error, platform::NSCocoaErrorDomain, platform::NSFileWriteUnknownError,
                 QStringLiteral("no state to write for %1").arg(fileURL().toString()));
        return std::nullopt;
    }
    if (isNoteType(type)) {
        const bool rtfd = type == RTFDDocumentType;
        const platform::DocumentAttributes attributes =
            noteAttributes(rtfd ? platform::DocumentType::RTFD : platform::DocumentType::RTF);
        // Fetched once, so that the text written to the file and the text stored in the model
        // below are the same.
        const platform::AttributedString text = currentText();
        std::optional<FileWrapper> wrapper;
        if (rtfd) {
            wrapper = AttachmentCellConverter::sharedAttachmentCellConverter().convertAttributedStringToRTFDFileWrapper(
                text, attributes);
        } else {
            const QByteArray data = platform::writeRtf(text, attributes);
            // Even an empty note has an RTF header, so no bytes at all means the writer failed.
            // The wrapper then stays unset and the error is filled in below.
            if (!data.isEmpty())
                wrapper = FileWrapper::regularFile(data);
        }
        // Cleared here, before the write; a save that then fails marks the note dirty again.
        m_model->setAttributedString(text);
        m_model->setDirty(false);
        if (!wrapper)
            setError(error, platform::NSCocoaErrorDomain, platform::NSFileWriteUnknownError,
                     QStringLiteral("cannot make the %1 form of the note").arg(rtfd ? u"RTFD" : u"RTF"));
        return wrapper;
    }
    if (type == FolderDocumentType) {
        const QByteArray data = m_model->jsonData();
        if (data.isEmpty()) {
            setError(error, platform::NSCocoaErrorDomain, platform::NSFileWriteUnknownError,
                     QStringLiteral("cannot make the folder item record"));
            return std::nullopt;
        }
        return FileWrapper::regularFile(data);
    }
    return std::nullopt;
}

bool KTDocument::readFromFileWrapper(const FileWrapper &wrapper, const QString &type, DocumentError *error)
{
    if (isNoteType(type)) {
        // A reread keeps the existing model and updates it in place; only the first read starts
        // from a copy of the defaults.
        if (!m_model)
            m_model = DataModel::copyOfDefaultModelForType(type);
        platform::DocumentAttributes attributes;
        DocumentError textError;
        // The wrapper holds the file just read from the URL: its bytes are not read again.
        const bool read = loadAttributedString(&textError, &attributes,
                                               wrapper.isRegularFile() ? std::optional<QByteArray>(wrapper.regularFileContents())
                                                                       : std::nullopt);
        // An unreadable text does not make the read fail: the note opens empty and this function
        // still answers true.
        if (!read)
            m_model->setAttributedString(platform::AttributedString());
        // A file without the comment, such as one written by another program, keeps the state the
        // model already has.
        if (attributes.comment)
            m_model->loadFromJsonString(*attributes.comment);
        if (m_protectUnreadableFile) {
            // Nothing may write over the part that could not be read until the user edits the text.
            m_textAsRead = m_model->attributedString().value_or(platform::AttributedString());
            qCWarning(lcDocuments).noquote()
                << QStringLiteral("note %1 could not be read in full (%2); it is kept unchanged until it is edited")
                       .arg(fileURL().toLocalFile(), textError.message);
        }
        m_model->setFolderURL(fileURL());
        // Set after the JSON has been loaded, so the title follows the file's present name and not
        // one from the record.
        if (Theme *theme = m_model->theme())
            theme->setTitle(displayName());
        m_backgroundColor = attributes.backgroundColor;
        return true;
    }
    if (type == FolderDocumentType) {
        if (!wrapper.isRegularFile()) {
            qCWarning(lcDocuments).noquote()
                << QStringLiteral("folder item %1 is a folder, not a file").arg(fileURL().toLocalFile());
            setError(error, platform::NSOSStatusErrorDomain, platform::OSStatusUnreadableError,
                     QStringLiteral("the folder item is a folder, not a file"));
            return false;
        }
        // Stateless: a sequence cut off at the end is an error too, not state for a next call.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        const QString text = decoder.decode(wrapper.regularFileContents());
        if (decoder.hasError()) {
            qCWarning(lcDocuments).noquote()
                << QStringLiteral("folder item %1 is not UTF-8 text").arg(fileURL().toLocalFile());
            setError(error, platform::NSOSStatusErrorDomain, platform::OSStatusUnreadableError,
                     QStringLiteral("the folder item is not UTF-8 text"));
            return false;
        }
        // Filled separately and swapped in at the end. The error returns above come before this
        // point, so a bad file leaves the earlier model untouched.
        std::unique_ptr<DataModel> model = DataModel::copyOfDefaultModelForType(type);
        model->loadFromJsonString(text);
        m_model = std::move(model);
        return true;
    }
    return true;
}

bool KTDocument::loadAttributedString(DocumentError *error, platform::DocumentAttributes *attributes,
                                      const std::optional<QByteArray> &contents)
{
    const QString type = fileType();
    // Cleared at every load, so damage found in an earlier read does not mark a file that has
    // since become readable.
    m_protectUnreadableFile = false;
    if (!isNoteType(type) || !fileURL().isLocalFile()) {
        setError(error, platform::NSOSStatusErrorDomain, platform::OSStatusUnreadableError,
                 QStringLiteral("not a note file"));
        return false;
    }
    const QString path = fileURL().toLocalFile();
    // Existence matters only when the bytes still have to be fetched; with `contents` given, the
    // disk is not asked.
    if (!contents && !QFileInfo::exists(path)) {
        setError(error, platform::NSCocoaErrorDomain, 260, QStringLiteral("no file at %1").arg(path));
        return false;
    }
    // The model keeps a clean file's bytes and reads its text from them when it is wanted.
    return loadAttributedString(error, attributes, KTNoteText::read(path, contents, KTNoteText::Reading::Attributes));
}

bool KTDocument::loadAttributedString(DocumentError *error, platform::DocumentAttributes *attributes,
                                      KTNoteText::Result result)
{
    m_protectUnreadableFile = result.damaged;
    if (!result.document) {
        // There are three outcomes. No document at all sets the flag and answers false; a damaged
        // one sets it but delivers what could be read and answers true; a clean one leaves it off.
        m_protectUnreadableFile = true;
        setError(error, platform::NSOSStatusErrorDomain, platform::OSStatusUnreadableError, result.error);
        return false;
    }
    if (m_model) {
        // A clean RTF file keeps its bytes in place of the text until the text is wanted.
        if (!result.rtf.isEmpty() && !m_protectUnreadableFile)
            m_model->setAttributedStringFromRTF(result.rtf);
        else
            m_model->setAttributedString(std::move(result.document->text));
    }
    if (attributes)
        *attributes = std::move(result.document->attributes);
    // Success clears the error, but a damaged file fills it in even though the answer is true. A
    // caller that must tell partial from full reads has to look at the error or the flag, not at
    // the return value alone.
    if (error)
        *error = result.damaged ? DocumentError{platform::NSOSStatusErrorDomain, platform::OSStatusUnreadableError,
                                                result.error}
                                : DocumentError{};
    return true;
}
