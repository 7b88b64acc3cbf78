// SPDX-License-Identifier: GPL-3.0-or-later
// Saving notes in place and adding file versions of them while the application is in the background.
#include "core/controller/controllerlog.h"
#include "core/controller/ktdocumentcontroller.h"
#include "platform/storage/filecoordinator.h"

bool KTDocumentController::saveThisDocument(KTDocument *document)
{
    if (!document)
        return false;
    m_versioningTimer.stop();
    document->setShouldAddVersion(false);
    if (DataModel *model = document->model())
        model->setDirty(false);
    std::optional<platform::DocumentError> failure;
    document->saveToURL(document->fileURL(), document->fileType(), platform::SaveOperation::Save,
                        [&failure](const std::optional<platform::DocumentError> &error) { failure = error; });
    if (failure) {
        qCWarning(lcDocumentController).noquote() << QStringLiteral("** saveThisDocument error %1").arg(failure->message);
        // Nothing reached the disk: the note stays dirty, so the next moment to save tries again.
        if (DataModel *model = document->model())
            model->setDirty(true);
        return false;
    }
    // Read after the save: the save may have given the note another extension.
    document->setModificationDate(platform::Document::modificationDateOfItem(document->fileURL()));
    document->setShouldAddVersion(true);
    m_versioningTimer.start();
    return true;
}

void KTDocumentController::versioning()
{
    if (isApplicationActive()) {
        m_versioningTimer.start();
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
