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

#include "edgewindows/edgeclick/edgeclick.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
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
    QTimer m_delay;
};

class KTEdgeClickManager;

/// One strip window.
class EdgeStripWindow : public QWidget
{
    Q_OBJECT
public:
    EdgeStripWindow(KTEdgeClickManager &manager, const EdgeClick::Strip &strip);

    [[nodiscard]] KTAnchor anchor() const { return m_strip.anchor; }
    [[nodiscard]] const EdgeStripArming &arming() const { return m_arming; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void setPassThrough(bool passThrough);
    void pollPointer();

    KTEdgeClickManager &m_manager;
    EdgeClick::Strip m_strip;
    EdgeStripArming m_arming;
    /// While clicks pass through, the strip sees no pointer events: it watches the pointer instead.
    QTimer m_poll;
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
    Delegate m_delegate;
    std::vector<std::unique_ptr<EdgeStripWindow>> m_strips;
    QTimer m_screenChange;
};
