// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The strips along the enabled edges, and what happens on them. The pointer resting on a strip for
// "KTClickDelay" seconds arms it; until then clicks pass through to what lies below. A click on an
// armed strip, or a drop of text, web links, folders or saved searches, asks the delegate (the
// document controller) for a new note or folder item. The manager rebuilds the strips whenever
// the screens change and when the edge sets were edited.
//
// A drop hands its items over only after the drop has finished: what the creation shows (an
// alert, an access question) must not run inside the drag's own event loop.
//
// X has no window that takes input yet shows nothing: a window's input is clipped to its visible
// shape. With a compositing manager a strip is a mapped window of clear pixels. Without one, clear
// pixels show black, so a strip stays off the screen until it is armed or a drag comes to it (the
// manager watches the pointer for it), and while shown it paints what lay below it.
//
// The pointer is watched through platform::PointerMonitor, which runs only when the pointer moves or
// a button changes: a resting pointer wakes nothing.

#include "edgewindows/edgeclick/edgeclick.h"
#include "platform/input/pointermonitor.h"
#include "platform/base/clock.h"
#include "platform/windows/edgewindow.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

/// Arming of one strip: idle, entered (clicks pass through, the delay runs), armed.
class EdgeStripArming : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Entered, Armed };

    explicit EdgeStripArming(QObject *parent = nullptr);

    [[nodiscard]] State state() const { return m_state; }
    /// The pointer came onto the strip; an entry with a button held (a drag of a window) is ignored,
    /// and with "KTDisableNotes" on the strip never arms.
    void enter(bool buttonHeld);
    void exit();
    /// A click: true when the strip was armed (it goes back to idle).
    bool click();

Q_SIGNALS:
    void armed();
    /// Whether clicks pass through the strip now.
    void passThroughChanged(bool passThrough);

private:
    void setState(State state);

    State m_state = State::Idle;
    platform::Timer m_delay;
};

class KTEdgeClickManager;
class Theme;

/// The translucent tab that follows the pointer over an armed strip or a drag, for ten seconds at
/// most. It never takes the pointer.
class EdgeStripPreview : public platform::EdgeWindow
{
    Q_OBJECT
public:
    /// The picture of `theme` for the edge (the placeholder when it has none).
    EdgeStripPreview(KTAnchor anchor, Theme *theme);

    /// Moves the preview to the pointer at `pointer` (global, y-up).
    void follow(const platform::Point &pointer);
    [[nodiscard]] const QImage &image() const { return m_image; }
    [[nodiscard]] platform::Size size() const { return m_size; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KTAnchor m_anchor;
    double m_descender = 0;
    QImage m_image;
    platform::Size m_size;
};

/// One strip window.
class EdgeStripWindow : public QWidget
{
    Q_OBJECT
public:
    EdgeStripWindow(KTEdgeClickManager &manager, const EdgeClick::Strip &strip);

    [[nodiscard]] KTAnchor anchor() const { return m_strip.anchor; }
    [[nodiscard]] const EdgeStripArming &arming() const { return m_arming; }
    /// The preview now shown; null when none is.
    [[nodiscard]] EdgeStripPreview *preview() const { return m_preview.get(); }
    /// Shows the preview in `theme` (null: the default character theme) and lets it follow the
    /// pointer.
    void showPreview(Theme *theme = nullptr);
    void closePreview();

    /// Without a compositing manager the strip is off the screen until armed or dragged to.
    [[nodiscard]] bool isDormant() const { return m_dormant; }
    void setDormant(bool dormant);
    /// While dormant, the manager's pointer watch: the pointer is at `pointer` with `buttons` held.
    void watchPointer(const platform::Point &pointer, Qt::MouseButtons buttons);

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setPassThrough(bool passThrough);
    void checkPointerLeft();
    void movePreview();
    [[nodiscard]] bool contains(const platform::Point &pointer) const;
    /// Shown while dormant: what lies below is copied first, so the strip looks like it.
    void surface(bool shown);

    KTEdgeClickManager &m_manager;
    EdgeClick::Strip m_strip;
    EdgeStripArming m_arming;
    /// While clicks pass through, the strip sees no pointer events: it watches the pointer instead.
    std::unique_ptr<platform::PointerMonitor> m_passThroughWatch;
    std::unique_ptr<EdgeStripPreview> m_preview;
    /// While the preview shows, it follows the pointer's moves, until m_previewEnd.
    std::unique_ptr<platform::PointerMonitor> m_previewWatch;
    platform::Timer m_previewEnd;
    bool m_dormant = false;
    /// Dormant and shown for a drag over it.
    bool m_draggedTo = false;
    QPixmap m_below;
};

class KTEdgeClickManager : public QObject
{
    Q_OBJECT
public:
    /// What the manager asks of the application.
    struct Delegate {
        /// Makes a new item on the edge (contents empty for a click) in the theme of `themeKey`
        /// (empty: the default character theme).
        std::function<void(KTAnchor anchor, const KTEdgeContents &contents, const QString &themeKey)> edgeClicked;
        /// Shows every hidden tab (auto-hide).
        std::function<void()> unhideDocuments;
    };

    explicit KTEdgeClickManager(Delegate delegate, QObject *parent = nullptr);
    ~KTEdgeClickManager() override;

    /// Makes the strips anew from the stored edge sets.
    void screenUpdated();
    [[nodiscard]] QList<EdgeStripWindow *> strips() const;

    /// A click on an armed strip.
    void edgeClicked(KTAnchor anchor);
    /// A drop's items, handed to the delegate once control is back in the event loop.
    void dropped(KTAnchor anchor, const QList<KTEdgeContents> &items, const QString &themeKey);
    void unhideDocuments() const;

private:
    /// A screen came, went or moved: screenUpdated() once they settle.
    void screensChanged();
    void updateDormancy();
    void watchPointer();

    Delegate m_delegate;
    std::vector<std::unique_ptr<EdgeStripWindow>> m_strips;
    platform::Timer m_screenChange;
    /// The pointer watch of dormant strips.
    std::unique_ptr<platform::PointerMonitor> m_pointerWatch;
};
