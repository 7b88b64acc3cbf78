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
/// The tab settles to its level this long after the pointer left it.
constexpr double kExitLevelDelay = 0.1;
/// A preview shown and left alone closes after this.
constexpr double kBubbleCloseDelay = 30;
// Seconds between two looks at the pointer while a note opened by hovering is watched.
constexpr double kCollapseWatchInterval = 0.5;
/// How far the pointer may stray outside a watched note before it folds.
constexpr double kCollapseWatchMargin = 50;
} // namespace

// ---- Gestures

namespace {
// True for a missing view as well as an inert one, so callers may read the view's move type once
// this has returned false.
bool ignoresGestures(const MovableView *view)
{
    return !view || view->moveType() == KTMoveTypeInert;
}
} // namespace

// Begins a move or a resize, depending on the view's move type. The matching flag stays set until
// windowDraggingMouseUp() clears it.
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
    // Resize steps measure from this copy, so they do not build on one another's rounding or
    // limits; the release drops it.
    m_savedModel = m->copy();
}

void KTEdgeWindowController::windowDraggingMouseDragged(MovableView *view, Point mouseDownLocation)
{
    (void)mouseDownLocation;
    if (!model() || !m_headerWindow || ignoresGestures(view) || insideVersionBrowser())
        return;
    m_headerWindow->orderFront();
    // The second argument allows this step to switch edges; the step repeated after a switch
    // passes false.
    if (view->moveType() == KTMoveTypeMove)
        moveWindow(view, true);
    else
        resizeWindow(view);
}

// Ends a press. A handle's release stores the new default size if the size changed. A tab's
// release turns speed, click and position into one action: fold, open, pull back to the edge, or
// leave the note where it is.
void KTEdgeWindowController::windowDraggingMouseUp(MovableView *view)
{
    DataModel *m = model();
    if (!m || !m_headerWindow || !view)
        return;
    // Stands before the gesture test, so the content is put back under the tab even when the view
    // is inert.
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
            // The document's type wins over the model's when there is a document. RTF and RTFD
            // share one remembered size; other types share the second.
            const QString type = document() ? document()->fileType() : m->fileType();
            const bool rtf = type == RTFDocumentType || type == RTFDDocumentType;
            Settings::shared().setNewNoteWindowSize(rtf, platform::toString(m->windowSize()));
        }
        if (m_contentWindow)
            m_contentWindow->updateLayout();
        return;
    }

    using namespace NoteDragging;
    const Shape shape = shapeOf(*m);
    ReleaseFlags flags = flickFlags(shape.anchor, view->mouseSpeed(), m->isDetached());
    // A click adds to the flick flags: it asks an unfolded note to fold and a folded one to open.
    if (isClick(view->mouseDownLocationInScreen(), platform::PointerState::location()))
        (m->isExpanded() ? flags.fold : flags.open) = true;
    const ReleaseAction action =
        releaseAction({m->isExpanded(), m->isDetached(), m_sticky, extentAcross(shape) - m_excessHeight}, flags);
    if (action == ReleaseAction::Shrink) {
        // Sets the animating flag before the drag flag is cleared, so there is no moment between
        // them with neither set.
        shrink();
        setIsDragging(false);
        return;
    }
    UpdateBatch batch;
    if (m->isExpanded() && m_contentWindow)
        m_contentWindow->updateLayout();
    setIsDragging(false);
    // Read before the action below, since collapse() and expand() change the flag themselves.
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
    // A release during a running animation ends in expand(), whichever action was chosen; with a
    // snapshot present that springs the note back to its unfolded place.
    if (wasAnimating)
        expand();
}

// The clamp used by drag steps. Unlike clampedOrigin() it works on the usable frame of the screen
// under the pointer, tells folded notes from unfolded ones, and leaves m_excessHeight as it was
// when the clamp reports no excess. An invalid screen counts as an empty frame.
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

// One step of dragging the tab: place it under the pointer, switch edge or open if the pointer
// calls for it, then decide whether the note is held at its edge, torn off, or pushed past the
// end. Switching and opening run the step once more with the new state and stop there.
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
        // Takes over the coordinate along the edge and keeps the one across it: x changes on the
        // top and bottom edges, y on the other two.
        Point kept = m->headerPosition();
        (KTIsVerticalAnchor(m->anchor()) ? kept.x : kept.y) = KTIsVerticalAnchor(m->anchor()) ? position.x : position.y;
        m->setHeaderPosition(kept);
    }
    if (const std::optional<Point> location =
            locationFor(m->anchor(), m->headerPosition(), BrinkersExtension::edgyFrame(m->screen())))
        m->setLocation(*location);

    if (maySwitchEdge && checkChangingDirection(view)) {
        // The first placement was computed for the old edge and the old grab point, so the step is
        // repeated with both renewed.
        moveWindow(view, false);
        orderFront();
        return;
    }

    if (!m->isExpanded() && checkExpand(view)) {
        UpdateBatch batch;
        // Set before the content window is built here, so the failure branch below has to take it
        // back.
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
        // The repeated step has done the layout and marked the model dirty. It cannot come back
        // here, because the model is expanded by then.
        return;
    }

    const Rect g = BrinkersExtension::edgyFrame(screen);
    // Measured on the screen under the pointer and rounded to whole points.
    m_stickDif = std::round(distanceFromEdge(shapeOf(*m), origin, g));
    // An attached note with no excess is held while closer than kDetachDistance and torn off from
    // there on. With an excess it is neither held nor detached.
    if (m->isExpanded() && !m->isDetached()) {
        if (m_excessHeight == 0 && m_stickDif < kDetachDistance) {
            m_sticky = true;
        } else if (m_excessHeight == 0) {
            const bool wasSticky = m_sticky;
            m->setDetached(true);
            m_sticky = false;
            // Lets the stretched fold spring back to its normal length as the note comes free.
            if (wasSticky)
                stretchFoldLayer(0, true);
        } else {
            m->setDetached(false);
            m_sticky = false;
        }
    }
    // This is how a torn-off note attaches again during a drag: coming near the edge is not
    // enough, it has to be pushed beyond the limit so that an excess arises.
    if (m_excessHeight > 0)
        m->setDetached(false);

    {
        UpdateBatch batch;
        moveViewUpdateLayout();
        // Stretched after the layout, which may have just set the fold's height.
        if (m_sticky && m_stickDif > 0)
            stretchFoldLayer(m_stickDif, false);
    }
    m->setDirty(true);
}

// Stretches the fold by `by` points and draws it at once; 0 brings it back to its normal length.
// Without a snapshot there is nothing to stretch.
void KTEdgeWindowController::stretchFoldLayer(double by, bool animated)
{
    auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data());
    if (!snapshot)
        return;
    snapshot->origamiLayer()->expandWith(by, animated, false);
    snapshot->renderFrame();
}

// Lays out the windows after a drag step and gives the fold the extent that still shows, such as
// 260 for 300 across with an excess of 40.
void KTEdgeWindowController::moveViewUpdateLayout()
{
    DataModel *m = model();
    const double extent = NoteDragging::extentAcross(NoteDragging::shapeOf(*m)) - m_excessHeight;
    updateLayout();
    auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data());
    if (!snapshot)
        return;
    OrigamiLayer *fold = snapshot->origamiLayer();
    // In the remaining case, open, at rest and fully on the screen, the height is left alone.
    if (m_excessHeight > 0 || m_isAnimating || fold->currentHeight() == 0)
        fold->setHeight(extent);
}

// Tells whether the pointer has pulled a folded tab far enough to open it. If so, it also replaces
// the grab point in the view, which the next moveWindow() subtracts from the pointer to place the
// tab.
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

// Looks for a change of screen or edge while an open note is dragged. It returns true for a new
// edge, which makes moveWindow() start over. A new screen changes the model but returns false, so
// the current step simply continues there.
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
        // A screen not found in the list gives -1, which becomes the first screen.
        m->setScreenIndex(index < 0 ? 0 : quint64(index));
        m->setExpanded(true);
        // The excess was measured against the screen just left.
        m_excessHeight = 0;
        if (!m_animationWindow) {
            updateAnimatingWindow(false);
            showAnimationWindow(m_isDragging || m_isAnimating);
        }
        // With the excess gone the fold shows the note's whole extent again.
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
    // The old grab point was measured on the tab as it lay along the old edge; from now on the
    // pointer holds the middle of the new one.
    view->setMouseDownLocation(NoteDragging::middleOfTab(*edge, m->contentSize(), m->headerHeight()));
    // The snapshot is rebuilt after the model has its new edge, since the old one was made for the
    // previous edge.
    updateAnimatingWindow(true);
    showAnimationWindow(m_isDragging || m_isAnimating);
    updateHeaderWindow();
    return true;
}

// One step of a resize, computed from the model saved at the press and the pointer's whole way
// since then. A press at x = 500 gives a delta of 12 at 512.4 and 30 at 530, both applied to the
// saved size.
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
        // Corner a has the larger x and the smaller y. With a = (500, 100), b = (200, 400), 10
        // left and right and 5 above and below, the window becomes 320 by 310.
        m->setWindowSize({corners->a.x - corners->b.x + in.left + in.right,
                          corners->b.y - corners->a.y + in.top + in.bottom});
        updateHeaderWindow();
        // Tells the release that there is a size to remember; a press on a handle without a change
        // stores nothing.
        m_resizedByHand = true;
        m->setDirty(true);
        // Needs the size set above, because it reads the model's new content size.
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
    // A note that is already open is left without a watch, so one the user opened does not fold
    // when the pointer leaves.
    if (!m || m->isExpanded())
        return;
    expand();
    // Started even if the content could not be made: the first check then finds a folded note and
    // stops the timer.
    startCollapseWatch();
}

void KTEdgeWindowController::startCollapseWatch()
{
    // The last argument makes the timer repeat, so it runs until checkMouseExitCollapse() or
    // collapse() stops it, or the controller closes.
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
    // A negative inset grows the frame. Content from x = 100 to 400 is watched from 50 to 450: a
    // pointer at 430 keeps it open, one at 460 folds it.
    if (frame.insetBy(-kCollapseWatchMargin, -kCollapseWatchMargin).contains(platform::PointerState::location()))
        return;
    // Stopped first: if collapse() leaves the note open because it could not be saved, the watch
    // does not try again every half second.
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
    // Follows the raise, so that the edge can keep its unfolded notes above this tab.
    syncEdgeLevels();
    m_headerWindow->orderFront();
    // A click may follow: the content readies itself meanwhile.
    if (m_providedView)
        m_providedView->prepareContentView(true);
    if (Settings::shared().expandWithMouseOver())
        expandWithCollapseTimer();
}

// Shows the preview of a folded note when the pointer rests on its tab. The bubble object and the
// key monitor are reused while they exist; the content and the closing delay are new at every
// showing.
void KTEdgeWindowController::windowCursorDidStop(MovableView *view)
{
    (void)view;
    DataModel *m = model();
    if (!m || !m_headerWindow || m->isExpanded() ||
        !Settings::shared().bubblePreview())
        return;
    m_bubbleCloseTimer.stop();
    // Read anew at every rest; a note whose content offers nothing shows no bubble.
    std::unique_ptr<HoverPreviewContent> content = viewControllerInPopover();
    if (!content)
        return;
    if (!m_bubblePopover) {
        m_bubblePopover = new HoverPreview;
        // The null view marks an exit that came from the bubble, not from the pointer leaving the
        // tab, so the content stays prepared for a click.
        m_bubblePopover->onTransientClose = [this] { windowCursorDidExit(nullptr); };
    }
    // A key press closes the preview by the same route as the bubble's own closing.
    if (!m_eventMonitor)
        m_eventMonitor = std::make_unique<platform::KeyMonitor>([this] { windowCursorDidExit(nullptr); });
    m_bubblePopover->setContentSize(m->contentSize());
    m_bubblePopover->setContent(std::move(content));
    m_bubblePopover->showRelativeTo(m_headerWindow->frame(), previewEdgeForAnchor(m->anchor()),
                                    m->screen().visibleFrame());
    // This closes the bubble but keeps the object, which the next rest on the tab can show again.
    m_bubbleCloseTimer.start(kBubbleCloseDelay, [this] {
        // Nothing to close on a key any more: stop listening to the whole display's keys.
        m_eventMonitor.reset();
        if (m_bubblePopover)
            m_bubblePopover->close();
    });
}

// Takes back what entering and resting set up. It is also called with a null view when the bubble
// closes itself or a key is pressed.
void KTEdgeWindowController::windowCursorDidExit(MovableView *view)
{
    // The pointer left the tab (not only its bubble) without unfolding it.
    if (m_providedView && view && model() && !model()->isExpanded())
        m_providedView->prepareContentView(false);
    dropBubblePopover();
    // While the note moves or is dragged its level is left alone; finishAnimation() sets it when
    // an animation settles.
    if (m_isAnimating || m_isDragging)
        return;
    // The short wait lets the pointer return without the tab dropping in between, as entering
    // stops this timer.
    m_levelTimer.start(kExitLevelDelay, [this] { updateWindowLevel(); });
}

void KTEdgeWindowController::dropBubblePopover()
{
    m_bubbleCloseTimer.stop();
    m_eventMonitor.reset();
    if (HoverPreview *preview = m_bubblePopover) {
        // The member and the callback are cleared before close(), because closing could otherwise
        // call windowCursorDidExit() and enter this method again.
        m_bubblePopover = nullptr;
        preview->onTransientClose = nullptr;
        preview->close();
        // It may be closing from inside an event it filters.
        preview->deleteLater();
    }
}
