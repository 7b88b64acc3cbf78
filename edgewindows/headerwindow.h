// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tab window: the small window by which a note hangs on its screen edge. It shows the theme's
// tab picture for the edge, plays the theme's animated frames while the pointer is on the tab,
// draws one soft shadow around the outline of tab and content for title tabs, and takes the
// gestures on the tab through its image view. It is the parent of the note's other windows.
//
// Input follows the picture: only its painted pixels take clicks, so clicks beside a narrow tab,
// and on a hidden tab, reach the window below.

#include "edgewindows/collapseanimation.h"
#include "edgewindows/movableview.h"
#include "platform/base/path.h"
#include "platform/windows/edgewindow.h"
#include "themes/theme.h"

#include <QImage>
#include <QPointer>

#include <memory>
#include <optional>

class DataModel;
class QLabel;

/// The tab picture and the gestures on it.
class HeaderImageView : public MovableView
{
    Q_OBJECT
public:
    explicit HeaderImageView(DataModel *model, QWidget *parent = nullptr);
    ~HeaderImageView() override;

    void setModel(DataModel *model);
    [[nodiscard]] DataModel *model() const { return m_model; }

    /// The tab's outline in view coordinates (y-up) for a title tab; nothing for other themes.
    [[nodiscard]] std::optional<platform::Path> createMaskPath() const;
    /// Keeps `path` mapped by `transform` (view coordinates); nothing: no outline.
    void setCombinedMaskPath(const std::optional<platform::Path> &path, const QTransform &transform);
    [[nodiscard]] const std::optional<platform::Path> &combinedMask() const { return m_combinedMask; }

    /// The drawn tab at the view's size and the screen's scale (drawn again after invalidate()).
    [[nodiscard]] const QImage &picture();
    void invalidate();
    /// Where the picture is drawn inside the view (the hide and unhide slides move it), y-up points.
    void setSlideOffset(platform::Point offset);
    [[nodiscard]] platform::Point slideOffset() const { return m_slide; }

    // Animated frames.
    void startAnimation();
    void stepAnimation();
    void stopAnimation();
    [[nodiscard]] bool isPlayingFrames() const { return !m_frames.isEmpty(); }
    /// The shortest frame duration honoured; shorter ones (often 0 in GIFs) count as 0.1 s.
    static constexpr double kMinimumFrameDuration = 0.02;

Q_SIGNALS:
    /// The picture or the slide changed: the window takes a new input region.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void render(QImage &image);

    DataModel *m_model = nullptr;
    std::optional<platform::Path> m_combinedMask;
    QImage m_picture;
    bool m_pictureValid = false;
    platform::Point m_slide;
    QList<ThemeAnimationFrame> m_frames;
    int m_currentFrame = 0;
    bool m_animationContinues = false;
    QString m_animationIdentifier;
    QPointer<QLabel> m_frameView;
    platform::Timer m_frameTimer;
};

class HeaderWindow : public platform::EdgeWindow, public platform::AnimationDelegate, public CollapseAnimationDelegate
{
    Q_OBJECT
public:
    /// `contentRect` is the window's frame; `controller` receives the tab's gestures.
    HeaderWindow(const platform::Rect &contentRect, DataModel *model, MovableViewDelegate *controller);
    ~HeaderWindow() override;

    void setModel(DataModel *model);
    [[nodiscard]] DataModel *model() const { return m_model; }
    [[nodiscard]] HeaderImageView *imageView() const { return m_view; }

    /// While floating, every level asked for becomes the main-menu level + 4.
    void setFloating(bool floating) { m_floating = floating; }
    [[nodiscard]] bool isFloating() const { return m_floating; }
    void setLevel(int level) override;

    /// Places the tab picture for the model's edge.
    void updateLayout();
    /// The tab picture's frame in the window (y-up).
    [[nodiscard]] platform::Rect headerImageFrame() const;
    void displayHeader();
    /// Plays the tab's animated frames, in a Qt window: a surface shows one picture.
    void startAnimation()
    {
        makeNativeWindow();
        m_view->startAnimation();
    }

    /// Slides the tab out of sight behind its screen edge, and back.
    void hideWithAnimation();
    void unhideWithAnimation();
    [[nodiscard]] bool isSliding() const { return m_hideAnimation != nullptr; }

    /// The tab's outline in window coordinates; nothing for themes without one.
    [[nodiscard]] std::optional<platform::Path> createMaskPath() const;
    /// The outline of tab and content, in window coordinates.
    void setCombinedMask(const std::optional<platform::Path> &path);

    /// Alpha 1 means the user's transparency (of a folded tab or an unfolded note); an alpha above
    /// that transparency reads back as 1. Folder items keep the plain behaviour.
    void setAlphaValue(double alpha) override;
    [[nodiscard]] double alphaValue() const override;
    /// A tab shown at the user's transparency takes its value as it is now.
    void refreshTransparency();

    /// Takes the input region from the picture now (it otherwise follows on the next turn).
    void updateInputFromPicture();
    /// The slide offset by edge that hides a tab of this window's size.
    [[nodiscard]] platform::Point hiddenOffset() const;

    // The slide's frames and end.
    void collapseAnimation(CollapseAnimation &animation, double value) override;
    void animationDidEnd(platform::Animation &animation) override;

protected:
    void moveEvent(QMoveEvent *event) override;

private:
    [[nodiscard]] double preferredTransparency() const;

    DataModel *m_model = nullptr;
    HeaderImageView *m_view = nullptr;
    bool m_floating = false;
    bool m_overrideAlpha = true;
    /// Asked for alpha 1 (the user's transparency) last, rather than a value of its own.
    bool m_atPreferredAlpha = true;
    bool m_inputPending = false;
    std::unique_ptr<CollapseAnimation> m_hideAnimation;
};
