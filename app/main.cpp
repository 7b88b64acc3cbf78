// SPDX-License-Identifier: GPL-3.0-or-later
// Skiffpane: notes that hang on the edges of the screen.
//
// Arguments other than Qt's own are ignored on purpose: a start through the URL scheme passes the
// URL ("skiffpane:..."), which anyone can craft, and it is never taken as a file, folder or option.

#include "app/appdelegate.h"
#include "app/edgewindowhooks.h"
#include "app/preferencepanewiring.h"
#include "app/services.h"
#include "core/base/corelog.h"
#include "core/base/ovmanager.h"
#include "core/controller/ktedgedocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/ktapplication.h"
#include "core/model/datamodel.h"
#include "edgewindows/edgewindowpreferences.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "edgewindows/snapshotwindow.h"
#include "editor/kttextviewpreviewcontroller.h"
#include "editor/kttextviewwindowcontroller.h"
#include "folderpopup/levels/ktfolderwindowcontroller.h"
#include "folderpopup/levels/skpviewcontroller.h"
#include "framework/corvalocalizable.h"
#include "platform/base/singleinstance.h"
#include "platform/base/unixsignals.h"
#include "platform/data/bundle.h"
#include "platform/windows/sessionplatform.h"
#include "preferences/preferencecontroller.h"

#include <QMessageBox>
#include <QTimer>

#include <memory>

namespace {

// A hover preview that owns what makes its view: a text note's read-only text controller, or a
// folder item's root level of its own (without the item's icon cache).
template <typename Controller>
class OwnedPreviewContent final : public HoverPreviewContent
{
public:
    OwnedPreviewContent(std::unique_ptr<Controller> controller, int appearance)
        : m_controller(std::move(controller))
        , m_appearance(appearance)
    {
    }
    QWidget *view() override { return m_controller->view(); }
    int appearance() const override { return m_appearance; }

private:
    std::unique_ptr<Controller> m_controller;
    int m_appearance;
};

} // namespace

int main(int argc, char **argv)
{
    platform::installLogHandler();
    // Before the application object: it loads the platform plugin.
    const QString platformChoice = platform::selectX11PlatformInWaylandSession();
    platform::sendWindowPixelsInline();
    KTApplication app(argc, argv);
    if (!platformChoice.isEmpty())
        qCInfo(lcCore).noquote() << platformChoice;

    // One instance per user: a second start hands over and ends before it touches a note.
    platform::SingleInstance instance(QStringLiteral("app.skiffpane.Skiffpane.instance"));
    switch (instance.claim(QCoreApplication::arguments().mid(1))) {
    case platform::SingleInstance::Claim::HandedOver:
        qCInfo(lcCore) << "Skiffpane is already running; this start was handed to it";
        return 0;
    case platform::SingleInstance::Claim::Refused:
        // Running blind beside another instance could have two programs edit the same notes.
        QMessageBox::critical(nullptr, QStringLiteral("Skiffpane"),
                              QStringLiteral("Skiffpane cannot start: %1.").arg(instance.refusal()));
        return 1;
    case platform::SingleInstance::Claim::Running:
        break;
    }
    platform::quitOnTerminationSignals(&app);

    const QString version = KTApplication::applicationVersion();
    qCInfo(lcCore).noquote() << QStringLiteral("Skiffpane %1 started").arg(version);

    // The services, in order; the preferences seed the user defaults from the bundle.
    const Services services;
    PreferenceController *preferences = &services.preferences();
    KTEdgeWindowPreferences::shared().windowLevelForAnchor = [preferences](KTAnchor anchor) {
        return preferences->windowLevelForAnchor(anchor);
    };

    // The framework's string tables must be there: its texts come from them.
    if (CorvaLocalizable(QStringLiteral("Editing")).isNull())
        qCWarning(lcCore) << "the framework's resource bundle is missing; its texts will show as keys";

    // An unfolded text note shows the note editor, a folder item its folder's popup; a note that
    // cannot be read says so and stays folded.
    KTEdgeWindowController::setContentControllerFactory([](KTDocument &document) -> std::unique_ptr<KTWindowController> {
        if (document.fileType() == FolderDocumentType)
            return std::make_unique<KTFolderWindowController>(&document);
        auto editor = std::make_unique<KTTextViewWindowController>(&document);
        editor->showError = [](const QString &message) {
            QMessageBox::warning(nullptr, OVManager().displayName(), message);
        };
        // Every edit gives the tab its small animation.
        editor->onTextDidChange = [view = editor.get()] {
            if (auto *edge = dynamic_cast<KTEdgeWindowController *>(view->hostController()); edge && edge->headerWindow())
                edge->headerWindow()->startAnimation();
        };
        return editor;
    });
    // The note's context menu and the delete gesture act through the tab.
    KTEdgeWindowController::setContextMenuFactory(&EdgeWindowHooks::contextMenu);
    KTEdgeWindowController::setDeleteHandler(&EdgeWindowHooks::deleteFromTab);
    // Resting on a folded text note's tab previews its text, on a folder item's its folder (when the
    // folder is still there).
    KTEdgeWindowController::setPopoverContentFactory(
        [](KTEdgeWindowController &edge) -> std::unique_ptr<HoverPreviewContent> {
            if (auto *folder = dynamic_cast<KTFolderWindowController *>(edge.contentController())) {
                if (!folder->canShowPreview())
                    return nullptr;
                return std::make_unique<OwnedPreviewContent<SKPViewController>>(folder->viewControllerInPopover(),
                                                                                 folder->popoverAppearance());
            }
            auto *editor = dynamic_cast<KTTextViewWindowController *>(edge.contentController());
            if (!editor)
                return nullptr;
            return std::make_unique<OwnedPreviewContent<KTTextViewPreviewController>>(editor->viewControllerInPopover(),
                                                                                     editor->popoverAppearance());
        });
    SnapshotWindow::install();
    // Every note hangs on its edge as soon as its document opens.
    KTDocument::setWindowControllerFactory([](KTDocument &document) -> std::unique_ptr<KTWindowController> {
        auto controller = std::make_unique<KTEdgeWindowController>(&document);
        controller->showWindows();
        return controller;
    });
    KTDocumentController &documents = services.documents();
    if (!documents.init())
        qCWarning(lcCore) << "** Failed to initialize **";
    qCInfo(lcCore).noquote() << QStringLiteral("%1 notes shown").arg(documents.ktDocuments().size());

    // The tray's status menu, the shortcuts, the edges and the first start, once the event loop runs.
    std::unique_ptr<AppDelegate> delegate;
    if (auto *edgeDocuments = qobject_cast<KTEdgeDocumentController *>(&documents)) {
        delegate = std::make_unique<AppDelegate>(*edgeDocuments);
        connectPreferencePanes(services.preferences(), *edgeDocuments, *delegate);
        QTimer::singleShot(0, delegate.get(), &AppDelegate::applicationDidFinishLaunching);
        // A start while running: the notice, unless it is the start at login. The arguments only
        // tell the two apart; nothing else of them is used.
        QObject::connect(&instance, &platform::SingleInstance::activated, delegate.get(),
                         [&delegate](const QStringList &arguments) {
                             qCInfo(lcCore) << "Skiffpane was started again while running";
                             delegate->reopen(AppDelegate::isLoginStart(QStringList{QString()} + arguments));
                         });
    }

    const int status = app.exec();
    delegate.reset();
    // The windows go before the services they read.
    KTDocument::setWindowControllerFactory({});
    KTEdgeWindowController::setContentControllerFactory({});
    KTEdgeWindowController::setContextMenuFactory({});
    KTEdgeWindowController::setPopoverContentFactory({});
    KTEdgeWindowController::setDeleteHandler({});
    KTEdgeWindowController::setAnimationWindowFactory({});
    qCInfo(lcCore).noquote() << QStringLiteral("Skiffpane %1 quit").arg(version);
    return status;
}
