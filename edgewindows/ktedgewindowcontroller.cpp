// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/ktedgewindowcontroller.h"

#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "core/model/datamodel.h"
#include "edgewindows/edgelevels.h"
#include "edgewindows/edgewindowpreferences.h"
#include "edgewindows/base/ktwindowcontent.h"
#include "edgewindows/notedragging.h"
#include "edgewindows/snapshotwindow.h"
#include "edgewindows/base/brinkersextension.h"
#include "edgewindows/base/edgewindowslog.h"
#include "preferences/base/settings.h"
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
    std::function<void(KTDocument &)> save;
    KTEdgeWindowController::AnimationWindowFactory animationWindow;
    KTEdgeWindowController::ContentControllerFactory contentController;
    KTEdgeWindowController::ContextMenuFactory contextMenu;
    KTEdgeWindowController::DeleteHandler deleteNote;
    KTEdgeWindowController::PopoverContentFactory popoverContent;
};

InstalledHooks &installed()
{
    static InstalledHooks hooks;
    return hooks;
}

constexpr double kLevelDelay = 0.5;
/// The windows settle this long after an animation's last frame.
constexpr double kEndDelay = 0.15;
constexpr double kUnhideLevelDelay = 0.1;
/// The tab settles to its level this long after the pointer left it.
constexpr double kExitLevelDelay = 0.1;
/// A preview shown and left alone closes after this.
constexpr double kBubbleCloseDelay = 30;
constexpr double kCollapseWatchInterval = 0.5;
/// How far the pointer may stray outside a watched note before it folds.
constexpr double kCollapseWatchMargin = 50;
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
        if (state != Qt::ApplicationActive)
            save();
    });
    connect(qGuiApp, &QCoreApplication::aboutToQuit, this, [this] { save(); });
    connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &) { save(); });
    connect(&platform::ScreenChanges::instance(), &platform::ScreenChanges::changed, this, [this] { screenUpdated(); });

    if (document && installed().contentController) {
        m_contentController = installed().contentController(*document);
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
            m->setExpanded(false);
            showWindows();
            return;
        }
        setContentWindow(content);
        m_headerWindow->addChildWindow(content, Stacking::Placement::Below);
        content->updateLayout();
        updateAnimatingWindow(false);
        if (m_animationWindow) {
            // Kept invisible above the tab, holding the picture for the next fold.
            m_animationWindow->setAlphaValue(0);
            m_headerWindow->addChildWindow(m_animationWindow, Stacking::Placement::Above);
        }
    }
    m_headerWindow->setLevel(m->isExpanded() ? unfoldedLevel(*m)
                                              : raisedLevel());
    syncEdgeLevels();
    updateLayout();
    // Shown without taking the keyboard: a start must not take it from the user's program.
    m_headerWindow->orderFront();
    if (m_contentWindow)
        m_contentWindow->orderFront();
    m_headerWindow->updateLayout();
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
        if (!widget)
            return nullptr;
        m_providedWidget = widget;
    } else if (KTContentView *content = contentView()) {
        widget = content->contentWidget();
    }
    auto *window = new ContentWindow(model(), widget, m_headerWindow);
    window->setWindowController(this);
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
    const QImage picture = m_contentWindow ? m_contentWindow->image() : QImage();
    dropAnimationWindow();
    platform::EdgeWindow *window = factory(*this, picture, startFolded);
    setAnimationWindow(window);
    updateLayout();
    if (window)
        m_headerWindow->addChildWindow(window, Stacking::Placement::Below);
}

void KTEdgeWindowController::showAnimationWindow(bool show)
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    if (!show) {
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
    setContentWindow(nullptr);
    if (m_headerWindow)
        m_headerWindow->removeChildWindow(window);
    // The content view stays with this controller until unloadNib().
    if (QWidget *widget = contentWidget(); widget && widget->parent() == window)
        widget->setParent(nullptr);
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
    syncEdgeLevels();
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
        dropAnimationWindow();
        return;
    }
    updateHeaderWindow();
    updateAnimatingWindow(false);
    showAnimationWindow(false);
}

// ---- Geometry

Rect KTEdgeWindowController::contentRectFor(KTAnchor anchor, Point o, platform::Size c, double t, const Theme &theme)
{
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
    Rect inset = KTShadowInsetRect(view);
    inset.origin.x += content.x() - tab.x();
    inset.origin.y += content.y() - tab.y();
    platform::Path path;
    path.addRect(inset);
    const std::optional<platform::Path> tabOutline = m_headerWindow->createMaskPath();
    if (!tabOutline)
        return std::nullopt;
    path.addPath(*tabOutline);
    return path;
}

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
        m_contentWindow->setFrame({main.x() - KTShadowMargin, main.y() - KTShadowMargin, main.width() + 2 * KTShadowMargin,
                                   main.height() + 2 * KTShadowMargin});
    }
    m_headerWindow->updateLayout();
    const std::optional<platform::Path> outline = createMaskPath();
    m_headerWindow->setCombinedMask(outline);
    if (outline) {
        // The subclass's own view or the hosted controller's (the folder popup's background).
        if (auto *content = dynamic_cast<KTWindowContent *>(heldContentView())) {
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
    m_headerWindow->setOnAllDesktops(platform::UserDefaults::standard().boolForKey(QStringLiteral("KTCanJoinAllSpaces")));
}

void KTEdgeWindowController::syncEdgeLevels()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    const bool folded = !m->isExpanded();
    const bool raised = folded && m_headerWindow->level() > platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal);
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
    if (!m || !d || !m->isDirty())
        return;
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

// ---- Actions

void KTEdgeWindowController::expand()
{
    dropBubblePopover();
    expandWithoutMakingKeyWindow(false);
}

void KTEdgeWindowController::expandWithoutMakingKeyWindow(bool withoutKey)
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    // A snapshot exists while an animation runs or the note is unfolded: it returns to its place.
    if (m_animationWindow) {
        springBackExpand();
        return;
    }
    if (m->isExpanded() && !m_isAnimating)
        return;
    UpdateBatch batch;
    if (!m_contentWindow) {
        updateContentWindow(true);
        if (!m_contentWindow)
            return; // the content could not be made (it told the user): the note stays folded
    }
    setIsAnimating(true);
    m->setExpanded(true);
    // Above the tabs beside it, which the pointer raises as it passes over them (the content
    // window's layout below puts the note on its unfolded level).
    m_headerWindow->orderFront();
    m_contentWindow->updateLayout();
    m_contentWindow->setAlphaValue(0);
    if (!m_animationWindow) {
        updateAnimatingWindow(true);
        showAnimationWindow(true);
    }
    CollapseAnimation &a = newCollapseAnimation(false, m->headerOriginWhenCollapsed(), m->expandedHeaderOrigin());
    a.setAvoidMakingKeyWindow(withoutKey);
    collapseAnimation(a, 0);
    startOnNextTurn();
}

void KTEdgeWindowController::collapse()
{
    DataModel *m = model();
    if (!m || !m_headerWindow || !m->isExpanded())
        return;
    m_collapseTimer.stop();
    if (m->isDirty()) {
        // Saved first, then folded from a fresh picture. A save that fails leaves the note dirty
        // and open, its text in the editor: folding would take the text out of sight.
        save();
        if (m->isDirty()) {
            qCWarning(lcEdgeWindows) << "the note could not be saved; it stays open";
            return;
        }
        if (m_isAnimating) {
            m_collapseWhenExpanded = true;
            return;
        }
        refreshAnimatingWindow();
    }
    performCollapse();
}

void KTEdgeWindowController::performCollapse()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    if (m_excessHeight > 0) {
        springBackCollapse();
        return;
    }
    UpdateBatch batch;
    // The fold shows the content as it is now, not as it was when the note unfolded.
    if (m_contentWindow && !m_animationWindow)
        updateAnimatingWindow(false);
    else if (m_contentWindow && !m_isAnimating)
        refreshAnimatingWindow();
    setIsAnimating(true);
    newCollapseAnimation(true, m->floatingHeaderOriginFromHeaderPosition(), m->headerOriginWhenCollapsed());
    startOnNextTurn();
}

void KTEdgeWindowController::collapeWithRefreshing()
{
    if (m_isAnimating) {
        m_collapseWhenExpanded = true;
        return;
    }
    refreshAnimatingWindow();
    collapse();
}

void KTEdgeWindowController::refreshAnimatingWindow()
{
    if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data()))
        snapshot->refreshImage(m_contentWindow ? m_contentWindow->image() : QImage());
}

Point KTEdgeWindowController::springBackStartPoint()
{
    DataModel *m = model();
    const Point e = m->expandedHeaderOrigin();
    const Point h = m->headerOrigin();
    const double x = m_excessHeight;
    switch (m->anchor()) {
    case KTAnchorBottom: return {h.x, e.y - x};
    case KTAnchorTop: return {h.x, e.y + x};
    case KTAnchorLeft: return {e.x - x, h.y};
    case KTAnchorRight: return {e.x + x, h.y};
    default: return {};
    }
}

void KTEdgeWindowController::springBackExpand()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    if (!m_animationWindow)
        updateAnimatingWindow(false);
    setIsAnimating(true);
    const Point start = springBackStartPoint();
    CollapseAnimation &a = newCollapseAnimation(false, start, m->expandedHeaderOrigin());
    collapseAnimation(a, 0);
    a.startAnimation();
}

void KTEdgeWindowController::springBackCollapse()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    setIsAnimating(true);
    const Point start = springBackStartPoint();
    CollapseAnimation &a = newCollapseAnimation(true, start, m->headerOriginWhenCollapsed());
    collapseAnimation(a, 0);
    startOnNextTurn();
}

void KTEdgeWindowController::shrink()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    const Point s = m->expandedHeaderOriginForShrinking();
    const double d = m_stickDif;
    Point end;
    switch (m->anchor()) {
    case KTAnchorBottom: end = {s.x, s.y - d}; break;
    case KTAnchorTop: end = {s.x, s.y + d}; break;
    case KTAnchorLeft: end = {s.x - d, s.y}; break;
    case KTAnchorRight: end = {s.x + d, s.y}; break;
    default: break;
    }
    setIsAnimating(true);
    retire(std::move(m_shrinkAnimation));
    ++m_generation;
    m_endTimer.stop();
    m_shrinkAnimation = std::make_unique<ShrinkAnimation>(this);
    m_shrinkAnimation->setStartPoint(s);
    m_shrinkAnimation->setEndPoint(end);
    m_shrinkAnimation->setDuration(0.1);
    m_shrinkAnimation->startAnimation();
    m->setExpanded(true);
    m->setDetached(false);
    m_sticky = false;
}

CollapseAnimation &KTEdgeWindowController::newCollapseAnimation(bool isCollapse, Point start, Point end)
{
    // The old animation goes quiet; a pending end of any earlier animation is no longer ours.
    retire(std::move(m_animation));
    ++m_generation;
    m_endTimer.stop();
    m_startTimer.stop();
    m_animation = std::make_unique<CollapseAnimation>(this);
    m_animation->setIsCollapse(isCollapse);
    m_animation->setStartPoint(start);
    m_animation->setEndPoint(end);
    // Read through the catalogue: it keeps the speed within what an animation may take.
    m_animation->setDuration(Settings::shared().floatValue(QStringLiteral("KTFoldAnimationSpeed")));
    return *m_animation;
}

template <class A> void KTEdgeWindowController::retire(std::unique_ptr<A> animation)
{
    if (!animation)
        return;
    animation->setDelegate(nullptr);
    animation->stopAnimation();
    // It may be inside one of its own frames.
    animation.release()->deleteLater();
}

void KTEdgeWindowController::startOnNextTurn()
{
    m_startTimer.start(0, [this] {
        if (m_animation)
            m_animation->startAnimation();
    });
}

Point KTEdgeWindowController::clampedOrigin(Point p)
{
    // While unfolded the content keeps inside the screen: what lies beyond is the excess height.
    DataModel *m = model();
    m_excessHeight = 0;
    if (!m->theme())
        return p;
    const NoteDragging::Clamp clamp =
        NoteDragging::clampOrigin(NoteDragging::shapeOf(*m), p, m->screen().frame(), true);
    m_excessHeight = clamp.excess.value_or(0);
    return clamp.origin;
}

void KTEdgeWindowController::moveTabTo(Point origin)
{
    DataModel *m = model();
    m->setHeaderPosition(m->headerPositionFromHeaderOrigin(clampedOrigin(origin)));
    updateLayout();
    if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data()))
        snapshot->origamiLayer()->setHeight(std::max(0.0, snapshot->origamiLayer()->extent() - m_excessHeight));
}

void KTEdgeWindowController::hide()
{
    DataModel *m = model();
    if (!m || !m_headerWindow || m->isExpanded() || m_isAnimating)
        return;
    m_headerWindow->hideWithAnimation();
}

void KTEdgeWindowController::unhide()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    // A tab that does not float on top comes back over the other windows, then settles among them.
    if (platform::UserDefaults::standard().integerForKey(QStringLiteral("KTFloatOnTop")) == 0) {
        m_headerWindow->setLevel(static_cast<int>(KTEdgeWindowPreferences::shared().levelFor(m->anchor())));
        m_levelTimer.start(kUnhideLevelDelay, [this] {
            if (m_headerWindow)
                m_headerWindow->setLevel(platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal));
        });
    }
    if (!m->isExpanded() && !m_isAnimating)
        m_headerWindow->unhideWithAnimation();
}

void KTEdgeWindowController::refreshTransparency()
{
    if (m_headerWindow)
        m_headerWindow->refreshTransparency();
    if (m_contentWindow)
        m_contentWindow->refreshTransparency();
    if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data()))
        snapshot->refreshTransparency();
}

void KTEdgeWindowController::close()
{
    if (m_animation)
        m_animation->setDelegate(nullptr);
    m_animation.reset();
    m_shrinkAnimation.reset();
    m_collapseTimer.stop();
    m_levelTimer.stop();
    dropBubblePopover();
    unloadNib();
    takeDownWindows();
}

// ---- Gestures

namespace {
bool ignoresGestures(const MovableView *view)
{
    return !view || view->moveType() == KTMoveTypeInert;
}
} // namespace

void KTEdgeWindowController::windowDraggingMouseDown(MovableView *view)
{
    DataModel *m = model();
    if (!m || !m_headerWindow || ignoresGestures(view) || insideVersionBrowser())
        return;
    // The snapshot shows the note while it is dragged: as it is now.
    refreshAnimatingWindow();
    if (view->moveType() == KTMoveTypeMove)
        setIsDragging(true);
    else
        setIsResizing(true);
    m_savedModel = m->copy();
}

void KTEdgeWindowController::windowDraggingMouseDragged(MovableView *view, Point mouseDownLocation)
{
    (void)mouseDownLocation;
    if (!model() || !m_headerWindow || ignoresGestures(view) || insideVersionBrowser())
        return;
    m_headerWindow->orderFront();
    if (view->moveType() == KTMoveTypeMove)
        moveWindow(view, true);
    else
        resizeWindow(view);
}

void KTEdgeWindowController::windowDraggingMouseUp(MovableView *view)
{
    DataModel *m = model();
    if (!m || !m_headerWindow || !view)
        return;
    if (m_contentWindow)
        m_headerWindow->addChildWindow(m_contentWindow, Stacking::Placement::Below);
    if (ignoresGestures(view) || insideVersionBrowser())
        return;
    m_savedModel.reset();
    if (view->moveType() != KTMoveTypeMove) {
        setIsResizing(false);
        if (m_resizedByHand) {
            // New notes of this kind start at the size last given by hand; written once the
            // handle is let go, not on every move (each write rewrites the settings file).
            m_resizedByHand = false;
            const QString type = document() ? document()->fileType() : m->fileType();
            const bool rtf = type == RTFDocumentType || type == RTFDDocumentType;
            platform::UserDefaults::standard().setString(
                platform::toString(m->windowSize()),
                rtf ? QStringLiteral("DataModelWindowSizeRTFDocumentType") : QStringLiteral("DataModelWindowSize"));
        }
        if (m_contentWindow)
            m_contentWindow->updateLayout();
        return;
    }

    using namespace NoteDragging;
    const Shape shape = shapeOf(*m);
    ReleaseFlags flags = flickFlags(shape.anchor, view->mouseSpeed(), m->isDetached());
    if (isClick(view->mouseDownLocationInScreen(), platform::PointerState::location()))
        (m->isExpanded() ? flags.fold : flags.open) = true;
    const ReleaseAction action =
        releaseAction({m->isExpanded(), m->isDetached(), m_sticky, extentAcross(shape) - m_excessHeight}, flags);
    if (action == ReleaseAction::Shrink) {
        shrink();
        setIsDragging(false);
        return;
    }
    UpdateBatch batch;
    if (m->isExpanded() && m_contentWindow)
        m_contentWindow->updateLayout();
    setIsDragging(false);
    const bool wasAnimating = m_isAnimating;
    switch (action) {
    case ReleaseAction::Collapse: collapse(); break;
    case ReleaseAction::Expand: expand(); break;
    default: break;
    }
    if (m_sticky) {
        // Held and torn off at once cannot come about by dragging; should it, the note stays free.
        stretchFoldLayer(0, true);
        m_sticky = false;
        m->setDetached(true);
    }
    if (wasAnimating)
        expand();
}

Point KTEdgeWindowController::windowShouldMoveToPoint(Point p, const platform::Screen &screen)
{
    DataModel *m = model();
    const Rect f = screen.isValid() ? BrinkersExtension::edgyFrame(screen) : Rect{};
    const NoteDragging::Clamp clamp =
        NoteDragging::clampOrigin(NoteDragging::shapeOf(*m), p, f, m->isExpanded() || m_isAnimating);
    if (clamp.excess)
        m_excessHeight = *clamp.excess;
    return clamp.origin;
}

void KTEdgeWindowController::moveWindow(MovableView *view, bool maySwitchEdge)
{
    using namespace NoteDragging;
    DataModel *m = model();
    const Point pointer = view->mouseLocation();
    const platform::Screen screen = BrinkersExtension::screenAtLocation(pointer);

    // The tab follows the pointer; a folded one only along its edge.
    const Point origin = windowShouldMoveToPoint(pointer - view->mouseDownLocation(), screen);
    const Point position = m->headerPositionFromHeaderOrigin(origin);
    if (m->isExpanded()) {
        m->setHeaderPosition(position);
    } else {
        Point kept = m->headerPosition();
        (KTIsVerticalAnchor(m->anchor()) ? kept.x : kept.y) = KTIsVerticalAnchor(m->anchor()) ? position.x : position.y;
        m->setHeaderPosition(kept);
    }
    if (const std::optional<Point> location =
            locationFor(m->anchor(), m->headerPosition(), BrinkersExtension::edgyFrame(m->screen())))
        m->setLocation(*location);

    if (maySwitchEdge && checkChangingDirection(view)) {
        moveWindow(view, false);
        orderFront();
        return;
    }

    if (!m->isExpanded() && checkExpand(view)) {
        UpdateBatch batch;
        m->setExpanded(true);
        if (!m_contentWindow)
            updateContentWindow(true);
        if (!m_contentWindow) {
            // The content could not be made (it told the user): the tab stays folded.
            m->setExpanded(false);
            return;
        }
        if (!m_animationWindow)
            updateAnimatingWindow(true);
        showAnimationWindow(true);
        // Hung from the pointer at once rather than on the next step, so that nothing shows at
        // the note's old unfolded place in between.
        moveWindow(view, false);
        return;
    }

    const Rect g = BrinkersExtension::edgyFrame(screen);
    m_stickDif = std::round(distanceFromEdge(shapeOf(*m), origin, g));
    if (m->isExpanded() && !m->isDetached()) {
        if (m_excessHeight == 0 && m_stickDif < kDetachDistance) {
            m_sticky = true;
        } else if (m_excessHeight == 0) {
            const bool wasSticky = m_sticky;
            m->setDetached(true);
            m_sticky = false;
            if (wasSticky)
                stretchFoldLayer(0, true);
        } else {
            m->setDetached(false);
            m_sticky = false;
        }
    }
    if (m_excessHeight > 0)
        m->setDetached(false);

    {
        UpdateBatch batch;
        moveViewUpdateLayout();
        if (m_sticky && m_stickDif > 0)
            stretchFoldLayer(m_stickDif, false);
    }
    m->setDirty(true);
}

void KTEdgeWindowController::stretchFoldLayer(double by, bool animated)
{
    auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data());
    if (!snapshot)
        return;
    snapshot->origamiLayer()->expandWith(by, animated, false);
    snapshot->renderFrame();
}

void KTEdgeWindowController::moveViewUpdateLayout()
{
    DataModel *m = model();
    const double extent = NoteDragging::extentAcross(NoteDragging::shapeOf(*m)) - m_excessHeight;
    updateLayout();
    auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data());
    if (!snapshot)
        return;
    OrigamiLayer *fold = snapshot->origamiLayer();
    if (m_excessHeight > 0 || m_isAnimating || fold->currentHeight() == 0)
        fold->setHeight(extent);
}

bool KTEdgeWindowController::checkExpand(MovableView *view)
{
    DataModel *m = model();
    const Point pointer = view->mouseLocation();
    const Rect g = BrinkersExtension::edgyFrame(BrinkersExtension::screenAtLocation(pointer));
    const std::optional<Point> grab = NoteDragging::pullOpenGrab(
        NoteDragging::shapeOf(*m), view->mouseDownLocationInScreen(), pointer, g, view->mouseDownLocation());
    if (!grab)
        return false;
    view->setMouseDownLocation(*grab);
    return true;
}

bool KTEdgeWindowController::checkChangingDirection(MovableView *view)
{
    DataModel *m = model();
    if (!m->isExpanded() || m_isAnimating)
        return false;
    const Point pointer = view->mouseLocation();
    const platform::Screen screen = BrinkersExtension::screenAtLocation(pointer);
    if (!(screen == m->screen())) {
        // Onto another screen: the note moves on over there, on the same edge.
        const qsizetype index = platform::Screen::screens().indexOf(screen);
        m->setScreenIndex(index < 0 ? 0 : quint64(index));
        m->setExpanded(true);
        m_excessHeight = 0;
        if (!m_animationWindow) {
            updateAnimatingWindow(false);
            showAnimationWindow(m_isDragging || m_isAnimating);
        }
        if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data()))
            snapshot->origamiLayer()->setHeight(NoteDragging::extentAcross(NoteDragging::shapeOf(*m)));
        return false;
    }
    const std::optional<KTAnchor> edge = NoteDragging::capturingEdge(
        m->anchor(), pointer, BrinkersExtension::edgyFrame(screen), screen.frame());
    if (!edge)
        return false;
    UpdateBatch batch;
    m->setNearestLocationTo(pointer, screen, *edge);
    view->setMouseDownLocation(NoteDragging::middleOfTab(*edge, m->contentSize(), m->headerHeight()));
    updateAnimatingWindow(true);
    showAnimationWindow(m_isDragging || m_isAnimating);
    updateHeaderWindow();
    return true;
}

void KTEdgeWindowController::resizeWindow(MovableView *view)
{
    using namespace NoteDragging;
    DataModel *m = model();
    if (!m_savedModel)
        return; // no press seen
    const DataModel &saved = *m_savedModel;
    const Shape shape = shapeOf(saved);
    const Point pointer = view->mouseLocation();
    const Point down = view->mouseDownLocationInScreen();
    const Point delta{std::round(pointer.x - down.x), std::round(pointer.y - down.y)};
    const std::optional<Corners> corners =
        resizedCorners(shape, saved.headerOrigin(), view->moveType(), delta, DataModel::minimumHeight());
    if (corners) {
        const platform::EdgeInsets in = saved.windowContentInset();
        m->setWindowSize({corners->a.x - corners->b.x + in.left + in.right,
                          corners->b.y - corners->a.y + in.top + in.bottom});
        updateHeaderWindow();
        m_resizedByHand = true;
        m->setDirty(true);
        m->setHeaderPosition(
            tabPositionAfterResize(shape, *corners, view->moveType(), m->contentSize(), saved.headerPosition()));
        if (!m->expandedHeaderOriginAdjusted())
            m->setNearestLocationTo(m->headerPosition(), m->screen(), m->anchor());
    }
    updateLayout();
    updateHeaderWindow();
}

void KTEdgeWindowController::windowDraggingMouseEntered(MovableView *view)
{
    if (!view || view->moveType() == KTMoveTypeInert || insideVersionBrowser())
        return;
    expandWithCollapseTimer();
}

void KTEdgeWindowController::expandWithCollapseTimer()
{
    DataModel *m = model();
    if (!m || m->isExpanded())
        return;
    expand();
    startCollapseWatch();
}

void KTEdgeWindowController::startCollapseWatch()
{
    m_collapseTimer.start(kCollapseWatchInterval, [this] { checkMouseExitCollapse(); }, true);
}

void KTEdgeWindowController::checkMouseExitCollapse()
{
    DataModel *m = model();
    if (!m || !m->isExpanded() || m->isDetached()) {
        // Folded meanwhile, or torn off the edge by the user: no longer the watch's to fold.
        m_collapseTimer.stop();
        return;
    }
    const Rect frame = m_contentWindow ? m_contentWindow->frame() : Rect{};
    if (frame.insetBy(-kCollapseWatchMargin, -kCollapseWatchMargin).contains(platform::PointerState::location()))
        return;
    m_collapseTimer.stop();
    collapse();
}

// ---- Hovering

void KTEdgeWindowController::windowCursorDidEnter(MovableView *view)
{
    DataModel *m = model();
    if (!m || !m_headerWindow || m->isExpanded() || !view || view->moveType() == KTMoveTypeInert || m_isAnimating)
        return;
    // Above everything while the pointer is on it; leaving settles it again.
    m_levelTimer.stop();
    m_headerWindow->setLevel(raisedLevel());
    syncEdgeLevels();
    m_headerWindow->orderFront();
    if (platform::UserDefaults::standard().boolForKey(QStringLiteral("KTExpandWithMouseOver")))
        expandWithCollapseTimer();
}

void KTEdgeWindowController::windowCursorDidStop(MovableView *view)
{
    (void)view;
    DataModel *m = model();
    if (!m || !m_headerWindow || m->isExpanded() ||
        !platform::UserDefaults::standard().boolForKey(QStringLiteral("KTBubblePreview")))
        return;
    m_bubbleCloseTimer.stop();
    // Read anew at every rest; a note whose content offers nothing shows no bubble.
    std::unique_ptr<HoverPreviewContent> content = viewControllerInPopover();
    if (!content)
        return;
    if (!m_bubblePopover) {
        m_bubblePopover = new HoverPreview;
        m_bubblePopover->onTransientClose = [this] { windowCursorDidExit(nullptr); };
    }
    if (!m_eventMonitor)
        m_eventMonitor = std::make_unique<platform::KeyMonitor>([this] { windowCursorDidExit(nullptr); });
    m_bubblePopover->setContentSize(m->contentSize());
    m_bubblePopover->setContent(std::move(content));
    m_bubblePopover->showRelativeTo(m_headerWindow->frame(), previewEdgeForAnchor(m->anchor()),
                                    m->screen().visibleFrame());
    m_bubbleCloseTimer.start(kBubbleCloseDelay, [this] {
        // Nothing to close on a key any more: stop listening to the whole display's keys.
        m_eventMonitor.reset();
        if (m_bubblePopover)
            m_bubblePopover->close();
    });
}

void KTEdgeWindowController::windowCursorDidExit(MovableView *view)
{
    (void)view;
    dropBubblePopover();
    if (m_isAnimating || m_isDragging)
        return;
    m_levelTimer.start(kExitLevelDelay, [this] { updateWindowLevel(); });
}

void KTEdgeWindowController::dropBubblePopover()
{
    m_bubbleCloseTimer.stop();
    m_eventMonitor.reset();
    if (HoverPreview *preview = m_bubblePopover) {
        m_bubblePopover = nullptr;
        preview->onTransientClose = nullptr;
        preview->close();
        // It may be closing from inside an event it filters.
        preview->deleteLater();
    }
}

void KTEdgeWindowController::collapseAnimation(CollapseAnimation &animation, double value)
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    const double p = float(value);
    const Point a = animation.startPoint();
    const Point b = animation.endPoint();
    Point at{a.x * (1 - p) + b.x * p, a.y * (1 - p) + b.y * p};
    // Motion along the edge is the fold layer's; the windows stay at the fold's fixed end.
    const Point fixed = animation.isCollapse() ? a : b;
    QTransform shift;
    if (KTIsVerticalAnchor(m->anchor())) {
        shift = QTransform::fromTranslate(at.x - fixed.x, 0);
        at.x = fixed.x;
    } else {
        shift = QTransform::fromTranslate(0, at.y - fixed.y);
        at.y = fixed.y;
    }
    auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data());
    if (snapshot)
        snapshot->origamiLayer()->setAffineTransform(shift);
    moveTabTo(at);
    if (snapshot)
        snapshot->renderFrame();
    else if (m_animationWindow)
        m_animationWindow->update();
}

void KTEdgeWindowController::shrinkAnimation(ShrinkAnimation &animation, double value)
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    const double p = float(value);
    const Point a = animation.startPoint();
    const Point b = animation.endPoint();
    const Point at{a.x + (b.x - a.x) * p, a.y + (b.y - a.y) * p};
    switch (m->anchor()) {
    case KTAnchorTop: m_stickDif = b.y - at.y; break;
    case KTAnchorRight: m_stickDif = b.x - at.x; break;
    case KTAnchorBottom: m_stickDif = at.y - b.y; break;
    case KTAnchorLeft: m_stickDif = at.x - b.x; break;
    default: break;
    }
    moveTabTo(at);
    if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data())) {
        snapshot->origamiLayer()->expandWith(m_stickDif, false, false);
        snapshot->renderFrame();
    } else if (m_animationWindow) {
        m_animationWindow->update();
    }
}

void KTEdgeWindowController::animationDidEnd(platform::Animation &animation)
{
    // Only the current animation's end counts; the windows settle a moment later.
    const bool isFold = &animation == m_animation.get();
    if (!isFold && &animation != m_shrinkAnimation.get())
        return;
    const bool collapsing = isFold && m_animation->isCollapse();
    const bool avoidKey = isFold && m_animation->avoidMakingKeyWindow();
    if (m_contentController)
        m_contentController->windowAnimationDidEnd();
    const unsigned generation = m_generation;
    m_endTimer.start(kEndDelay, [this, generation, isFold, collapsing, avoidKey] {
        if (generation == m_generation)
            finishAnimation(isFold, collapsing, avoidKey);
    });
}

void KTEdgeWindowController::finishAnimation(bool isFold, bool collapsing, bool avoidKey)
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    {
        UpdateBatch batch;
        if (isFold && collapsing) {
            unloadNib();
            dropAnimationWindow();
            dropContentWindow();
            m->setExpanded(false);
            m->setDetached(false);
            m_excessHeight = 0;
            updateWindowLevel();
            if (platform::UserDefaults::standard().boolForKey(QStringLiteral("KTAutoHide")))
                m_headerWindow->hideWithAnimation();
            else
                updateWindowLevel();
        } else if (isFold) {
            m->setExpanded(true);
            m->setDetached(false);
        }
        updateLayout();
        if (m_contentWindow)
            m_contentWindow->updateLayout();
        m_headerWindow->updateLayout();
        setIsAnimating(false);
        // Moving, it floated; at rest an unfolded note takes its own level.
        if (m->isExpanded())
            m_headerWindow->setLevel(unfoldedLevel(*m));
        // A folded tab takes its resting level now: the one asked for above was the floating one.
        if (isFold && collapsing)
            updateWindowLevel();
        syncEdgeLevels();
        if (isFold)
            retire(std::move(m_animation));
        else
            retire(std::move(m_shrinkAnimation));
    }
    if (isFold && !collapsing && !avoidKey && m_contentWindow) {
        m_contentWindow->makeKeyWindow();
        if (KTContentView *view = heldContentView())
            view->takeFocus();
    }
    if (m_collapseWhenExpanded) {
        m_collapseWhenExpanded = false;
        if (m->isExpanded())
            collapeWithRefreshing();
    }
}
