// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window services ask of the window system. Two backends: X11 through xcb, and an
// offscreen one that applies nothing and records what was asked, so that tests can read it back.
// The backend is chosen once, from the Qt platform name, when it is first needed.

#include <QList>
#include <QObject>
#include <QRect>
#include <QRegion>

#include <functional>
#include <memory>
#include <optional>

class QImage;
class QWindow;

namespace platform {

/// A window made straight on the window system, with no Qt window behind it: it shows a picture
/// and tells where the pointer reaches it. A Qt window costs the X server several round trips and
/// the program about a millisecond to make and show; a thousand tabs at start are surfaces, and
/// each becomes a Qt window when it is first used.
class WindowSurface
{
public:
    struct PointerEvent
    {
        enum class Type { Enter, Press, Move, Release, DragEnter };
        Type type = Type::Enter;
        /// In the window, and on the screen (Qt's global coordinates).
        QPointF position;
        QPointF globalPosition;
        Qt::MouseButton button = Qt::NoButton;
        /// The buttons held after the event.
        Qt::MouseButtons buttons;
        Qt::KeyboardModifiers modifiers;
    };

    virtual ~WindowSurface();

    /// Stands for the surface wherever the window services take a window (stacking, input
    /// region, desktops); it is never made on the screen.
    [[nodiscard]] virtual QWindow *window() const = 0;
    /// Device pixels per point of its screen: its pictures are drawn at that many.
    [[nodiscard]] virtual qreal devicePixelRatio() const { return 1.0; }
    /// Global Qt coordinates.
    virtual void setGeometry(const QRect &geometry) = 0;
    virtual void setMapped(bool mapped) = 0;
    [[nodiscard]] virtual bool isMapped() const = 0;
    virtual void setOpacity(double opacity) = 0;
    /// Cuts the surface to `region` (window coordinates); an empty region cuts nothing.
    virtual void setShape(const QRegion &region) = 0;
    /// What the surface shows, from its top left corner, in device pixels; the window system
    /// keeps it (one copy for every surface with the same pixels).
    virtual void setImage(const QImage &image) = 0;

    /// The pointer came to the surface, or pressed, dragged or let go on it.
    std::function<void(const PointerEvent &)> onPointer;
    /// The surface shows nothing until it is given its picture: once mapped, and when its opacity
    /// changed (the pixels carry it). The owner answers with setImage().
    std::function<void()> onExposed;
};

class WindowBackend : public QObject
{
    Q_OBJECT
public:
    ~WindowBackend() override;

    /// The backend for this process: xcb on the "xcb" platform, the recording one elsewhere.
    [[nodiscard]] static WindowBackend &instance();

    [[nodiscard]] virtual QString name() const = 0;

    /// Where the window takes pointer input, in its own device-independent coordinates; an empty
    /// region lets every click through.
    virtual void setInputRegion(QWindow *window, const QRegion &region) = 0;
    /// Puts `bottomToTop` in this order; with `aboveAll` the whole group goes above every other window.
    virtual void restack(const QList<QWindow *> &bottomToTop, bool aboveAll) = 0;
    /// Shows the window on every desktop, or only on the current one.
    virtual void setOnAllDesktops(QWindow *window, bool all) = 0;
    /// Whether a compositing manager draws the screen (translucent windows need one).
    [[nodiscard]] virtual bool hasCompositor() const = 0;
    /// The mouse buttons held anywhere on the display.
    [[nodiscard]] virtual Qt::MouseButtons pointerButtons() const = 0;
    /// Sends what was asked to the window system now.
    virtual void flush() = 0;
    /// A surface at `geometry` (global Qt coordinates, unmapped); nothing where the backend has
    /// none (then the caller makes a Qt window).
    [[nodiscard]] virtual std::unique_ptr<WindowSurface> createSurface(const QRect &geometry, qreal devicePixelRatio);

Q_SIGNALS:
    /// A compositing manager started or stopped.
    void compositorChanged(bool running);
    /// Another program's window changed place in the stacking order: our raised windows may need
    /// raising again.
    void foreignRestacked();

protected:
    WindowBackend() = default;
};

/// A surface that records what it was asked; tests hand it pointer events with deliver().
class RecordingSurface final : public WindowSurface
{
public:
    RecordingSurface(const QRect &geometry, std::function<void(RecordingSurface *)> gone);
    ~RecordingSurface() override;

    QWindow *window() const override { return m_stand.get(); }
    void setGeometry(const QRect &geometry) override { m_geometry = geometry; }
    /// Mapped, it is exposed at once.
    void setMapped(bool mapped) override;
    bool isMapped() const override { return m_mapped; }
    void setOpacity(double opacity) override { m_opacity = opacity; }
    void setShape(const QRegion &region) override { m_shape = region; }
    void setImage(const QImage &image) override;

    [[nodiscard]] QRect geometry() const { return m_geometry; }
    [[nodiscard]] double opacity() const { return m_opacity; }
    [[nodiscard]] QRegion shape() const { return m_shape; }
    [[nodiscard]] const QImage &image() const;
    [[nodiscard]] int paintCount() const { return m_paints; }
    void deliver(const PointerEvent &event);

private:
    std::unique_ptr<QWindow> m_stand;
    std::unique_ptr<QImage> m_image;
    std::function<void(RecordingSurface *)> m_gone;
    QRect m_geometry;
    QRegion m_shape;
    double m_opacity = 1.0;
    bool m_mapped = false;
    int m_paints = 0;
};

/// The backend that records; what the offscreen platform and tests use.
class RecordingWindowBackend : public WindowBackend
{
    Q_OBJECT
public:
    RecordingWindowBackend() = default;

    QString name() const override { return QStringLiteral("recording"); }
    void setInputRegion(QWindow *window, const QRegion &region) override;
    void restack(const QList<QWindow *> &bottomToTop, bool aboveAll) override;
    void setOnAllDesktops(QWindow *window, bool all) override;
    bool hasCompositor() const override { return m_compositor; }
    Qt::MouseButtons pointerButtons() const override { return m_buttons; }
    void flush() override { ++m_flushes; }
    /// Surfaces only when a test asked for them (setMakesSurfaces).
    std::unique_ptr<WindowSurface> createSurface(const QRect &geometry, qreal devicePixelRatio) override;

    // What was asked.
    /// The last input region given to `window`; nothing when none was.
    [[nodiscard]] std::optional<QRegion> inputRegion(const QWindow *window) const;
    [[nodiscard]] QList<QWindow *> lastStacking() const { return m_stacking; }
    [[nodiscard]] bool lastStackingAboveAll() const { return m_aboveAll; }
    [[nodiscard]] int restackCount() const { return m_restacks; }
    [[nodiscard]] std::optional<bool> onAllDesktops(const QWindow *window) const;
    [[nodiscard]] int flushCount() const { return m_flushes; }

    // What tests make the display answer.
    void setCompositor(bool running);
    void setPointerButtons(Qt::MouseButtons buttons) { m_buttons = buttons; }
    void setMakesSurfaces(bool makes) { m_makesSurfaces = makes; }
    /// The surfaces alive, oldest first.
    [[nodiscard]] QList<RecordingSurface *> surfaces() const { return m_surfaces; }
    void reset();

private:
    QList<std::pair<const QWindow *, QRegion>> m_regions;
    QList<std::pair<const QWindow *, bool>> m_desktops;
    QList<QWindow *> m_stacking;
    bool m_aboveAll = false;
    int m_restacks = 0;
    int m_flushes = 0;
    bool m_compositor = true;
    bool m_makesSurfaces = false;
    Qt::MouseButtons m_buttons;
    QList<RecordingSurface *> m_surfaces;
};

/// The recording backend when it is the one in use, else null.
[[nodiscard]] RecordingWindowBackend *recordingWindowBackend();

} // namespace platform
