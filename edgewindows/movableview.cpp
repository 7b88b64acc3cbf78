// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/movableview.h"

#include "platform/screens/screen.h"
#include "platform/windows/cursors.h"
#include "platform/windows/edgewindow.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {
// Turns Qt mouse, hover and drag events into messages to one delegate. A plain left press stores a
// place and time, and each drag step moves the current sample into the last one before taking a
// new one, which is what mouseSpeed works from. m_contextualMenuMode marks a left press already
// used as a menu or delete click and silences the drag and release after it. Entering and hovering
// restart the rest timer; pressing, dragging and leaving stop it.
constexpr double kRestDelay = 0.2;
constexpr double kSpeedWindow = 0.5;

platform::Point globalPoint(const QMouseEvent *event)
{
    return platform::Screen::fromQtGlobal(event->globalPosition());
}
} // namespace

MovableView::MovableView(QWidget *parent)
    : QWidget(parent)
{
    // Without tracking, Qt reports moves only while a button is held, and hovering could not
    // restart the rest timer.
    setMouseTracking(true);
    setAcceptDrops(true);
    setAttribute(Qt::WA_TranslucentBackground);
}

MovableView::~MovableView() = default;

// Corners are sums, and opposite corners share a cursor: top left is 2 + 8 = 10 and bottom right 4
// + 16 = 20. Moving (0) and inert (-1) give an empty name, so enterEvent leaves the cursor alone.
MovableView::CursorChoice MovableView::cursorForMoveType(KTMoveType type)
{
    switch (type) {
    case KTMoveTypeTop:
    case KTMoveTypeBottom: return {QStringLiteral("ResizeCursorV"), {7, 11}};
    case KTMoveTypeLeft:
    case KTMoveTypeRight: return {QStringLiteral("ResizeCursorH"), {11, 7}};
    case KTMoveTypeTop + KTMoveTypeLeft:
    case KTMoveTypeBottom + KTMoveTypeRight: return {QStringLiteral("ResizeCursorDR"), {10, 10}};
    case KTMoveTypeBottom + KTMoveTypeLeft:
    case KTMoveTypeTop + KTMoveTypeRight: return {QStringLiteral("ResizeCursorDL"), {10, 10}};
    default: return {};
    }
}

platform::Point MovableView::mouseSpeed() const
{
    // Measured up to now rather than to the latest sample, so holding still lowers the speed: 10
    // points over 0.1 s is 100, over 0.4 s only 25.
    const double dt = platform::Clock::current().now() - m_lastTime;
    if (dt <= 0 || dt > kSpeedWindow)
        return {};
    return {(m_mouseLocation.x - m_lastLocation.x) / dt, (m_mouseLocation.y - m_lastLocation.y) / dt};
}

void MovableView::setPopoverTimer()
{
    m_restTimer.start(kRestDelay, [this] {
        if (m_delegate)
            m_delegate->windowCursorDidStop(this);
    });
}

void MovableView::removeFromSuperview()
{
    // Cleared before hide(), which can bring a leave event back into this view. After
    // setParent(nullptr) no parent will delete the view.
    m_delegate = nullptr;
    m_movingWindow = nullptr;
    m_restTimer.stop();
    hide();
    setParent(nullptr);
}

// A press at (130, 250) on a window whose origin is (100, 200) gives (30, 50). If the moving
// window is gone or is not an EdgeWindow, the local position is zero.
void MovableView::recordPress(platform::Point p)
{
    m_mouseDownLocationInScreen = p;
    m_mouseDownLocation = {};
    if (auto *window = qobject_cast<platform::EdgeWindow *>(m_movingWindow.data())) {
        const platform::Rect frame = window->frame();
        m_mouseDownLocation = {p.x - frame.x(), p.y - frame.y()};
    }
}

void MovableView::rightMouseDown(platform::Point p)
{
    recordPress(p);
    if (m_delegate)
        m_delegate->windowDraggingRightMouseDown(this);
}

void MovableView::mousePressEvent(QMouseEvent *event)
{
    const platform::Point p = globalPoint(event);
    // A press of any button means the pointer is not resting.
    m_restTimer.stop();
    if (event->button() == Qt::RightButton) {
        rightMouseDown(p);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Tested before the delete combination, so Meta wins whatever other modifiers are held.
    if (mods & Qt::MetaModifier) {
        m_contextualMenuMode = true;
        rightMouseDown(p);
        return;
    }
    if ((mods & Qt::ShiftModifier) && (mods & Qt::AltModifier) && (mods & Qt::ControlModifier)) {
        // The mode is set first: the delegate may take this view's window down.
        m_contextualMenuMode = true;
        if (m_delegate)
            m_delegate->deleteAction(this);
        return;
    }
    // The release handler doesn't reset the mode, so a plain press has to.
    m_contextualMenuMode = false;
    recordPress(p);
    // Equal samples make the speed zero until the first drag step.
    m_mouseLocation = m_lastLocation = p;
    m_mouseTime = m_lastTime = platform::Clock::current().now();
    if (m_delegate)
        m_delegate->windowDraggingMouseDown(this);
}

void MovableView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        // Hovering: the pointer has not come to rest yet.
        if (m_mouseEntered)
            setPopoverTimer();
        return;
    }
    if (m_contextualMenuMode)
        return;
    m_restTimer.stop();
    m_lastLocation = m_mouseLocation;
    m_lastTime = m_mouseTime;
    const platform::Point p = globalPoint(event);
    // The delegate may destroy this view during the call, so members are touched again only if the
    // pointer still holds.
    QPointer<MovableView> self(this);
    // During this call mouseLocation() still gives the previous step, and mouseSpeed() is zero
    // because both samples are equal.
    if (m_delegate)
        m_delegate->windowDraggingMouseWillDrag(this, m_mouseDownLocation);
    if (!self)
        return;
    m_mouseLocation = p;
    m_mouseTime = platform::Clock::current().now();
    if (m_delegate)
        m_delegate->windowDraggingMouseDragged(this, m_mouseDownLocation);
}

void MovableView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_contextualMenuMode)
        return;
    if (m_delegate)
        m_delegate->windowDraggingMouseUp(this);
}

void MovableView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    QPointer<MovableView> self(this);
    if (m_delegate)
        m_delegate->windowCursorDidEnter(this);
    if (!self)
        return;
    const CursorChoice choice = cursorForMoveType(m_moveType);
    if (!choice.name.isEmpty()) {
        // If no cursor can be had for the name, the present one stays.
        if (const std::optional<QCursor> cursor = platform::cursorNamed(choice.name, choice.hotSpot))
            setCursor(*cursor);
    }
    m_mouseEntered = true;
    setPopoverTimer();
}

void MovableView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // The cursor is reset only after a completed entry, but the exit message goes out either way.
    if (m_mouseEntered) {
        setCursor(Qt::ArrowCursor);
        m_mouseEntered = false;
    }
    m_restTimer.stop();
    if (m_delegate)
        m_delegate->windowCursorDidExit(this);
}

void MovableView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data || !(data->hasUrls() || data->hasText()))
        return;
    // Accepted so that the move and leave events come; the drop itself is refused in dragMoveEvent.
    event->acceptProposedAction();
    // Remembers that an entry was reported, so a drag turned away above causes no exit message.
    m_dragInside = true;
    if (m_delegate)
        m_delegate->windowDraggingMouseEntered(this);
}

void MovableView::dragMoveEvent(QDragMoveEvent *event)
{
    event->setDropAction(Qt::IgnoreAction);
    // The rectangle tells Qt that the answer holds for the whole view, so it need not ask again at
    // each move.
    event->accept(rect());
}

void MovableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    QWidget::dragLeaveEvent(event);
    if (!m_dragInside)
        return;
    m_dragInside = false;
    if (m_delegate)
        m_delegate->windowDraggingMouseExited(this);
}
