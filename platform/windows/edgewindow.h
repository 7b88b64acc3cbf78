// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A frameless, translucent top-level window of ours: never in the task bar, the pager or the window
// switcher, never placed or focused by the window manager, shown without taking the keyboard.
// Its frame is given in global y-up coordinates; its level and child windows go to Stacking; its
// input follows what it shows (none at alpha 0); without a compositing manager it is cut to its
// opaque shape, since its clear pixels would show black.
//
// A window made with NativeWindow::OnFirstUse starts as a surface of the window backend when it
// has them (X11): the same place, picture, input region, level and opacity, but no Qt window,
// which would cost a thousand tabs seconds at start. The Qt window is made when the pointer first
// comes to the window, a file is dragged over it, or it is to take the keyboard; a gesture begun
// on the surface before that is handed to the widgets as mouse events.

#include "platform/base/geometry.h"
#include "platform/windows/stacking.h"
#include "platform/windows/windowbackend.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>
#include <optional>

namespace platform {

class EdgeWindow : public QWidget
{
    Q_OBJECT
public:
    enum class NativeWindow { Now, OnFirstUse };

    explicit EdgeWindow(QWidget *parent = nullptr);
    /// Made at `frame` (global, y-up, points): the native window is created where it will stay,
    /// so no move or resize follows (each costs the X server and Qt a round trip or more).
    explicit EdgeWindow(const Rect &frame, QWidget *parent = nullptr);
    EdgeWindow(const Rect &frame, NativeWindow when, QWidget *parent = nullptr);
    ~EdgeWindow() override;

    /// Whether the window is still a surface, with no Qt window yet.
    [[nodiscard]] bool isSurface() const { return m_surface != nullptr; }
    /// On the screen: the surface mapped, or the Qt window visible.
    [[nodiscard]] bool isShown() const;
    /// Shows or hides the surface while there is one.
    void setVisible(bool visible) override;
    /// Makes the Qt window now (a surface becomes one); nothing for a window that has it.
    void makeNativeWindow();
    /// Draws a surface again on the next turn of the event loop (the widgets' own updates reach
    /// only a Qt window); nothing for a Qt window.
    void updateSurface();

    /// Places the window (global, y-up, points); inside an update batch at the batch's end.
    void setFrame(const Rect &frame);
    /// The frame last given.
    [[nodiscard]] Rect frame() const { return m_frame; }
    /// A rectangle in window coordinates (y-up from the bottom left of the frame) as a child
    /// widget's geometry, and back.
    [[nodiscard]] QRectF qtRectFromWindowRect(const Rect &rect) const;
    [[nodiscard]] Rect windowRectFromQtRect(const QRectF &rect) const;
    /// A window point (y-up) as a widget point of this window, and a widget point as a window point.
    [[nodiscard]] QPointF qtPointFromWindowPoint(const Point &point) const;
    [[nodiscard]] Point windowPointFromQtPoint(const QPointF &point) const;

    /// The window's alpha, 0 to 1; 0 also takes all its input away.
    virtual void setAlphaValue(double alpha);
    [[nodiscard]] virtual double alphaValue() const { return m_alpha; }

    virtual void setLevel(int level);
    [[nodiscard]] int level() const;
    /// Keeps `child` directly above or below this window.
    void addChildWindow(EdgeWindow *child, Stacking::Placement placement);
    void removeChildWindow(EdgeWindow *child);

    /// On every workspace, or only on one: the workspace current when it stopped being on all of
    /// them. It shows while it is ordered in and its workspace is the current one.
    void setOnAllDesktops(bool all);
    /// The workspace it belongs to; nothing while it is on every one (the start).
    [[nodiscard]] std::optional<int> workspace() const { return m_workspace; }

    /// Shows the window (without activating it) on top of its level.
    void orderFront();
    /// Takes the window off the screen.
    void orderOut();
    /// True between orderFront() and orderOut().
    [[nodiscard]] bool isOrderedIn() const { return m_ordered; }
    /// Gives the window the keyboard; only after a user's click on it.
    void makeKeyWindow();

    /// Where the window takes input, in its own coordinates; nothing: the whole window.
    void setInputShape(std::optional<QRegion> region);
    /// The input region in effect (empty at alpha 0).
    [[nodiscard]] QRegion effectiveInputRegion() const;
    /// The painted part of the window: without a compositor the window is cut to it.
    void setOpaqueShape(std::optional<QRegion> region);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    EdgeWindow(std::optional<Rect> frame, NativeWindow when, QWidget *parent);
    [[nodiscard]] QRect qtGeometry() const;
    /// The window the window services know this one by: the surface's while there is one.
    [[nodiscard]] QWindow *serviceWindow() const;
    void applyInput();
    void applyShape();
    void applyVisibility();
    [[nodiscard]] bool isOnCurrentWorkspace() const;
    void paintSurface();
    void surfacePointer(const WindowSurface::PointerEvent &event);
    void retireSurface();
    void scheduleRetirement();

    Rect m_frame;
    double m_alpha = 1.0;
    bool m_ordered = false;
    std::optional<bool> m_allDesktops;
    std::optional<int> m_workspace;
    QMetaObject::Connection m_workspaceWatch;
    std::optional<QRegion> m_inputShape;
    std::optional<QRegion> m_opaqueShape;
    std::unique_ptr<WindowSurface> m_surface;
    /// The surface stays under the new Qt window until that has drawn, and until a gesture begun
    /// on it is over (the pointer stays grabbed for it).
    std::unique_ptr<WindowSurface> m_retiring;
    QPointer<QWidget> m_gestureTarget;
    bool m_surfacePaintQueued = false;
};

} // namespace platform
