// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window of an unfolded note: its content view fills it, the content draws inside the
// 10-point margin, and the margin holds a soft shadow and a ring of invisible resize handles
// (none on the side against the note's edge). It also gives the tab window its level, and makes
// the picture of the content that the fold is drawn from.

#include "edges/ktanchor.h"
#include "edgewindows/movableview.h"
#include "platform/windows/edgewindow.h"

#include <QImage>
#include <QList>
#include <QPointer>

class DataModel;
class HeaderWindow;

/// A handle's place, as the layout computes it (window coordinates, y-up).
struct KTHandleFrame
{
    KTMoveType moveType;
    platform::Rect frame;
};

class ContentWindow : public platform::EdgeWindow
{
    Q_OBJECT
public:
    /// `contentView` (may be null) becomes the window's child; `parentWindow` is the tab window.
    ContentWindow(DataModel *model, QWidget *contentView, HeaderWindow *parentWindow);
    ~ContentWindow() override;

    void setModel(DataModel *model) { m_model = model; }
    [[nodiscard]] QWidget *mainContentView() const { return m_mainContentView; }
    void setMainContentView(QWidget *view);

    /// The receiver of the handles' gestures (the note's window controller); lays out the handles.
    void setWindowController(MovableViewDelegate *controller);
    /// Sets the tab window's level and desktops, then the handles anew.
    void updateLayout();
    /// Sets the level and desktops of `parent` (null: nothing).
    void setParentWindow(HeaderWindow *parent);

    /// The handles for a window of size (bw, bh) on `anchor`, `detached` or not, with a tab of size
    /// (tw, th): in order, the halves of the split edge side by side.
    [[nodiscard]] static QList<KTHandleFrame> handleFrames(platform::Size window, KTAnchor anchor, bool detached,
                                                           platform::Size tab);
    [[nodiscard]] QList<MovableView *> handles() const;

    /// The content inside the margin, as the fold shows it.
    [[nodiscard]] QImage image() const;
    [[nodiscard]] QImage imageWithSubviews() const { return image(); }

    /// Alpha 1 means the user's transparency of unfolded notes; folder items keep the plain behaviour.
    void setAlphaValue(double alpha) override;
    [[nodiscard]] double alphaValue() const override;
    /// Content shown at the user's transparency takes its value as it is now.
    void refreshTransparency();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void layoutHandles();
    void applyRegions();

    DataModel *m_model = nullptr;
    QPointer<HeaderWindow> m_movingWindow;
    QPointer<QWidget> m_mainContentView;
    MovableViewDelegate *m_controller = nullptr;
    QList<QPointer<MovableView>> m_handles;
    bool m_overrideAlpha = true;
    bool m_atPreferredAlpha = true;
};
