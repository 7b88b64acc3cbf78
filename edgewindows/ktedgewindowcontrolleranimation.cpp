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
using platform::UpdateBatch;

namespace {
/// The windows settle this long after an animation's last frame.
constexpr double kEndDelay = 0.15;
// Seconds a returning tab stays on the raised level before unhide() drops it back among ordinary
// windows.
constexpr double kUnhideLevelDelay = 0.1;
} // namespace

// ---- Actions

void KTEdgeWindowController::expand()
{
    // The bubble hangs beside the folded tab, so it goes before the tab starts to move.
    dropBubblePopover();
    expandWithoutMakingKeyWindow(false);
}

// Unfolds in one of two ways. With a snapshot window present the note is already open or moving,
// and springBackExpand() takes it to its unfolded place. Otherwise the content window and a folded
// snapshot are made and a fold animation runs from the folded to the unfolded origin. With
// `withoutKey` set, the end of that animation leaves keyboard focus where it is.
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
    // Unfolded and at rest: there is nothing to animate.
    if (m->isExpanded() && !m_isAnimating)
        return;
    UpdateBatch batch;
    if (!m_contentWindow) {
        // Made before the model is marked as expanded, so that a failure can return without
        // anything to undo.
        updateContentWindow(true);
        if (!m_contentWindow)
            return; // the content could not be made (it told the user): the note stays folded
    }
    setIsAnimating(true);
    // The model counts as unfolded from the first frame, not from the end of the animation; the
    // content window's layout below reads that state.
    m->setExpanded(true);
    // Above the tabs beside it, which the pointer raises as it passes over them (the content
    // window's layout below puts the note on its unfolded level).
    m_headerWindow->orderFront();
    m_contentWindow->updateLayout();
    // The fold is drawn in the snapshot window, so the real content stays transparent underneath
    // it meanwhile.
    m_contentWindow->setAlphaValue(0);
    if (!m_animationWindow) {
        updateAnimatingWindow(true);
        showAnimationWindow(true);
    }
    // The folded origin is the start and the unfolded one the end; the tab travels between them.
    CollapseAnimation &a = newCollapseAnimation(false, m->headerOriginWhenCollapsed(), m->expandedHeaderOrigin());
    a.setAvoidMakingKeyWindow(withoutKey);
    // Applies the first frame by hand: the tab and the fold are at the start position before the
    // timer-driven animation has run at all.
    collapseAnimation(a, 0);
    startOnNextTurn();
}

// Folds an unfolded note, saving it first if it is dirty. A clean note goes straight to
// performCollapse(), even in the middle of an animation, which then replaces the running one.
void KTEdgeWindowController::collapse()
{
    DataModel *m = model();
    if (!m || !m_headerWindow || !m->isExpanded())
        return;
    // The fold is under way, so the leave watch has nothing more to do.
    m_collapseTimer.stop();
    if (m->isDirty()) {
        // Saved first, then folded from a fresh picture. A save that fails leaves the note dirty
        // and open, its text in the editor: folding would take the text out of sight.
        save();
        if (m->isDirty()) {
            qCWarning(lcEdgeWindows) << "the note could not be saved; it stays open";
            return;
        }
        // An unfold is still running after the save: finishAnimation() sees this flag and folds
        // the note once it is at rest.
        if (m_isAnimating) {
            m_collapseWhenExpanded = true;
            return;
        }
        refreshAnimatingWindow();
    }
    performCollapse();
}

// Starts the fold itself, without looking at the dirty flag; collapse() has dealt with that. A
// note partly pushed past the screen's end folds from there through springBackCollapse() instead
// of from its header position.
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
    // No first frame is applied by hand here, unlike when unfolding: the start point is taken from
    // the position the header already has.
    newCollapseAnimation(true, m->floatingHeaderOriginFromHeaderPosition(), m->headerOriginWhenCollapsed());
    startOnNextTurn();
}

// Folds from a fresh picture of the content. During an animation the request is kept in
// m_collapseWhenExpanded, and finishAnimation() calls this again after clearing the animating
// state.
void KTEdgeWindowController::collapeWithRefreshing()
{
    if (m_isAnimating) {
        m_collapseWhenExpanded = true;
        return;
    }
    refreshAnimatingWindow();
    collapse();
}

// Does nothing unless the animation window is a SnapshotWindow; without a content window it hands
// over a null image.
void KTEdgeWindowController::refreshAnimatingWindow()
{
    if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data()))
        snapshot->refreshImage(m_contentWindow ? m_contentWindow->image() : QImage());
}

// Where a spring-back begins: the unfolded origin moved towards the edge by the excess height,
// with the coordinate along the edge taken from the present origin. On the bottom edge, with an
// unfolded origin of (100, 400), a present x of 130 and an excess of 60, it gives (130, 340). On
// no edge it gives the zero point.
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

// Animates from springBackStartPoint() to the unfolded origin. With no excess the start already
// lies at the unfolded depth, and what remains is movement along the edge.
void KTEdgeWindowController::springBackExpand()
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    if (!m_animationWindow)
        updateAnimatingWindow(false);
    setIsAnimating(true);
    // Read before the first frame is applied below, because moveTabTo() recomputes m_excessHeight
    // from the clamped origin.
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
    // Must come before collapseAnimation(a, 0), which overwrites the excess height this start
    // point is built from.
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
    // The pull runs from this origin towards the edge by m_stickDif. On the bottom edge, y = 420
    // with a distance of 20 ends at y = 400.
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
    // A settling step still waiting for an earlier animation now carries an old number and is
    // ignored.
    ++m_generation;
    m_endTimer.stop();
    m_shrinkAnimation = std::make_unique<ShrinkAnimation>(this);
    m_shrinkAnimation->setStartPoint(s);
    m_shrinkAnimation->setEndPoint(end);
    m_shrinkAnimation->setDuration(0.1);
    m_shrinkAnimation->startAnimation();
    // The note ends up attached and unfolded; holding ends here, while m_stickDif lives on and is
    // counted down by shrinkAnimation().
    m->setExpanded(true);
    m->setDetached(false);
    m_sticky = false;
}

// Replaces the current fold animation with a new one that is configured but not started. The
// caller starts it, at once or through startOnNextTurn(). The reference belongs to m_animation and
// lasts until the next replacement or the end of the fold.
CollapseAnimation &KTEdgeWindowController::newCollapseAnimation(bool isCollapse, Point start, Point end)
{
    // The old animation goes quiet; a pending end of any earlier animation is no longer ours.
    retire(std::move(m_animation));
    ++m_generation;
    m_endTimer.stop();
    // A queued start looks up m_animation when it fires, so one left over from the old animation
    // would start the new one.
    m_startTimer.stop();
    m_animation = std::make_unique<CollapseAnimation>(this);
    m_animation->setIsCollapse(isCollapse);
    m_animation->setStartPoint(start);
    m_animation->setEndPoint(end);
    // Read through the catalogue: it keeps the speed within what an animation may take.
    m_animation->setDuration(Settings::shared().foldAnimationSpeed());
    return *m_animation;
}

// Takes the animation out of its member by value, so the member is empty before anything else
// happens. A null pointer is accepted.
template <class A> void KTEdgeWindowController::retire(std::unique_ptr<A> animation)
{
    if (!animation)
        return;
    // Cut off before stopping, so that the stop cannot be reported to this controller as an end.
    animation->setDelegate(nullptr);
    animation->stopAnimation();
    // It may be inside one of its own frames.
    animation.release()->deleteLater();
}

// Lets the caller return first, which closes its update batch before the animation starts. The
// timer checks m_animation again because it may have been retired by then.
void KTEdgeWindowController::startOnNextTurn()
{
    m_startTimer.start(0, [this] {
        if (m_animation)
            m_animation->startAnimation();
    });
}

// The clamp used by animation frames. It works on the screen's full frame, treats the note as
// unfolded throughout, and resets the excess to zero when the clamp reports none. A model without
// a theme gets its point back unclamped. The caller makes sure there is a model.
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

// Moves the tab to a clamped origin and shortens the fold by what lies beyond the screen. With a
// layer extent of 300 and an excess of 40 the fold is 260 high; an excess above 300 gives 0, not a
// negative height.
void KTEdgeWindowController::moveTabTo(Point origin)
{
    DataModel *m = model();
    m->setHeaderPosition(m->headerPositionFromHeaderOrigin(clampedOrigin(origin)));
    updateLayout();
    // Has to follow the clamp above, which sets m_excessHeight for this position.
    if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data()))
        snapshot->origamiLayer()->setHeight(std::max(0.0, snapshot->origamiLayer()->extent() - m_excessHeight));
}

void KTEdgeWindowController::hide()
{
    DataModel *m = model();
    // Tabs slide away only while folded and at rest; an open or moving note stays visible.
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
    if (!Settings::shared().floatOnTop()) {
        m_headerWindow->setLevel(static_cast<int>(KTEdgeWindowPreferences::shared().levelFor(m->anchor())));
        // Shares its timer with windowCursorDidExit(); windowCursorDidEnter() stops it, so a tab
        // under the pointer is not lowered by this.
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
    // Detached before destruction so that the animation has no controller to call back while it
    // goes away.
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

// ---- Animation frames and ends

void KTEdgeWindowController::collapseAnimation(CollapseAnimation &animation, double value)
{
    DataModel *m = model();
    if (!m || !m_headerWindow)
        return;
    UpdateBatch batch;
    const double p = float(value);
    const Point a = animation.startPoint();
    const Point b = animation.endPoint();
    // Linear interpolation between start and end, with 0 giving the start and 1 the end.
    Point at{a.x * (1 - p) + b.x * p, a.y * (1 - p) + b.y * p};
    // Motion along the edge is the fold layer's; the windows stay at the fold's fixed end.
    const Point fixed = animation.isCollapse() ? a : b;
    // Splits the movement: the part across the edge moves the windows, the part along it becomes a
    // shift inside the fold. On the bottom edge, unfolding from (100, 0) to (140, 300), halfway is
    // (120, 150): the windows sit at x = 140 and the layer is shifted by -20.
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
    // Drawn last, once the shift and the height from moveTabTo() are both set, so the frame shows
    // them together.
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
    // What is left of the distance to the end point, so it falls to zero. On the bottom edge from
    // y = 420 to 400, a quarter of the way is y = 415 and leaves 15.
    switch (m->anchor()) {
    case KTAnchorTop: m_stickDif = b.y - at.y; break;
    case KTAnchorRight: m_stickDif = b.x - at.x; break;
    case KTAnchorBottom: m_stickDif = at.y - b.y; break;
    case KTAnchorLeft: m_stickDif = at.x - b.x; break;
    default: break;
    }
    moveTabTo(at);
    if (auto *snapshot = qobject_cast<SnapshotWindow *>(m_animationWindow.data())) {
        // Stretches the fold over the gap that remains, after moveTabTo() has set its height.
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
    // The hosted controller hears of the end at once, not after the settling delay.
    if (m_contentController)
        m_contentController->windowAnimationDidEnd();
    // Kept with the timer and compared when it fires: an animation started within the delay raises
    // the counter, and this end is then dropped.
    const unsigned generation = m_generation;
    m_endTimer.start(kEndDelay, [this, generation, isFold, collapsing, avoidKey] {
        if (generation == m_generation)
            finishAnimation(isFold, collapsing, avoidKey);
    });
}

// Settles windows and model after the last frame. A finished fold drops content, snapshot and
// content window and marks the model folded; a finished unfold confirms it as open and attached.
// Layout, levels and the release of the animation follow, then focus and any fold that was put
// off.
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
            if (Settings::shared().autoHide())
                m_headerWindow->hideWithAnimation();
            else
                updateWindowLevel();
        } else if (isFold) {
            m->setExpanded(true);
            m->setDetached(false);
        }
        // Laid out after the model has its final state, and before the animating flag is cleared.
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
        // Comes after the tab's own level is final, since the edge is told what the tab is now.
        syncEdgeLevels();
        if (isFold)
            retire(std::move(m_animation));
        else
            retire(std::move(m_shrinkAnimation));
    }
    // Outside the block above, so the update batch has closed before the window takes the
    // keyboard.
    if (isFold && !collapsing && !avoidKey && m_contentWindow) {
        m_contentWindow->makeKeyWindow();
        if (KTContentView *view = heldContentView())
            view->takeFocus();
    }
    if (m_collapseWhenExpanded) {
        // Cleared before folding, so that the request is carried out once. The animating flag is
        // already off, so collapeWithRefreshing() goes ahead instead of putting the fold off
        // again.
        m_collapseWhenExpanded = false;
        if (m->isExpanded())
            collapeWithRefreshing();
    }
}
