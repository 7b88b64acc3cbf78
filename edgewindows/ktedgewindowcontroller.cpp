// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/ktedgewindowcontroller.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "edgewindows/edgelevels.h"
#include "edgewindows/edgewindowpreferences.h"
#include "edges/ktwindowcontent.h"
#include "edgewindows/notedragging.h"
#include "edgewindows/snapshotwindow.h"
#include "edges/brinkersextension.h"
#include "edges/edgewindowslog.h"
#include "settings/settings.h"
#include "platform/screens/screenchanges.h"
#include "platform/data/userdefaults.h"
#include "platform/input/keymonitor.h"
#include "platform/windows/pointerstate.h"
#include "platform/windows/updatebatch.h"
#include "platform/windows/windowlevel.h"
#include "themes/theme.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QSessionManager>

#include <cmath>

using platform::Point;
using platform::Rect;
using platform::Stacking;
using platform::UpdateBatch;

namespace {
// What the application installs: how notes are saved, and the windows, content and menus it makes.
struct InstalledHooks {
    // Tried first by saveNote(); when empty, the shared document controller saves instead.
    std::function<void(KTDocument &)> save;
    KTEdgeWindowController::AnimationWindowFactory animationWindow;
    KTEdgeWindowController::ContentControllerFactory contentController;
    KTEdgeWindowController::ContextMenuFactory contextMenu;
    KTEdgeWindowController::DeleteHandler deleteNote;
    KTEdgeWindowController::PopoverContentFactory popoverContent;
};

InstalledHooks &installed()
{
    // Made on first use, so a setter may run at any time during start. All controllers share this
    // one set, and replacing a hook affects those already open from their next call on.
    static InstalledHooks hooks;
    return hooks;
}

// How long a tab brought forward keeps its raised level before updateWindowLevel() lets it settle.
constexpr double kLevelDelay = 0.5;
} // namespace

int KTEdgeWindowController::raisedLevel()
{
    return KTEdgeWindowPreferences::raisedLevel();
}

int KTEdgeWindowController::unfoldedLevel(const DataModel &model)
{
    return int(KTEdgeWindowPreferences::shared().unfoldedLevelFor(model.anchor()));
}

void KTEdgeWindowController::setSaveHandler(std::function<void(KTDocument &)> handler)
{
    installed().save = std::move(handler);
}

void KTEdgeWindowController::setContentControllerFactory(ContentControllerFactory factory)
{
    installed().contentController = std::move(factory);
}

void KTEdgeWindowController::setAnimationWindowFactory(AnimationWindowFactory factory)
{
    installed().animationWindow = std::move(factory);
}

void KTEdgeWindowController::setContextMenuFactory(ContextMenuFactory factory)
{
    installed().contextMenu = std::move(factory);
}

void KTEdgeWindowController::setDeleteHandler(DeleteHandler handler)
{
    installed().deleteNote = std::move(handler);
}

void KTEdgeWindowController::deleteAction(MovableView *view)
{
    (void)view;
    // A copy, so the callable stays alive while it runs even if the installed handler is replaced
    // meanwhile.
    if (const DeleteHandler handler = installed().deleteNote)
        handler(*this);
}

void KTEdgeWindowController::setPopoverContentFactory(PopoverContentFactory factory)
{
    installed().popoverContent = std::move(factory);
}

std::unique_ptr<HoverPreviewContent> KTEdgeWindowController::viewControllerInPopover()
{
    const PopoverContentFactory &factory = installed().popoverContent;
    // Null when nothing is installed, so callers must be ready for no content.
    return factory ? factory(*this) : nullptr;
}

QMenu *KTEdgeWindowController::contextualMenu()
{
    const ContextMenuFactory &factory = installed().contextMenu;
    return factory ? factory(*this) : nullptr;
}

void KTEdgeWindowController::windowDraggingRightMouseDown(MovableView *view)
{
    (void)view;
    QMenu *menu = contextualMenu();
    if (!menu)
        return;
    // The menu may outlive this controller (Move to Trash closes the note from inside it).
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(QCursor::pos());
}

KTEdgeWindowController::KTEdgeWindowController(KTDocument *document)
    : KTWindowController(document)
{
    // A dirty note is saved whenever it could be lost: the application stepping back, quitting,
    // or the session ending.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Runs for every state but active, so possibly several times in a row; saveNote() returns
        // early when the note is not dirty. All these connections end with this controller, which
        // is their context object.
        if (state != Qt::ApplicationActive)
            save();
    });
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { save(); });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { save(); });
    connect(&platform::ScreenChanges::instance(), &platform::ScreenChanges::changed, this, [this] { screenUpdated(); });

    if (document && installed().contentController) {
        m_contentController = installed().contentController(*document);
        // A content controller that is also a content view takes the place of m_contentView
        // throughout. This pointer only borrows it: m_contentController owns the object.
        m_providedView = dynamic_cast<KTContentView *>(m_contentController.get());
        if (m_contentController)
            m_contentController->setHostController(this);
    }
    UpdateBatch batch;
    DataModel *m = model();
    // Made where updateLayout() puts it: a tab window created in place is never moved at start.
    const platform::Size c = m ? m->contentSize() : platform::Size{};
    const double t = m ? m->headerHeight() : 0;
    const Point origin = m ? m->headerOrigin() : Point{};
    const bool vertical = !m || KTIsVerticalAnchor(m->anchor());
    // With a vertical anchor the tab is as wide as the content and as thick as the header,
    // otherwise the two swap: 300 x 200 content with a header of 20 gives a 300 x 20 or a 20 x 200
    // tab. updateLayout() uses the same rule, and the two must agree.
    m_headerWindow = new HeaderWindow({origin.x, origin.y, vertical ? c.width : t, vertical ? t : c.height}, m, this);
    updateWindowLevel();
}

KTEdgeWindowController::~KTEdgeWindowController()
{
    // Every timer and animation this controller started stops with it (the timers by themselves).
    if (m_animation)
        m_animation->setDelegate(nullptr);
    if (m_shrinkAnimation)
        m_shrinkAnimation->setDelegate(nullptr);
    // The delegates are cut first, so nothing the animations do while going away can call back
    // into a controller that is being destroyed.
    m_animation.reset();
    m_shrinkAnimation.reset();
    dropBubblePopover();
    takeDownWindows();
}

DataModel *KTEdgeWindowController::model() const
{
    KTDocument *d = document();
    return d ? d->model() : nullptr;
}

void KTEdgeWindowController::showWindows()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    if (m->isExpanded()) {
        ContentWindow *content = generateContentWindowInScreen(platform::Screen());
        if (!content) {
            // The content could not be made. Folding the model first makes the second pass skip
            // this branch, so the call recurses once and shows just the tab.
            m->setExpanded(false);
            showWindows();
            return;
        }
        setContentWindow(content);
        m_headerWindow->addChildWindow(content, Stacking::Placement::Below);
        content->updateLayout();
        // Comes after the content window is set and laid out, because the picture is taken from
        // that window.
        updateAnimatingWindow(false);
        if (m_animationWindow) {
            // Kept invisible above the tab, holding the picture for the next fold.
            m_animationWindow->setAlphaValue(0);
            m_headerWindow->addChildWindow(m_animationWindow, Stacking::Placement::Above);
        }
    }
    m_headerWindow->setLevel(m->isExpanded() ? unfoldedLevel(*m)
                                              : raisedLevel());
    // Reads the tab's level, so it has to follow setLevel(); the same order holds wherever this
    // class changes the level.
    syncEdgeLevels();
    updateLayout();
    // Shown without taking the keyboard: a start must not take it from the user's program.
    m_headerWindow->orderFront();
    if (m_contentWindow)
        m_contentWindow->orderFront();
    m_headerWindow->updateLayout();
    // A folded tab starts on the raised level and drops to its resting one here; an unfolded note
    // keeps its level.
    m_levelTimer.start(kLevelDelay, [this] { updateWindowLevel(); });
}

// ---- Content and windows

void KTEdgeWindowController::setContentWindow(ContentWindow *window)
{
    m_contentWindow = window;
}

void KTEdgeWindowController::setAnimationWindow(platform::EdgeWindow *window)
{
    m_animationWindow = window;
}

KTContentView *KTEdgeWindowController::contentView()
{
    if (m_providedView)
        return m_providedView;
    // The own view is loaded on first need, and the result may still be null. contentWidget()
    // never loads, so it can be asked during layout and teardown without creating anything.
    if (!m_contentView)
        loadNib();
    return m_contentView.get();
}

void KTEdgeWindowController::setContentView(std::unique_ptr<KTContentView> view)
{
    m_contentView = std::move(view);
}

QWidget *KTEdgeWindowController::contentWidget() const
{
    if (m_providedView)
        return m_providedWidget;
    return m_contentView ? m_contentView->contentWidget() : nullptr;
}

void KTEdgeWindowController::unloadNib()
{
    // A provided view lives on with its controller: only its widget is taken out, and the next
    // unfold generates one again. An own view is destroyed further down and loaded anew by
    // contentView().
    if (m_providedView) {
        if (QWidget *widget = m_providedWidget) {
            widget->hide();
            widget->setParent(nullptr);
        }
        m_providedWidget = nullptr;
        m_providedView->setContentWindow(nullptr);
        return;
    }
    if (!m_contentView)
        return;
    // Has to happen while m_contentView is still set: contentWidget() reads it, and release()
    // below empties it.
    if (QWidget *widget = contentWidget()) {
        widget->hide();
        widget->setParent(nullptr);
    }
    // The view may be inside one of its own events: it goes on the next turn.
    QMetaObject::invokeMethod(qApp, [view = std::shared_ptr<KTContentView>(m_contentView.release())] {},
                              Qt::QueuedConnection);
}

ContentWindow *KTEdgeWindowController::generateContentWindowInScreen(const platform::Screen &screen)
{
    (void)screen;
    checkContentsValidity();
    QWidget *widget = nullptr;
    if (m_providedView) {
        // A note editor reads its file anew; when it cannot, the note stays folded.
        widget = m_providedView->generateContentView();
        // Only a provided view can make this fail. Without one, a missing widget still yields a
        // window, so callers check the window and not the widget.
        if (!widget)
            return nullptr;
        m_providedWidget = widget;
    } else if (KTContentView *content = contentView()) {
        widget = content->contentWidget();
    }
    auto *window = new ContentWindow(model(), widget, m_headerWindow);
    window->setWindowController(this);
    // The view learns of its window once that exists; unloadNib() resets this to null.
    if (m_providedView)
        m_providedView->setContentWindow(window);
    return window;
}

void KTEdgeWindowController::updateContentWindow(bool flag)
{
    (void)flag;
    UpdateBatch batch;
    ContentWindow *window = generateContentWindowInScreen(platform::Screen());
    if (!window)
        return;
    // The held pointer is simply replaced, so no content window should be held at this point.
    // showAnimationWindow() calls this only when there is none.
    setContentWindow(window);
    m_headerWindow->addChildWindow(window, Stacking::Placement::Below);
    window->setAlphaValue(1);
    updateLayout();
}

void KTEdgeWindowController::updateAnimatingWindow(bool startFolded)
{
    const AnimationWindowFactory &factory = installed().animationWindow;
    if (!factory)
        return;
    // Taken before the old animation window goes, and empty when there is no content window, as
    // for a folded note.
    const QImage picture = m_contentWindow ? m_contentWindow->image() : QImage();
    dropAnimationWindow();
    platform::EdgeWindow *window = factory(*this, picture, startFolded);
    // The factory may return null; the note then has no animation window, and the code using it
    // checks for that.
    setAnimationWindow(window);
    updateLayout();
    if (window)
        m_headerWindow->addChildWindow(window, Stacking::Placement::Below);
}

// Swaps the real windows for the moving picture and back. The tab and content stay ordered in at
// alpha 0 meanwhile, so they keep their frames and their place as parent and child.
void KTEdgeWindowController::showAnimationWindow(bool show)
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    if (!show) {
        // A note that has just unfolded may have had only its picture so far. The real content is
        // built and placed before the picture is hidden below, so the note does not blink out in
        // between.
        if (m->isExpanded() && !m_contentWindow) {
            UpdateBatch batch;
            updateContentWindow(true);
            updateLayout();
        }
        m_headerWindow->updateLayout();
    }
    UpdateBatch batch;
    m_headerWindow->setAlphaValue(show ? 0 : 1);
    if (m->isExpanded() && m_contentWindow) {
        m_contentWindow->setAlphaValue(show ? 0 : 1);
        if (!show)
            m_contentWindow->orderFront();
    }
    if (m_animationWindow) {
        if (show) {
            m_animationWindow->setAlphaValue(1);
            m_animationWindow->orderFront();
        } else {
            m_animationWindow->setAlphaValue(0);
            m_animationWindow->orderOut();
        }
    }
}

void KTEdgeWindowController::dropContentWindow()
{
    ContentWindow *window = m_contentWindow;
    if (!window)
        return;
    // Forgotten before it is taken apart, so anything called from the steps below already finds no
    // content window.
    setContentWindow(nullptr);
    if (m_headerWindow)
        m_headerWindow->removeChildWindow(window);
    // The content view stays with this controller until unloadNib().
    if (QWidget *widget = contentWidget(); widget && widget->parent() == window)
        widget->setParent(nullptr);
    // deleteLater() leaves the window alive until the event loop gets to it, possibly longer than
    // this controller. Cutting its links keeps late events from reaching a model or controller
    // that is gone.
    window->setModel(nullptr);
    window->setWindowController(nullptr);
    window->orderOut();
    window->deleteLater();
}

void KTEdgeWindowController::dropAnimationWindow()
{
    platform::EdgeWindow *window = m_animationWindow;
    if (!window)
        return;
    setAnimationWindow(nullptr);
    if (m_headerWindow)
        m_headerWindow->removeChildWindow(window);
    window->orderOut();
    window->deleteLater();
}

void KTEdgeWindowController::takeDownWindows()
{
    UpdateBatch batch;
    dropAnimationWindow();
    dropContentWindow();
    // Last to go, since the other two windows are its children and are detached from it first. The
    // member is cleared up front, which turns later calls to updateLayout() and its like into
    // no-ops.
    if (HeaderWindow *tab = m_headerWindow) {
        m_headerWindow = nullptr;
        tab->imageView()->setDelegate(nullptr);
        tab->setModel(nullptr);
        tab->orderOut();
        tab->deleteLater();
    }
}

// ---- State

void KTEdgeWindowController::setIsAnimating(bool animating)
{
    m_isAnimating = animating;
    if (m_headerWindow) {
        m_headerWindow->setFloating(animating);
        // A note on the move goes along when the user switches workspaces.
        if (animating)
            m_headerWindow->setOnAllDesktops(true);
    }
    // Needs the new flag: an unfolded note reports its level only when neither animating nor
    // dragged.
    syncEdgeLevels();
    // The picture stays while either motion lasts, so an animation that ends in the middle of a
    // drag does not bring the real windows back early.
    showAnimationWindow(m_isDragging || m_isAnimating);
}

void KTEdgeWindowController::setIsDragging(bool dragging)
{
    m_isDragging = dragging;
    if (m_headerWindow)
        m_headerWindow->setFloating(dragging);
    syncEdgeLevels();
    DataModel *m = model();
    // A folded tab is dragged by itself.
    if (dragging && m && !m->isExpanded())
        return;
    showAnimationWindow(m_isDragging || m_isAnimating);
}

void KTEdgeWindowController::setIsResizing(bool resizing)
{
    m_isResizing = resizing;
    if (resizing) {
        // The picture would show the old size. It is dropped for the whole resize and taken again
        // from the resized content at the end.
        dropAnimationWindow();
        return;
    }
    // The flag is already false here, which lets updateHeaderWindow() lay out all windows unless
    // the note is moving. The new picture is taken after that, from a content window in its final
    // frame.
    updateHeaderWindow();
    updateAnimatingWindow(false);
    showAnimationWindow(false);
}

// ---- Geometry

Rect KTEdgeWindowController::contentRectFor(KTAnchor anchor, Point o, platform::Size c, double t, const Theme &theme)
{
    // Puts the content on the far side of the tab, overlapping it by the theme's descender so no
    // seam shows. Coordinates are y-up. At the bottom, with origin y 500, content height 200 and
    // descender 4, y is 304 and the content reaches 504, 4 into the tab. At the top, with a header
    // of 20, it starts at 516 under a tab that ends at 520.
    switch (anchor) {
    case KTAnchorBottom: return {o.x, o.y - c.height + theme.descenderForBottom(), c.width, c.height};
    case KTAnchorTop: return {o.x, o.y + t - theme.descenderForTop(), c.width, c.height};
    case KTAnchorLeft: return {o.x - c.width + theme.descenderForLeft(), o.y, c.width, c.height};
    case KTAnchorRight: return {o.x + t - theme.descenderForRight(), o.y, c.width, c.height};
    default: return {};
    }
}

Rect KTEdgeWindowController::mainRectInScreen() const
{
    DataModel *m = model();
    if (!m || !m->theme())
        return {};
    return contentRectFor(m->anchor(), m->headerOrigin(), m->contentSize(), m->headerHeight(), *m->theme());
}

std::optional<platform::Path> KTEdgeWindowController::createMaskPath() const
{
    QWidget *widget = contentWidget();
    if (!widget || !m_headerWindow)
        return std::nullopt;
    const Rect content = m_contentWindow ? m_contentWindow->frame() : Rect{};
    const Rect tab = m_headerWindow->frame();
    const Rect view = m_contentWindow ? m_contentWindow->windowRectFromQtRect(QRectF(widget->geometry()))
                                      : Rect{0, 0, double(widget->width()), double(widget->height())};
    // Less the shadow, then moved from the content window's coordinates into the tab's, in which
    // the whole path is expressed. With the tab at (100, 500) and the content window at (90, 290)
    // the shift is (-10, -210).
    Rect inset = KTShadowInsetRect(view);
    inset.origin.x += content.x() - tab.x();
    inset.origin.y += content.y() - tab.y();
    platform::Path path;
    path.addRect(inset);
    const std::optional<platform::Path> tabOutline = m_headerWindow->createMaskPath();
    if (!tabOutline)
        return std::nullopt;
    // Both shapes go into one path, so each window can draw its part of a common outline.
    path.addPath(*tabOutline);
    return path;
}

// Places every window from the model alone, so it can be repeated at will. The mask comes last
// because it is computed from the frames set before it.
void KTEdgeWindowController::updateLayout()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    const Point origin = m->headerOrigin();
    const platform::Size c = m->contentSize();
    const double t = m->headerHeight();
    const bool vertical = KTIsVerticalAnchor(m->anchor());
    m_headerWindow->setFrame({origin.x, origin.y, vertical ? c.width : t, vertical ? t : c.height});
    const Rect main = mainRectInScreen();
    if (m_animationWindow) {
        const platform::EdgeInsets in = m->windowContentInsetForAnimationWindow();
        const Rect frame{main.x() - in.left, main.y() - in.bottom, main.width() + in.left + in.right,
                         main.height() + in.top + in.bottom};
        // A sliding snapshot is cut off where the usable screen ends.
        if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data()))
            snapshot->place(frame, m->screen().visibleFrame());
        else
            m_animationWindow->setFrame(frame);
    }
    if (m_contentWindow) {
        // Larger than the content by the shadow margin on all four sides; KTShadowInsetRect()
        // takes that off again for the mask.
        m_contentWindow->setFrame({main.x() - KTShadowMargin, main.y() - KTShadowMargin, main.width() + 2 * KTShadowMargin,
                                   main.height() + 2 * KTShadowMargin});
    }
    m_headerWindow->updateLayout();
    const std::optional<platform::Path> outline = createMaskPath();
    // Passed on even when empty, so a folded tab does not keep the outline of its unfolded state.
    m_headerWindow->setCombinedMask(outline);
    if (outline) {
        // The subclass's own view or the hosted controller's (the folder popup's background).
        if (auto *content = dynamic_cast<KTWindowContent *>(heldContentView())) {
            // The outline is in tab coordinates, and the content needs it in its own window's. The
            // translation is the reverse of the one in createMaskPath(): with the tab at (100,
            // 500) and the window at (90, 290) it is (10, 210).
            const Rect tab = m_headerWindow->frame();
            const Rect window = m_contentWindow ? m_contentWindow->frame() : Rect{};
            content->setCombinedMask(*outline, QTransform::fromTranslate(tab.x() - window.x(), tab.y() - window.y()),
                                     m_headerWindow->headerImageFrame());
        }
    }
}

// ---- Refresh entry points

void KTEdgeWindowController::scaleChanged()
{
    UpdateBatch batch;
    DataModel *m = model();
    // A new scale calls for a new picture, but only where an unfolded note already holds one.
    if (m && m->isExpanded() && m_animationWindow)
        updateAnimatingWindow(false);
    updateLayout();
    if (m_headerWindow)
        m_headerWindow->updateLayout();
}

void KTEdgeWindowController::themeDidChange()
{
    if (!m_headerWindow)
        return;
    m_headerWindow->setModel(model());
    m_headerWindow->displayHeader();
    updateLayout();
}

void KTEdgeWindowController::updateHeaderWindow()
{
    if (!m_headerWindow)
        return;
    // A new theme may be thicker or thinner (the small folder tab): at rest the windows take its
    // size now; a moving note is placed frame by frame anyway.
    if (m_isAnimating || m_isDragging || m_isResizing)
        m_headerWindow->updateLayout();
    else
        updateLayout();
    m_headerWindow->displayHeader();
    if (QWidget *popover = m_renamePopover) {
        // Cleared before close(), so whatever closing sets off no longer finds a popover here.
        m_renamePopover = nullptr;
        popover->close();
    }
}

void KTEdgeWindowController::orderFront()
{
    if (!m_headerWindow)
        return;
    const DataModel *m = model();
    m_headerWindow->setLevel(m && m->isExpanded() ? unfoldedLevel(*m)
                                                  : raisedLevel());
    syncEdgeLevels();
    m_headerWindow->orderFront();
    m_levelTimer.start(kLevelDelay, [this] { updateWindowLevel(); });
}

void KTEdgeWindowController::updateWindowLevel()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    // The order of the cases matters: the version browser wins over everything, then an unfolded
    // or moving note is left alone, and only a resting folded tab gets the level preferred for its
    // edge.
    if (insideVersionBrowser()) {
        m_headerWindow->setLevel(platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal));
        syncEdgeLevels();
        return;
    }
    // An unfolded or moving note keeps the level it has, and follows the user to every workspace.
    if (m->isExpanded() || animationRunning()) {
        m_headerWindow->setOnAllDesktops(true);
        syncEdgeLevels();
        return;
    }
    m_headerWindow->setLevel(static_cast<int>(KTEdgeWindowPreferences::shared().levelFor(m->anchor())));
    syncEdgeLevels();
    // Off, a resting tab stays on the workspace it came to rest on.
    m_headerWindow->setOnAllDesktops(Settings::shared().canJoinAllSpaces());
}

void KTEdgeWindowController::syncEdgeLevels()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    const bool folded = !m->isExpanded();
    // Raised above where it rests: floating tabs rest on the raised level already, below unfolded
    // notes, and are not counted (a start with tens of thousands of them keeps no entry per tab).
    const bool raised = folded && m_headerWindow->level() > KTEdgeWindowPreferences::shared().levelFor(m->anchor());
    // At most one of the two reports applies. A folded tab on level 5 that rests on 3 counts as
    // raised and gives no unfolded level; a still unfolded note gives its level and is not raised;
    // an unfolded note in motion gives neither.
    const bool atRest = !folded && !m_isAnimating && !m_isDragging;
    EdgeLevels::shared().update(m_headerWindow, m->anchor(), raised, atRest ? std::optional<int>(unfoldedLevel(*m)) : std::nullopt);
}

bool KTEdgeWindowController::animationRunning() const
{
    // Between the last frame and the windows settling the note counts as at rest already.
    return m_isAnimating && (m_startTimer.isActive() || (m_animation && m_animation->isAnimating()) ||
                             (m_shrinkAnimation && m_shrinkAnimation->isAnimating()));
}

void KTEdgeWindowController::save()
{
    // Open edits are committed before saveNote(), which looks at the dirty flag and would pass
    // over a change not yet handed in.
    if (KTContentView *view = heldContentView())
        view->commitEditing();
    saveNote();
    // Then what the content keeps of its own (and the note, when the save above failed).
    if (m_providedView)
        m_providedView->save();
}

void KTEdgeWindowController::saveNote()
{
    DataModel *m = model();
    KTDocument *d = document();
    // A clean note is not written at all, which keeps the frequent calls from the application's
    // state changes cheap.
    if (!m || !d || !m->isDirty())
        return;
    // The installed handler replaces the document controller rather than adding to it: just one of
    // them is asked to save.
    if (installed().save) {
        installed().save(*d);
        return;
    }
    if (KTDocumentController *controller = KTDocumentController::sharedDocumentController()) {
        controller->saveThisDocument(d);
        return;
    }
    // Nothing can save it: the note stays dirty rather than passing for saved.
    qCWarning(lcEdgeWindows) << "no document controller to save a note; it stays unsaved";
}
