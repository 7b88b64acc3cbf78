// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/preferencepanewiring.h"

#include "core/access/ktaliassolverwindowcontroller.h"
#include "core/controller/ktdocumentcontroller.h"
#include "platform/storage/cloudcontainer.h"
#include "preferences/preferencecontroller.h"

void connectPreferencePanes(PreferenceController &preferences, KTDocumentController &documents)
{
    PreferencePaneServices &panes = preferences.paneServices();
    KTDocumentController *controller = &documents;
    panes.headerSize = [controller] { return controller->headerSize(); };
    panes.setHeaderSize = [controller](double size) { controller->setHeaderSize(size); };
    panes.documentsFolderPath = [controller] { return controller->documentsFolderPath(); };
    panes.moveDocumentsFolderPathTo = [controller](const std::optional<QString> &folder) {
        controller->moveDocumentsFolderPathTo(folder);
    };
    panes.moveDocumentsFolderWithDialogue = [controller](const std::optional<QString> &folder, QWidget *window,
                                                         const QString &message, std::function<void(bool)> done) {
        // The move says nothing at all for the folder in use; the switch must still settle.
        if (folder && KTDocumentController::isSameFolder(*folder, controller->documentsFolderPath())) {
            done(true);
            return;
        }
        controller->moveDocumentsFolderPathToWithDialogue(folder, window, message, done);
    };
    panes.moveDocumentsFolderWithNotes = [controller](const QString &folder) {
        return controller->moveDocumentsFolderPathTo(folder, true);
    };
    panes.hasCloudAccount = [] { return platform::CloudContainer::defaultContainer().ubiquityIdentityToken().has_value(); };
    panes.cloudContainerPath = [] { return platform::CloudContainer::defaultContainer().URLForUbiquityContainerIdentifier(); };
    panes.offerIOSVersion = [controller] { controller->offerIOSVersion(); };
    panes.openAliasSolver = [] {
        if (KTAliasSolverWindowController *solver = KTAliasSolverWindowController::sharedController())
            solver->openWindow();
    };
}
