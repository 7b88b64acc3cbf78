// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/edgewindow.h"

#include "platform/base/clock.h"
#include "platform/screens/screen.h"
#include "platform/windows/compositor.h"
#include "platform/windows/inputregion.h"
#include "platform/windows/updatebatch.h"
#include "platform/windows/windowbackend.h"
#include "platform/windows/workspaces.h"

#include <QCoreApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QScreen>
#include <QWindow>

#include <cmath>

// Runs a top-level window that lives either as a bare backend surface or as a full Qt window, and
// switches from the first form to the second when a pointer, a drag or the keyboard calls for it.
// The wanted frame, alpha, shapes and workspace are kept in members, so the apply functions can
// push them to whichever form exists. Frame and visibility changes go through UpdateBatch, each
// under its own slot. A gesture begun on the surface is forwarded to one widget until its last
// button is up, while the old surface waits in m_retiring.
Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace platform {

namespace {
enum Slot { FrameSlot, VisibilitySlot };

void logCompositorOnce()
{
    // Set only when the message is written: while a compositor runs, each new window checks again,
    // so a later one can still report that it has gone.
    static bool logged = false;
    if (logged || Compositor::isRunning())
        return;
    logged = true;
    qCInfo(lcWindows) << "no compositing manager is running: notes show without translucency, cut to their shape";
}
} // namespace

EdgeWindow::EdgeWindow(QWidget *parent)
    : EdgeWindow(std::nullopt, NativeWindow::Now, parent)
{
}

EdgeWindow::EdgeWindow(const Rect &frame, QWidget *parent)
    : EdgeWindow(std::optional<Rect>(frame), NativeWindow::Now, parent)
{
}

EdgeWindow::EdgeWindow(const Rect &frame, NativeWindow when, QWidget *parent)
    : EdgeWindow(std::optional<Rect>(frame), when, parent)
{
}

// The other constructors all end here. It leaves the object with either m_surface or a native
// window, so serviceWindow() has something to give from then on.
EdgeWindow::EdgeWindow(std::optional<Rect> frame, NativeWindow when, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
{
    // Translucency has to be set before winId() below, because the native window's pixel format is
    // chosen when it is created.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(false);
    if (frame) {
        // Before the native window exists this only records the geometry it is created with.
        m_frame = *frame;
        setGeometry(qtGeometry());
    }
    // A surface needs a known place and no parent. The backend may still give none, and the window
    // then takes the native path below.
    if (when == NativeWindow::OnFirstUse && frame && !parent) {
        const QScreen *screen = this->screen();
        m_surface = WindowBackend::instance().createSurface(geometry(), screen ? screen->devicePixelRatio() : 1.0);
    }
    if (m_surface) {
        m_surface->onPointer = [this](const WindowSurface::PointerEvent &event) { surfacePointer(event); };
        m_surface->onExposed = [this] { paintSurface(); };
        // Made where it stays: no move or resize to tell (drawing the widgets would send them,
        // and each would draw the tab once more).
        setAttribute(Qt::WA_PendingMoveEvent, false);
        setAttribute(Qt::WA_PendingResizeEvent, false);
    } else {
        // The native window exists from the start: levels, children and regions attach to it.
        (void)winId();
    }
    logCompositorOnce();
    // A compositor that starts or stops changes both the cut to the opaque shape and whether alpha
    // 0 must leave the screen, so both are worked out again.
    Compositor::onChange(this, [this](bool) {
        applyShape();
        applyVisibility();
    });
}

EdgeWindow::~EdgeWindow()
{
    // Changes queued in a batch hold a bare pointer to this window, so they must go before it
    // does.
    UpdateBatch::forget(this);
    if (QWindow *window = windowHandle())
        window->removeEventFilter(this);
}

// Switches to the Qt window as soon as m_surface is emptied, even while the old surface still
// lingers in m_retiring. Before winId() has run, windowHandle() is null, so calls to the window
// services go through here.
QWindow *EdgeWindow::serviceWindow() const
{
    return m_surface ? m_surface->window() : windowHandle();
}

// Replaces the surface with a Qt window and replays the kept state on it. A surface that was not
// mapped is destroyed on return; a mapped one stays beneath until the new window has drawn.
void EdgeWindow::makeNativeWindow()
{
    if (!m_surface)
        return;
    // Emptying m_surface first makes serviceWindow(), applyInput() and applyShape() reach the new
    // window. The local owner keeps the old one alive until Stacking has swapped the two.
    std::unique_ptr<WindowSurface> surface = std::move(m_surface);
    QWindow *stand = surface->window();
    (void)winId();
    QWindow *window = windowHandle();
    Stacking &stacking = Stacking::instance();
    stacking.replace(stand, window);
    setWindowOpacity(m_alpha);
    if (m_allDesktops)
        WindowBackend::instance().setOnAllDesktops(window, *m_allDesktops);
    applyInput();
    applyShape();
    if (!surface->isMapped())
        return;
    // Shown over the surface, which goes once the window has drawn itself.
    m_retiring = std::move(surface);
    // The old surface becomes a child held below the new window, so its picture covers the gap
    // before the first drawing.
    stacking.setParent(m_retiring->window(), window, Stacking::Placement::Below);
    // Installed before the show, since the first Expose is what starts the surface's retirement.
    window->installEventFilter(this);
    QWidget::setVisible(true);
    stacking.apply();
    scheduleRetirement();
}

// Looks again every second for as long as m_retiring is set. If a release is lost and the button
// is held for 2.5 seconds, the checks at 1 and 2 seconds keep the gesture, and the one at 3
// seconds clears it and lets the surface go.
void EdgeWindow::scheduleRetirement()
{
    // In case the window is never exposed, or a gesture's end never reaches the surface (a menu
    // it opened took the pointer).
    platform::Clock::current().schedule(1.0, [guard = QPointer<EdgeWindow>(this), this] {
        // The window may be deleted within that second, so the guard is tested before any member
        // is touched.
        if (!guard)
            return;
        if (m_gestureTarget && WindowBackend::instance().pointerButtons() == Qt::NoButton)
            m_gestureTarget = nullptr;
        retireSurface();
        if (m_retiring)
            scheduleRetirement();
    });
}

// Called after an exposure, at a gesture's end and from the one-second check, in whatever order
// they come; once the surface is gone, further calls do nothing.
void EdgeWindow::retireSurface()
{
    if (!m_retiring)
        return;
    if (m_gestureTarget) {
        // It holds the pointer for the gesture begun on it, out of sight: the window shows itself.
        m_retiring->setGeometry(QRect(QPoint(-30000, -30000), size()));
        // m_retiring stays set here, so the gesture's end or the next timed check has to call
        // again.
        return;
    }
    m_retiring.reset();
}

bool EdgeWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && m_retiring) {
        // Qt draws the window while it handles the exposure: the surface may go after that.
        QMetaObject::invokeMethod(this, [this] { retireSurface(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

bool EdgeWindow::isShown() const
{
    return m_surface ? m_surface->isMapped() : isVisible();
}

// While there is a surface, QWidget is not told, so isVisible() stays false and isShown() is the
// test to use. Hiding a Qt window also drops a retiring surface, which would otherwise be left on
// the screen.
void EdgeWindow::setVisible(bool visible)
{
    if (!m_surface) {
        if (!visible)
            m_retiring.reset();
        QWidget::setVisible(visible);
        return;
    }
    if (visible == m_surface->isMapped())
        return;
    // Drawn when the window system exposes it.
    m_surface->setMapped(visible);
    if (visible)
        Stacking::instance().apply();
}

// Requests made before the event loop turns are joined into one drawing.
void EdgeWindow::updateSurface()
{
    if (!m_surface || m_surfacePaintQueued)
        return;
    m_surfacePaintQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the drawing, so that a request made during it queues another.
        m_surfacePaintQueued = false;
        paintSurface();
    }, Qt::QueuedConnection);
}

// Draws the widgets into an image of device pixels: 200 by 30 points at a ratio of 1.5 make 300 by
// 45 pixels. An unmapped surface is skipped, since its exposure will draw it.
void EdgeWindow::paintSurface()
{
    if (!m_surface || !m_surface->isMapped())
        return;
    const qreal dpr = m_surface->devicePixelRatio();
    // At least one point each way, because an image of size 0 is null and cannot be painted on.
    QImage image(size().expandedTo(QSize(1, 1)) * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage holds arbitrary memory until it is filled.
    image.fill(Qt::transparent);
    // With DrawChildren alone the window background is left out, so unpainted parts stay clear.
    render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    m_surface->setImage(image);
}

// A press picks the child under the pointer, or the window itself, and that widget gets the rest
// of the gesture wherever the pointer goes. A second button pressed meanwhile keeps the same
// target.
void EdgeWindow::surfacePointer(const WindowSurface::PointerEvent &event)
{
    using Type = WindowSurface::PointerEvent::Type;
    // The widget's handler may delete this window, so self is tested before members are used after
    // the event is sent.
    QPointer<EdgeWindow> self(this);
    QEvent::Type type = QEvent::None;
    switch (event.type) {
    case Type::Enter:
    case Type::DragEnter:
        // The Qt window, mapped over the surface under the pointer, gets the entry or the drag.
        if (!m_gestureTarget)
            makeNativeWindow();
        return;
    case Type::Press:
        if (!m_gestureTarget) {
            QWidget *target = childAt((event.globalPosition - QPointF(geometry().topLeft())).toPoint());
            m_gestureTarget = target ? target : this;
        }
        type = QEvent::MouseButtonPress;
        break;
    case Type::Move:
        if (!m_gestureTarget)
            return;
        type = QEvent::MouseMove;
        break;
    case Type::Release:
        if (!m_gestureTarget)
            return;
        type = QEvent::MouseButtonRelease;
        break;
    }
    QPointer<QWidget> target = m_gestureTarget;
    // The target is already chosen, so the switch cannot change who gets the press, and the
    // handler runs with a Qt window in place. For a second button this does nothing, as m_surface
    // is already empty.
    if (type == QEvent::MouseButtonPress)
        makeNativeWindow();
    if (!self || !target)
        return;
    // The press grabbed the pointer for the surface: the rest of the gesture comes here too,
    // wherever the window and the surface have gone since.
    const QPointF position = event.globalPosition - QPointF(geometry().topLeft());
    QMouseEvent mouse(type, target->mapFrom(this, position), position, event.globalPosition, event.button,
                      event.buttons, event.modifiers);
    QCoreApplication::sendEvent(target, &mouse);
    // The last release ends the gesture, not the first: with left and right held, letting go of
    // left leaves the target set.
    if (self && event.buttons == Qt::NoButton) {
        m_gestureTarget = nullptr;
        // Queued because this runs inside the surface's own callback: destroying the surface here
        // would destroy the function being run.
        if (m_retiring)
            QMetaObject::invokeMethod(this, [this] { retireSurface(); }, Qt::QueuedConnection);
    }
}

// m_frame changes at once, even inside a batch, so frame() and the coordinate conversions may be
// ahead of the window's real geometry until the batch ends.
void EdgeWindow::setFrame(const Rect &frame)
{
    m_frame = frame;
    UpdateBatch::apply(this, FrameSlot, [this] {
        // An unchanged frame sends nothing: every configure comes back as an event that Qt answers
        // with round trips of its own.
        const QRect geometry = qtGeometry();
        if (geometry == this->geometry())
            return;
        const QRect old = this->geometry();
        setGeometry(geometry);
        if (m_surface) {
            // A widget with no native window hears of its moves only when shown.
            m_surface->setGeometry(geometry);
            QMoveEvent move(geometry.topLeft(), old.topLeft());
            QCoreApplication::sendEvent(this, &move);
            if (geometry.size() != old.size()) {
                // This reaches resizeEvent(), which renews the input region when that is the whole
                // window.
                QResizeEvent resize(geometry.size(), old.size());
                QCoreApplication::sendEvent(this, &resize);
            }
            updateSurface();
        }
    });
}

// Position and size are rounded separately, so a move by a fraction of a point never changes the
// size: a Qt rectangle at x 10.5 and 20.4 wide becomes x 11 and width 20. Neither side goes below
// 1.
QRect EdgeWindow::qtGeometry() const
{
    const QRectF qt = Screen::toQtGlobal(m_frame);
    const QPoint topLeft(static_cast<int>(std::lround(qt.x())), static_cast<int>(std::lround(qt.y())));
    const QSize size(std::max(1, static_cast<int>(std::lround(qt.width()))),
                     std::max(1, static_cast<int>(std::lround(qt.height()))));
    return {topLeft, size};
}

// Turns the y axis over within the frame: at a frame height of 100, a rectangle at y 10 and 20
// high gets y 70. The formula is its own inverse, so windowRectFromQtRect() uses it too and brings
// 70 back to 10.
QRectF EdgeWindow::qtRectFromWindowRect(const Rect &rect) const
{
    return {rect.x(), m_frame.height() - rect.y() - rect.height(), rect.width(), rect.height()};
}

Rect EdgeWindow::windowRectFromQtRect(const QRectF &rect) const
{
    return {rect.x(), m_frame.height() - rect.y() - rect.height(), rect.width(), rect.height()};
}

// A point has no height to take off: at a frame height of 100, y 10 becomes 90.
QPointF EdgeWindow::qtPointFromWindowPoint(const Point &point) const
{
    return {point.x, m_frame.height() - point.y};
}

Point EdgeWindow::windowPointFromQtPoint(const QPointF &point) const
{
    return {point.x(), m_frame.height() - point.y()};
}

void EdgeWindow::setAlphaValue(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    const bool inputChanges = (alpha <= 0) != (m_alpha <= 0);
    // Stored before applyInput() and applyVisibility() run, as both read it.
    m_alpha = alpha;
    setWindowOpacity(alpha);
    if (m_surface)
        m_surface->setOpacity(alpha);
    if (inputChanges) {
        applyInput();
        applyVisibility();
    }
}

void EdgeWindow::setLevel(int level)
{
    Stacking::instance().setLevel(serviceWindow(), level);
}

int EdgeWindow::level() const
{
    return Stacking::instance().level(serviceWindow());
}

void EdgeWindow::addChildWindow(EdgeWindow *child, Stacking::Placement placement)
{
    if (child)
        Stacking::instance().setParent(child->serviceWindow(), serviceWindow(), placement);
}

// A child that has been given another parent since is left with that one.
void EdgeWindow::removeChildWindow(EdgeWindow *child)
{
    if (child && Stacking::instance().parent(child->serviceWindow()) == serviceWindow())
        Stacking::instance().setParent(child->serviceWindow(), nullptr, Stacking::Placement::Above);
}

void EdgeWindow::setOnAllDesktops(bool all)
{
    if (all) {
        m_workspace.reset();
        QObject::disconnect(m_workspaceWatch);
        m_workspaceWatch = {};
    } else if (!m_workspace) {
        // Kept while it stays off the others: a refresh of the setting must not move it.
        Workspaces &workspaces = Workspaces::instance();
        // If the current workspace is unknown, this stays empty, the window counts as being on the
        // current one, and a later call with false tries again.
        m_workspace = workspaces.current();
        if (m_workspace && !m_workspaceWatch)
            m_workspaceWatch = connect(&workspaces, &Workspaces::currentChanged, this, [this] { applyVisibility(); });
    }
    applyVisibility();
    // m_allDesktops starts with no value, so the first call reaches the backend whichever way it
    // goes.
    if (m_allDesktops == all)
        return;
    m_allDesktops = all;
    WindowBackend::instance().setOnAllDesktops(serviceWindow(), all);
}

// An unknown workspace on either side counts as a match, so missing information never hides the
// window.
bool EdgeWindow::isOnCurrentWorkspace() const
{
    if (!m_workspace)
        return true;
    const std::optional<int> current = Workspaces::instance().current();
    return !current || *current == *m_workspace;
}

// Records the wish to be shown; the window can still stay off the screen because of its workspace
// or its alpha. The raise also happens when it is already shown.
void EdgeWindow::orderFront()
{
    m_ordered = true;
    applyVisibility();
    Stacking::instance().raise(serviceWindow());
}

void EdgeWindow::orderOut()
{
    m_ordered = false;
    applyVisibility();
}

// Activation needs a visible Qt window, so a mapped surface is converted first, and a hidden
// window is left alone.
void EdgeWindow::makeKeyWindow()
{
    if (m_surface && m_surface->isMapped())
        makeNativeWindow();
    if (!isVisible())
        return;
    activateWindow();
    windowHandle()->requestActivate();
}

void EdgeWindow::setInputShape(std::optional<QRegion> region)
{
    m_inputShape = std::move(region);
    applyInput();
}

QRegion EdgeWindow::effectiveInputRegion() const
{
    if (m_alpha <= 0)
        return {};
    return m_inputShape ? *m_inputShape : QRegion(rect());
}

void EdgeWindow::setOpaqueShape(std::optional<QRegion> region)
{
    m_opaqueShape = std::move(region);
    applyShape();
}

void EdgeWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyInput();
    applyShape();
    if (m_allDesktops)
        WindowBackend::instance().setOnAllDesktops(windowHandle(), *m_allDesktops);
}

// The default input region is the whole window and must follow its size. A region from
// setInputShape() stays as given until the caller replaces it.
void EdgeWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_inputShape)
        applyInput();
}

void EdgeWindow::applyInput()
{
    InputRegion::set(serviceWindow(), effectiveInputRegion());
}

// An empty region stands for no cut: it is used while a compositor runs, or when no opaque shape
// has been given.
void EdgeWindow::applyShape()
{
    const QRegion shape = Compositor::isRunning() || !m_opaqueShape ? QRegion() : *m_opaqueShape;
    if (m_surface) {
        m_surface->setShape(shape);
        return;
    }
    if (QWindow *window = windowHandle())
        window->setMask(shape);
}

// Decides from the kept state whether the window is on the screen. The members are read when the
// batch runs the function, so the last state set before that counts.
void EdgeWindow::applyVisibility()
{
    UpdateBatch::apply(this, VisibilitySlot, [this] {
        // Without a compositor an alpha of 0 is not honoured: the window must leave the screen.
        const bool mapped = m_ordered && isOnCurrentWorkspace() && (m_alpha > 0 || Compositor::isRunning());
        // Already as wanted: repeated calls neither map the window again nor restack it.
        if (mapped == isShown())
            return;
        setVisible(mapped);
        if (mapped)
            Stacking::instance().apply();
    });
}

} // namespace platform
