// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/edgewindowhooks.h"

#include "appsupport/ovmanager.h"
#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "core/userprompts.h"
#include "edgewindows/hoverpreview.h"
#include "edgewindows/ktedgewindowcontroller.h"
#include "editor/ktrenameviewcontroller.h"
#include "editor/kttextviewwindowcontroller.h"
#include "platform/screens/screen.h"
#include "platform/windows/poofeffect.h"
#include "themes/ui/thememanagerwindowcontroller.h"

#include <QCursor>
#include <QFileInfo>
#include <QPointer>

namespace EdgeWindowHooks {

namespace {

// The rename field in a small window beside the tab; the window owns the renamer and goes with it.
void showRenamePopover(KTEdgeWindowController &edge, const KTNoteMenuHooks &hooks)
{
    auto *popover = new KTRenameViewController;
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setWindowFlag(Qt::Tool);
    popover->setWindowTitle(OVManager().displayName());
    // The renamer must live as long as the popover that uses it as its delegate, so it is deleted
    // when the popover is destroyed.
    auto *renamer = new KTNoteRenamer(edge.document(), hooks);
    QObject::connect(popover, &QObject::destroyed, [renamer] { delete renamer; });
    QPointer<KTEdgeWindowController> guard(&edge);
    // The note's controller may go while the field is open, so it is reached through the guard.
    // Closing the popover only schedules its deletion, so the renamer is not destroyed inside its
    // own callback.
    renamer->finished = [popover, guard](bool renamed) {
        if (renamed && guard)
            guard->updateHeaderWindow();
        popover->close();
    };
    popover->setDelegate(renamer);
    // Only the last suffix is cut: "Plan.v2.rtf" is offered as "Plan.v2".
    popover->setFilename(QFileInfo(edge.document()->fileURL().toLocalFile()).completeBaseName());
    // Beside the tab on the side away from the edge, as the hover preview opens.
    popover->adjustSize();
    DataModel *model = edge.model();
    if (HeaderWindow *tab = edge.headerWindow(); tab && model) {
        // Read after adjustSize, because the placement depends on the final size. The result is in
        // the platform layer's coordinates and is converted to Qt's before the move.
        const platform::Size size{double(popover->width()), double(popover->height())};
        const platform::Rect frame = HoverPreview::placementFor(tab->frame(), previewEdgeForAnchor(model->anchor()),
                                                                size, model->screen().visibleFrame())
                                         .frame;
        popover->move(platform::Screen::toQtGlobal(frame).topLeft().toPoint());
    } else {
        // With no tab or no model there is nothing to stand beside, so the popover opens at the
        // pointer.
        popover->move(QCursor::pos());
    }
    edge.setRenamePopover(popover);
    popover->show();
    popover->popoverDidShow();
}

// The folding and the Close steps, which a note's menu and a folder item's share.
template <class Hooks> void setWindowHooks(Hooks &hooks, const QPointer<KTEdgeWindowController> &guard)
{
    // Each hook holds the guard by value, so it may be stored and run later; once the controller
    // has gone it does nothing.
    hooks.expand = [guard] { if (guard) guard->expand(); };
    hooks.collapse = [guard] { if (guard) guard->collapse(); };
    hooks.takeDownWindows = [guard] { if (guard) guard->close(); };
    hooks.poof = [guard](std::function<void()> ended) {
        if (guard)
            poofWindows(*guard, std::move(ended));
    };
}

} // namespace

KTNoteMenuHooks noteMenuHooks(KTEdgeWindowController &edge)
{
    QPointer<KTEdgeWindowController> guard(&edge);
    KTNoteMenuHooks hooks;
    setWindowHooks(hooks, guard);
    hooks.customizeThemes = [] { ThemeManagerWindowController::shared().showWindow(); };
    // Above the unfolded note the menu came from, not under it.
    hooks.showError = [](const QString &message, const QString &detail) { UserPrompts::shared().showError(message, detail); };
    // The copy of the hooks is taken before this assignment, so it holds everything set above
    // while its own rename is empty. Keep this assignment last: a hook set after it would be
    // missing from what the renamer receives.
    hooks.rename = [guard, hooks] {
        if (!guard || !guard->document())
            return;
        showRenamePopover(*guard, hooks);
    };
    return hooks;
}

KTFolderMenuHooks folderMenuHooks(KTEdgeWindowController &edge)
{
    KTFolderMenuHooks hooks;
    setWindowHooks(hooks, QPointer<KTEdgeWindowController>(&edge));
    return hooks;
}

QMenu *contextMenu(KTEdgeWindowController &edge)
{
    // The content controller's class decides the menu: a folder's is tried first, then a text
    // note's. Other content has no menu and gives null.
    if (auto *folder = dynamic_cast<KTFolderWindowController *>(edge.contentController()))
        return folder->contextualMenu(folderMenuHooks(edge));
    if (auto *editor = dynamic_cast<KTTextViewWindowController *>(edge.contentController()))
        return KTNoteContextMenu::contextualMenu(*editor, noteMenuHooks(edge));
    return nullptr;
}

void deleteFromTab(KTEdgeWindowController &edge)
{
    if (auto *folder = dynamic_cast<KTFolderWindowController *>(edge.contentController())) {
        folder->deleteItem(folderMenuHooks(edge));
        return;
    }
    KTDocument *document = edge.document();
    // The note path needs both a document and a text controller; without either, nothing is
    // deleted.
    if (document && dynamic_cast<KTTextViewWindowController *>(edge.contentController()))
        KTNoteContextMenu::deleteNote(*document, noteMenuHooks(edge));
}

QPointer<platform::EdgeWindow> poofWindows(KTEdgeWindowController &edge, std::function<void()> ended)
{
    DataModel *model = edge.model();
    HeaderWindow *tab = edge.headerWindow();
    ContentWindow *content = edge.contentWindow();
    // A missing window counts as an empty frame.
    platform::Rect frame;
    // The effect is placed over what the user sees: the content window of an unfolded note,
    // otherwise the tab. An unfolded note without a content window gets the empty frame, not the
    // tab's.
    if (model && model->isExpanded())
        frame = content ? content->frame() : platform::Rect{};
    else if (tab)
        frame = tab->frame();
    // The windows are made transparent, not closed, so they still exist while the effect plays;
    // closing them is left to the takeDownWindows hook.
    if (tab)
        tab->setAlphaValue(0);
    if (content)
        content->setAlphaValue(0);
    return platform::PoofEffect::show(frame, std::move(ended));
}

} // namespace EdgeWindowHooks
