// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The invisible view through which every mouse gesture on a note's windows reaches the note's
// window controller: the tab image and the resize handles. It classifies presses, records where
// and when the press and each drag step happened, shows the resize cursor of its kind, notices a
// resting pointer, and reports drags of files or text passing over it. It moves nothing itself.
//
// Modifier keys map as the shortcut codec maps them: Command is Ctrl, Option is Alt and Control is
// Super (Meta), so Control-click is Super-click and the delete click is Shift+Alt+Ctrl-click.

#include "platform/base/geometry.h"
#include "platform/base/clock.h"

#include <QPointer>
#include <QWidget>

class MovableView;

/// What a drag on a view moves: -1 nothing, 0 the whole note, else the edges of the window that a
/// resize moves (2 top, 4 bottom, 8 left, 16 right; corners are sums).
using KTMoveType = qint64;
inline constexpr KTMoveType KTMoveTypeInert = -1;
inline constexpr KTMoveType KTMoveTypeMove = 0;
inline constexpr KTMoveType KTMoveTypeTop = 2;
inline constexpr KTMoveType KTMoveTypeBottom = 4;
inline constexpr KTMoveType KTMoveTypeLeft = 8;
inline constexpr KTMoveType KTMoveTypeRight = 16;

/// The receiver of a view's gestures; every message is optional and carries the sending view.
class MovableViewDelegate
{
public:
    virtual ~MovableViewDelegate() = default;
    virtual void windowDraggingMouseDown(MovableView *view) { (void)view; }
    virtual void windowDraggingRightMouseDown(MovableView *view) { (void)view; }
    /// The delete gesture (Shift-Option-Command-press): the delegate's trash action.
    virtual void deleteAction(MovableView *view) { (void)view; }
    /// A drag step, before the new pointer position is stored.
    virtual void windowDraggingMouseWillDrag(MovableView *view, platform::Point mouseDownLocation)
    {
        (void)view;
        (void)mouseDownLocation;
    }
    /// A drag step, after the new pointer position is stored.
    virtual void windowDraggingMouseDragged(MovableView *view, platform::Point mouseDownLocation)
    {
        (void)view;
        (void)mouseDownLocation;
    }
    virtual void windowDraggingMouseUp(MovableView *view) { (void)view; }
    virtual void windowCursorDidEnter(MovableView *view) { (void)view; }
    virtual void windowCursorDidStop(MovableView *view) { (void)view; }
    virtual void windowCursorDidExit(MovableView *view) { (void)view; }
    virtual void windowDraggingMouseEntered(MovableView *view) { (void)view; }
    virtual void windowDraggingMouseExited(MovableView *view) { (void)view; }
};

class MovableView : public QWidget
{
    Q_OBJECT
public:
    explicit MovableView(QWidget *parent = nullptr);
    ~MovableView() override;

    /// The delegate is not owned; it clears itself when it goes (setDelegate(nullptr)).
    void setDelegate(MovableViewDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] MovableViewDelegate *delegate() const { return m_delegate; }
    /// The window a gesture on this view moves or resizes; the frame of mouseDownLocation().
    void setMovingWindow(QWidget *window) { m_movingWindow = window; }
    [[nodiscard]] QWidget *movingWindow() const { return m_movingWindow; }
    void setMoveType(KTMoveType type) { m_moveType = type; }
    [[nodiscard]] KTMoveType moveType() const { return m_moveType; }

    /// The press location in the moving window (y-up, points from its bottom left).
    [[nodiscard]] platform::Point mouseDownLocation() const { return m_mouseDownLocation; }
    void setMouseDownLocation(platform::Point p) { m_mouseDownLocation = p; }
    [[nodiscard]] platform::Point mouseDownLocationInScreen() const { return m_mouseDownLocationInScreen; }
    void setMouseDownLocationInScreen(platform::Point p) { m_mouseDownLocationInScreen = p; }
    /// The pointer (global, y-up) at the last press or drag step.
    [[nodiscard]] platform::Point mouseLocation() const { return m_mouseLocation; }
    /// Points per second over the last drag step, up to now; zero after a pause of over 0.5 s.
    [[nodiscard]] platform::Point mouseSpeed() const;
    /// True while the rest timer runs.
    [[nodiscard]] bool isRestTimerActive() const { return m_restTimer.isActive(); }

    /// (Re)starts the 0.2-second rest timer.
    void setPopoverTimer();

    /// Takes the view out of its window: the delegate and the moving window are dropped first.
    void removeFromSuperview();

    /// The cursor image (and hot spot) shown on entry for a move type; empty name for none.
    struct CursorChoice
    {
        QString name;
        QPoint hotSpot;
    };
    [[nodiscard]] static CursorChoice cursorForMoveType(KTMoveType type);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;

private:
    void recordPress(platform::Point screenPoint);
    void rightMouseDown(platform::Point screenPoint);

    MovableViewDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_movingWindow;
    KTMoveType m_moveType = KTMoveTypeMove;
    platform::Point m_mouseDownLocation;
    platform::Point m_mouseDownLocationInScreen;
    platform::Point m_mouseLocation;
    double m_mouseTime = 0;
    platform::Point m_lastLocation;
    double m_lastTime = 0;
    bool m_contextualMenuMode = false;
    bool m_mouseEntered = false;
    bool m_dragInside = false;
    platform::Timer m_restTimer;
};
