// SPDX-License-Identifier: GPL-3.0-or-later
// Saving notes in place and adding file versions of them while the application is in the background.
#include "core/controller/controllerlog.h"
#include "core/controller/ktdocumentcontroller.h"
#include "framework/ktpath.h"
#include "platform/data/bundle.h"
#include "platform/storage/filecoordinator.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

} // namespace

bool KTDocumentController::remakeDocumentsFolderFor(const KTDocument &document)
{
    QString path = document.fileURL().toLocalFile();
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const QString folder = QFileInfo(path).absolutePath();
    // Only the documents folder itself, and only when nothing at all is there: a file or a
    // dangling link in its place is not ours to replace.
    const QFileInfo info(folder);
    if (info.exists() || info.isSymLink() || !isSameFolder(folder, m_documentsFolderPath))
        return false;
    if (!QDir().mkpath(folder)) {
        qCWarning(lcDocumentController).noquote() << QStringLiteral("the documents folder %1 is gone and cannot be made again").arg(folder);
        return false;
    }
    qCWarning(lcDocumentController).noquote()
        << QStringLiteral("the documents folder %1 was gone; it was made again to save %2").arg(folder, KTPath::lastPathComponent(path));
    return true;
}

bool KTDocumentController::saveThisDocument(KTDocument *document)
{
    if (!document)
        return false;
    m_versioningTimer.stop();
    document->setShouldAddVersion(false);
    if (DataModel *model = document->model())
        model->setDirty(false);
    const bool remade = remakeDocumentsFolderFor(*document);
    std::optional<platform::DocumentError> failure;
    document->saveToURL(document->fileURL(), document->fileType(), platform::SaveOperation::Save,
                        [&failure](const std::optional<platform::DocumentError> &error) { failure = error; });
    if (remade)
        updateEventStream(); // the old watch went with the folder
    if (failure) {
        qCWarning(lcDocumentController).noquote() << QStringLiteral("** saveThisDocument error %1").arg(failure->message);
        // Nothing reached the disk: the note stays dirty, so the next moment to save tries again.
        if (DataModel *model = document->model())
            model->setDirty(true);
        if (!document->isSaveFailureReported()) {
            // Once until a save succeeds: the retries fail alike and need not say it again.
            document->setSaveFailureReported(true);
            notify(localized(QStringLiteral("Could not save %@")).replace(QLatin1String("%@"), document->displayName()),
                   failure->message + QStringLiteral("\n\n") + localized(QStringLiteral("Could not save Message")));
        }
        return false;
    }
    if (remade)
        notify(localized(QStringLiteral("Documents folder made again")), m_documentsFolderPath);
    // Read after the save: the save may have given the note another extension.
    document->setModificationDate(platform::Document::modificationDateOfItem(document->fileURL()));
    document->setShouldAddVersion(true);
    startVersioningTimer();
    return true;
}

void KTDocumentController::startVersioningTimer()
{
    m_versioningTimer.start(m_options.versioningInterval / 1000.0, [this] { versioning(); });
}

void KTDocumentController::versioning()
{
    if (isApplicationActive()) {
        startVersioningTimer();
        return;
    }
    for (KTDocument *document : ktDocuments()) {
        if (!document->shouldAddVersion())
            continue;
        document->setShouldAddVersion(false);
        addVersionThisDocument(document);
    }
}

void KTDocumentController::addVersionThisDocument(KTDocument *document)
{
    if (!document)
        return;
    platform::FileCoordinator coordinator;
    // Errors are only logged: a missing version must never stand in the way of the note itself.
    QString error;
    const bool coordinated = coordinator.coordinateWriting(
        document->fileURL(), platform::FileCoordinator::WritingOption::ForDeleting,
        [this](const QUrl &url) {
            QString versionError;
            if (!m_versions.addVersionOfItemAtURL(url, url, &versionError))
                qCDebug(lcDocumentController).noquote() << QStringLiteral("no version added: %1").arg(versionError);
        },
        &error);
    if (!coordinated)
        qCDebug(lcDocumentController).noquote() << QStringLiteral("no version added: %1").arg(error);
}
