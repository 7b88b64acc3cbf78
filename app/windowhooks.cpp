// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/windowhooks.h"

#include "app/edgewindowhooks.h"
#include "core/documents/ktdocument.h"
#include "edgewindows/edgewindowpreferences.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "edgewindows/snapshotwindow.h"
#include "editor/kttextviewpreviewcontroller.h"
#include "editor/kttextviewwindowcontroller.h"
#include "folderpopup/levels/ktfolderwindowcontroller.h"
#include "folderpopup/levels/skpviewcontroller.h"
#include "preferences/preferencecontroller.h"

#include "core/userprompts.h"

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

// An unfolded text note shows the note editor, a folder item its folder's popup; a note that
// cannot be read says so and stays folded.
std::unique_ptr<KTWindowController> makeContentController(KTDocument &document)
{
    if (document.fileType() == FolderDocumentType)
        return std::make_unique<KTFolderWindowController>(&document);
    auto editor = std::make_unique<KTTextViewWindowController>(&document);
    editor->showError = [](const QString &message) { UserPrompts::shared().showError(message, {}); };
    // Every edit gives the tab its small animation.
    editor->onTextDidChange = [view = editor.get()] {
        if (auto *edge = dynamic_cast<KTEdgeWindowController *>(view->hostController()); edge && edge->headerWindow())
            edge->headerWindow()->startAnimation();
    };
    return editor;
}

// Resting on a folded text note's tab previews its text, on a folder item's its folder (when the
// folder is still there).
std::unique_ptr<HoverPreviewContent> makePopoverContent(KTEdgeWindowController &edge)
{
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
}

} // namespace

WindowHooks::WindowHooks(PreferenceController &preferences)
{
    KTEdgeWindowPreferences::shared().windowLevelForAnchor = [&preferences](KTAnchor anchor) {
        return preferences.windowLevelForAnchor(anchor);
    };
    KTEdgeWindowController::setContentControllerFactory(&makeContentController);
    // The note's context menu and the delete gesture act through the tab.
    KTEdgeWindowController::setContextMenuFactory(&EdgeWindowHooks::contextMenu);
    KTEdgeWindowController::setDeleteHandler(&EdgeWindowHooks::deleteFromTab);
    KTEdgeWindowController::setPopoverContentFactory(&makePopoverContent);
    SnapshotWindow::install();
    // Every note hangs on its edge as soon as its document opens.
    KTDocument::setWindowControllerFactory([](KTDocument &document) -> std::unique_ptr<KTWindowController> {
        auto controller = std::make_unique<KTEdgeWindowController>(&document);
        controller->showWindows();
        return controller;
    });
}

WindowHooks::~WindowHooks()
{
    KTDocument::setWindowControllerFactory({});
    KTEdgeWindowController::setAnimationWindowFactory({});
    KTEdgeWindowController::setPopoverContentFactory({});
    KTEdgeWindowController::setDeleteHandler({});
    KTEdgeWindowController::setContextMenuFactory({});
    KTEdgeWindowController::setContentControllerFactory({});
    KTEdgeWindowPreferences::shared().windowLevelForAnchor = {};
}
