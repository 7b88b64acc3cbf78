// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drawing side of the snapshot window that shows a note while it folds, unfolds, slides or
// springs back: a layer view holding the fold layer with the note's picture and its tab, the
// screen mask that cuts a sliding note off at the edge of the usable screen area, and the
// transparency rule it shares with the tab and content windows.
//
// The window itself (borderless, click-through, a child of the tab window) is made by the window
// layer, which hosts contentView() and hands frame and alpha changes here.

#include "edges/ktanchor.h"
#include "edgewindows/origamilayer.h"
#include "framework/uiimage.h"
#include "platform/base/geometry.h"
#include "platform/layers/layer.h"
#include "platform/layers/layerview.h"

#include <functional>
#include <memory>

/// The part of a layer that stays visible: an opaque fill of its bounds within `visibleRect`.
class ScreenMaskLayer : public platform::Layer
{
public:
    [[nodiscard]] platform::Rect visibleRect() const { return m_visibleRect; }
    void setVisibleRect(const platform::Rect &rect) { m_visibleRect = rect; }
    [[nodiscard]] bool drawsContent() const override { return true; }
    void drawInContext(platform::GraphicsContext &context) const override;

private:
    platform::Rect m_visibleRect;
};

class AnimationWindow
{
public:
    /// What the window reads of the note.
    struct Note {
        KTAnchor anchor = KTAnchorBottom;
        /// The model's window size (width and height).
        platform::Size windowSize;
        /// The model's content size and its inset inside this window.
        platform::Size contentSize;
        platform::EdgeInsets contentInset;
        /// Folder items keep the plain alpha; notes follow the user's transparency.
        bool isFolder = false;
    };
    /// Where the tab layer goes and what to ask the theme for.
    struct HeaderLayout {
        platform::Rect frame;
        platform::ContentsGravity gravity = platform::ContentsGravity::Resize;
        /// The fold layer's header offset.
        double offset = 0;
        /// The tab's extent along its edge, the width to make the tab picture for.
        double width = 0;
    };

    /// Sets up the fold layer for `note` with its picture (none: the panels show white), the drop
    /// shadow when asked, cut at `backingScale`. `transparency` answers the user's transparency.
    AnimationWindow(const Note &note, const UIImage &image, bool shadow, double backingScale,
                    std::function<double()> transparency);

    /// 2, or the whole part of extent / 150 when that exceeds 2.
    [[nodiscard]] static unsigned numberOfFolds(KTAnchor anchor, platform::Size windowSize);
    /// The tab layer's place over content of `contentSize` for a tab of `tabSize`.
    [[nodiscard]] static HeaderLayout headerLayout(KTAnchor anchor, platform::Size tabSize, platform::Size contentSize);

    [[nodiscard]] OrigamiLayer *origamiLayer() const { return m_origami; }
    [[nodiscard]] platform::LayerView *contentView() const { return m_view.get(); }

    /// Builds the tab layer anew from the theme's answers: the tab's size, its picture for the
    /// anchor (made for headerLayout().width; null leaves the layer empty), the descender, and the
    /// largest backing scale of all screens. Folds back to progress 0.
    void updateHeaderLayer(platform::Size tabSize, const QImage &tabPicture, double descender, double maximumScale);

    /// The window's frame changed to `frame` (global); a sliding note gets a new screen mask that
    /// shows only `usableArea` (the screen's usable area, global). True when a mask was built.
    bool setFrame(const platform::Rect &frame, const platform::Rect &usableArea);
    [[nodiscard]] platform::Rect frame() const { return m_frame; }
    [[nodiscard]] ScreenMaskLayer *screenMaskLayer() const;

    /// A new picture of the content, cut into the panels at `scale`; the view redraws.
    void refreshImage(const UIImage &image, double scale);

    /// Alpha 1 or more means "visible at the user's transparency" for notes.
    void setAlphaValue(double alpha);
    /// The alpha, read back as 1 while it is above the user's transparency (notes).
    [[nodiscard]] double alphaValue() const;

private:
    Note m_note;
    std::function<double()> m_transparency;
    std::unique_ptr<platform::LayerView> m_view;
    OrigamiLayer *m_origami = nullptr;
    platform::Rect m_frame{0, 0, 100, 100};
    double m_alpha = 1;
};
