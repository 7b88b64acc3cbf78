// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window controller of one note or folder item on a screen edge: it turns the document's model
// into the tab window, the content window (while unfolded) and the snapshot window (while folding
// or dragging), keeps them placed and stacked together, and takes the gestures on them. The note
// editor and the folder popup subclass it and fill its hooks.
//
// Everything it starts (timers, animations) it owns and stops when it goes; its windows leave the
// screen at once but are deleted on the next event-loop turn, since the controller may be torn
// down from inside an event of one of them.
//
// Its definitions are split by concern: ktedgewindowcontroller.cpp (windows, state, layout, save),
// ktedgewindowcontrolleranimation.cpp (fold, unfold, shrink, hide and their frames) and
// ktedgewindowcontrollergestures.cpp (drag, resize, hover).

#include "core/documents/ktwindowcontroller.h"
#include "edges/contentview.h"
#include "edgewindows/collapseanimation.h"
#include "edgewindows/contentwindow.h"
#include "edgewindows/headerwindow.h"
#include "edgewindows/hoverpreview.h"
#include "edgewindows/movableview.h"
#include "platform/base/path.h"
#include "platform/screens/screen.h"
#include "platform/base/clock.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class DataModel;
class KTDocument;
class Theme;
class QMenu;
namespace platform {
class KeyMonitor;
}

class KTEdgeWindowController : public QObject,
                               public KTWindowController,
                               public MovableViewDelegate,
                               public platform::AnimationDelegate,
                               public CollapseAnimationDelegate,
                               public ShrinkAnimationDelegate
{
    Q_OBJECT
public:
    /// Makes the tab window for the document's model; showWindows() puts the note on the screen.
    explicit KTEdgeWindowController(KTDocument *document);
    ~KTEdgeWindowController() override;

    /// The document's model; null once the document is gone.
    [[nodiscard]] DataModel *model() const;

    [[nodiscard]] HeaderWindow *headerWindow() const { return m_headerWindow; }
    [[nodiscard]] ContentWindow *contentWindow() const { return m_contentWindow; }
    /// The snapshot window the fold is drawn in; none until the fold layer supplies one.
    [[nodiscard]] platform::EdgeWindow *animationWindow() const { return m_animationWindow; }
    virtual void setContentWindow(ContentWindow *window);
    void setAnimationWindow(platform::EdgeWindow *window);

    // Content and windows.
    /// The content view, built on first use by loadNib(); null when the subclass builds none.
    [[nodiscard]] KTContentView *contentView();
    void setContentView(std::unique_ptr<KTContentView> view);
    [[nodiscard]] KTContentView *heldContentView() const
    {
        return m_providedView ? (m_providedWidget ? m_providedView : nullptr) : m_contentView.get();
    }
    virtual void loadNib() {}
    /// Drops the content view (the end of a fold).
    virtual void unloadNib();
    virtual void checkContentsValidity() {}
    /// The hosted controller's answer; true without one.
    [[nodiscard]] bool animationWindowHasShadow() const override
    {
        return m_contentController ? m_contentController->animationWindowHasShadow() : true;
    }
    /// A new content window for the note, child of nothing yet.
    [[nodiscard]] virtual ContentWindow *generateContentWindowInScreen(const platform::Screen &screen);
    /// Makes the content window, below the tab, at alpha 1, and lays out.
    virtual void updateContentWindow(bool flag);
    /// Rebuilds the snapshot window from a fresh picture (when a snapshot window can be made).
    virtual void updateAnimatingWindow(bool startFolded);
    /// Makes a snapshot window; none until the fold layer supplies the factory.
    using AnimationWindowFactory =
        std::function<platform::EdgeWindow *(KTEdgeWindowController &controller, const QImage &picture, bool startFolded)>;
    static void setAnimationWindowFactory(AnimationWindowFactory factory);
    /// Makes the controller of what an unfolded note shows (the note editor); the application
    /// installs it. What it makes must be a KTContentView; none: the subclass's own content.
    using ContentControllerFactory = std::function<std::unique_ptr<KTWindowController>(KTDocument &document)>;
    static void setContentControllerFactory(ContentControllerFactory factory);
    /// Makes the note's context menu (owned by the caller); the application installs it, since the
    /// menu's items belong to the editor and the theme views.
    using ContextMenuFactory = std::function<QMenu *(KTEdgeWindowController &controller)>;
    static void setContextMenuFactory(ContextMenuFactory factory);
    /// What the delete gesture on the tab does (the note's trash action); the application installs it.
    using DeleteHandler = std::function<void(KTEdgeWindowController &controller)>;
    static void setDeleteHandler(DeleteHandler handler);
    /// Makes what the hover preview of a folded note shows; the application installs it, since the
    /// content belongs to the editor or the folder popup. None: no preview.
    using PopoverContentFactory = std::function<std::unique_ptr<HoverPreviewContent>(KTEdgeWindowController &controller)>;
    static void setPopoverContentFactory(PopoverContentFactory factory);
    [[nodiscard]] KTWindowController *contentController() const override { return m_contentController.get(); }
    /// Shows the snapshot window in place of the tab and content, or the other way round.
    void showAnimationWindow(bool show);

    // State.
    [[nodiscard]] bool isAnimating() const { return m_isAnimating; }
    void setIsAnimating(bool animating);
    [[nodiscard]] bool isDragging() const { return m_isDragging; }
    void setIsDragging(bool dragging);
    [[nodiscard]] bool isResizing() const { return m_isResizing; }
    void setIsResizing(bool resizing);
    [[nodiscard]] bool isSticky() const { return m_sticky; }
    void setSticky(bool sticky) { m_sticky = sticky; }
    [[nodiscard]] double stickDif() const { return m_stickDif; }
    void setStickDif(double dif) { m_stickDif = dif; }

    // Geometry.
    void updateLayout() override;
    /// The content rectangle on the screen (global, y-up); zero on no edge.
    [[nodiscard]] platform::Rect mainRectInScreen() const;
    /// The content rectangle of a tab at `origin` on `anchor`, `tabHeight` thick, with content of
    /// `size`, overlapped by the theme's descender on that edge.
    [[nodiscard]] static platform::Rect contentRectFor(KTAnchor anchor, platform::Point origin, platform::Size size,
                                                       double tabHeight, const Theme &theme);
    /// The outline of content and tab in the tab window's coordinates; nothing without a content view.
    [[nodiscard]] std::optional<platform::Path> createMaskPath() const;

    // Refresh entry points.
    void screenUpdated() { updateLayout(); }
    void scaleChanged() override;
    void themeDidChange();
    void updateHeaderWindow() override;
    /// Raises the tab above everything for 0.5 s, then back to its level.
    void orderFront();
    /// The tab's resting level and desktops.
    virtual void updateWindowLevel();
    /// Saves a dirty model through the document controller.
    virtual void save();

    // Actions.
    /// Closes the hover preview, then unfolds.
    void expand() override;
    void expandWithoutMakingKeyWindow(bool withoutKey) override;
    void collapse() override;
    void collapeWithRefreshing() override;
    /// Return a note pushed past the screen's end to its unfolded place, or fold it from there.
    void springBackExpand();
    void springBackCollapse();
    /// Pulls a note held near its edge back to its unfolded place.
    void shrink();
    [[nodiscard]] double excessHeight() const { return m_excessHeight; }
    [[nodiscard]] CollapseAnimation *runningAnimation() const { return m_animation.get(); }
    void hide() override;
    void unhide() override;
    void close() override;
    void refreshTransparency() override;

    // Hooks of the subclasses.
    [[nodiscard]] virtual QMenu *contextualMenu();
    [[nodiscard]] virtual std::unique_ptr<HoverPreviewContent> viewControllerInPopover();
    [[nodiscard]] virtual bool insideVersionBrowser() const { return false; }

    // MovableViewDelegate: presses and drags on the tab move the note, on a handle resize it.
    void windowDraggingMouseDown(MovableView *view) override;
    void windowDraggingMouseDragged(MovableView *view, platform::Point mouseDownLocation) override;
    void windowDraggingMouseUp(MovableView *view) override;
    void windowDraggingRightMouseDown(MovableView *view) override;
    /// The delete gesture; the handler may take this controller down.
    void deleteAction(MovableView *view) override;
    /// The pointer on the tab raises a folded tab (and unfolds it when the user wants that), a rest
    /// shows the preview, and leaving takes both back.
    void windowCursorDidEnter(MovableView *view) override;
    void windowCursorDidStop(MovableView *view) override;
    void windowCursorDidExit(MovableView *view) override;
    /// The rename popover while it shows; laying the tab out again closes it.
    void setRenamePopover(QWidget *popover) { m_renamePopover = popover; }
    /// The hover preview while one was made (it may be closed: its timer closes it).
    [[nodiscard]] HoverPreview *bubblePopover() const { return m_bubblePopover; }
    /// Files or text dragged over a folded tab open it, watched as a hover-opened note is.
    void windowDraggingMouseEntered(MovableView *view) override;

    /// Unfolds a folded note and starts the leave watch.
    void expandWithCollapseTimer();
    /// Starts (again) the 0.5-second watch that folds a note opened by hovering or a drag passing
    /// over it once the pointer leaves the content grown by 50 points; a note folded or torn off
    /// the edge meanwhile ends the watch and stays as it is.
    void startCollapseWatch();
    [[nodiscard]] bool isCollapseWatchActive() const { return m_collapseTimer.isActive(); }

    // The fold's and the spring-back's frames and ends.
    void collapseAnimation(CollapseAnimation &animation, double value) override;
    void shrinkAnimation(ShrinkAnimation &animation, double value) override;
    void animationDidEnd(platform::Animation &animation) override;

    /// Saves go through this instead of the shared document controller (tests).
    static void setSaveHandler(std::function<void(KTDocument &document)> handler);

    /// The level of a tab under the pointer, being built or brought to the front.
    [[nodiscard]] static int raisedLevel();
    /// The level of the note unfolded (above raised tabs and their previews when tabs float).
    [[nodiscard]] static int unfoldedLevel(const DataModel &model);

    /// Shows the windows the model's state asks for (the steps of construction that reach the
    /// subclass's hooks, which a constructor cannot). The factory calls it right after construction.
    void showWindows();

protected:
    std::unique_ptr<CollapseAnimation> m_animation;
    std::unique_ptr<ShrinkAnimation> m_shrinkAnimation;
    platform::Timer m_collapseTimer;
    platform::Timer m_startTimer;
    platform::Timer m_endTimer;
    /// Counts the animations started: an end that arrives after a newer one started is ignored.
    unsigned m_generation = 0;
    platform::Timer m_levelTimer;
    platform::Timer m_bubbleCloseTimer;
    QPointer<HoverPreview> m_bubblePopover;
    QPointer<QWidget> m_renamePopover;
    std::unique_ptr<platform::KeyMonitor> m_eventMonitor;
    bool m_collapseWhenExpanded = false;
    double m_excessHeight = 0;

private:
    void performCollapse();
    void checkMouseExitCollapse();
    // One drag step of the whole note; `maySwitchEdge` is false for the step that follows a
    // switch, so that a corner within reach of two edges cannot bounce it between them.
    void moveWindow(MovableView *view, bool maySwitchEdge);
    void resizeWindow(MovableView *view);
    /// The tab origin `p` may take on `screen`; sets the excess height while unfolded.
    [[nodiscard]] platform::Point windowShouldMoveToPoint(platform::Point p, const platform::Screen &screen);
    void moveViewUpdateLayout();
    [[nodiscard]] bool checkExpand(MovableView *view);
    [[nodiscard]] bool checkChangingDirection(MovableView *view);
    void stretchFoldLayer(double by, bool animated);
    void saveNote();
    void refreshAnimatingWindow();
    [[nodiscard]] platform::Point springBackStartPoint();
    CollapseAnimation &newCollapseAnimation(bool isCollapse, platform::Point start, platform::Point end);
    template <class A> static void retire(std::unique_ptr<A> animation);
    void startOnNextTurn();
    /// `p` kept where the content stays on the screen; sets the excess height.
    [[nodiscard]] platform::Point clampedOrigin(platform::Point p);
    void moveTabTo(platform::Point origin);
    void finishAnimation(bool isFold, bool collapsing, bool avoidKey);
    void takeDownWindows();
    /// Closes and drops the hover preview and its key monitor.
    void dropBubblePopover();
    [[nodiscard]] bool animationRunning() const;
    /// Tells the edge's levels what the tab is now (raised while folded, or unfolded at rest), so
    /// that the edge's unfolded notes stay above its raised tabs.
    void syncEdgeLevels();
    void dropContentWindow();
    void dropAnimationWindow();

    QPointer<HeaderWindow> m_headerWindow;
    QPointer<ContentWindow> m_contentWindow;
    QPointer<platform::EdgeWindow> m_animationWindow;
    std::unique_ptr<KTContentView> m_contentView;
    // The hosted controller and its view, which owns its widget; the widget while it is shown.
    std::unique_ptr<KTWindowController> m_contentController;
    KTContentView *m_providedView = nullptr;
    QPointer<QWidget> m_providedWidget;
    /// The content view's widget while it is held.
    [[nodiscard]] QWidget *contentWidget() const;
    bool m_isAnimating = false;
    bool m_isDragging = false;
    bool m_isResizing = false;
    bool m_sticky = false;
    // A handle changed the size during the current press.
    bool m_resizedByHand = false;
    double m_stickDif = 0;
    /// The model as it was at the press: a resize computes from it.
    std::unique_ptr<DataModel> m_savedModel;
};
