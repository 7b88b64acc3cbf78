// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The snapshot window: a borderless, click-through child of the tab window that shows the note's
// picture in the fold layer while the note folds, unfolds or springs back. It forwards its frame
// and alpha to the drawing side (AnimationWindow) and hosts its layer view.

#include "edgewindows/animationwindow.h"
#include "platform/windows/edgewindow.h"

#include <QImage>

#include <memory>

class DataModel;
class KTEdgeWindowController;

class SnapshotWindow : public platform::EdgeWindow
{
    Q_OBJECT
public:
    /// A window for `model`'s note showing `picture`, folded to its tab when `startFolded`.
    SnapshotWindow(DataModel &model, const QImage &picture, bool startFolded, bool shadow);
    ~SnapshotWindow() override;

    [[nodiscard]] AnimationWindow &drawing() { return *m_drawing; }
    [[nodiscard]] OrigamiLayer *origamiLayer() const { return m_drawing->origamiLayer(); }

    void setAlphaValue(double alpha) override;
    [[nodiscard]] double alphaValue() const override { return m_drawing->alphaValue(); }
    /// Shown at the user's transparency: takes its value as it is now.
    void refreshTransparency();
    /// Places the window and the drawing; a sliding note is cut off at the screen's usable area.
    void place(const platform::Rect &frame, const platform::Rect &usableArea);
    /// A new picture of the content.
    void refreshImage(const QImage &picture);
    /// Draws the fold as it stands now, repainting only what changed since the last frame.
    void renderFrame() { m_drawing->contentView()->renderFrame(); }

    /// The factory the edge controllers make their snapshot windows with.
    static void install();

private:
    std::unique_ptr<AnimationWindow> m_drawing;
    bool m_isFolder = false;
    /// It starts at the user's transparency.
    bool m_atPreferredAlpha = true;
};
