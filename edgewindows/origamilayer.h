// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The layer that shows a note while it unfolds out of its edge, folds back, slides, or is pulled.
//
// It cuts the note picture into 2n panels that hang from each other like a paper accordion, plus
// the tab layer. One number, the progress, folds them: 0 is the flat note at full size, 1 folded
// flat into the edge. In sliding mode the same number slides the flat note into the edge. A
// stretch lengthens the flat note while its tab is pulled from the edge and springs back after.
//
// The owner sets it up in this order: anchor, frame, image, sub image, number of folds, optional
// shadow, updateImage at the backing scale, flipped geometry, then the tab (descender, offset,
// header layer, progress 0). Positions inside the layer are y-down from its top-left corner (the
// flip); its own frame is in the y-up space of its superlayer.

#include "edges/ktanchor.h"
#include "edgewindows/origamitransformlayer.h"
#include "framework/uiimage.h"
#include "platform/base/geometry.h"
#include "platform/layers/layer.h"

#include <functional>
#include <memory>
#include <vector>

class OrigamiLayer : public platform::Layer
{
public:
    OrigamiLayer();

    /// The eye distance of the perspective, in points.
    static constexpr double kEyeDistance = 800.0;
    /// The key of the stretch's spring-back animation on panel 0.
    static constexpr const char *kSpringBackKey = "mytransform";

    [[nodiscard]] KTAnchor anchor() const { return m_anchor; }
    void setAnchor(KTAnchor anchor) { m_anchor = anchor; }
    [[nodiscard]] double headerOffset() const { return m_headerOffset; }
    void setHeaderOffset(double offset) { m_headerOffset = offset; }
    [[nodiscard]] double headerDescender() const { return m_headerDescender; }
    void setHeaderDescender(double descender) { m_headerDescender = descender; }
    [[nodiscard]] const UIImage &image() const { return m_image; }
    void setImage(const UIImage &image) { m_image = image; }
    void setSubImage(const UIImage &image) { m_subImage = image; }
    [[nodiscard]] bool slidingAnimation() const { return m_slidingAnimation; }
    void setSlidingAnimation(bool sliding) { m_slidingAnimation = sliding; }

    [[nodiscard]] unsigned numberOfFolds() const { return m_numberOfFolds; }
    /// Throws the panels away and builds 2n new ones from the current bounds, anchor and image
    /// (n below 1 counts as 1).
    void setNumberOfFolds(unsigned n);
    /// Cuts `image` into the existing panels at `scale` pixels per point; the image is not kept.
    void updateImage(const UIImage &image, double scale);

    /// Installs the tab layer above the panels (replacing the old one); null removes it.
    void setHeaderLayer(std::unique_ptr<platform::Layer> header);
    [[nodiscard]] platform::Layer *headerLayer() const { return m_headerLayer; }

    /// Folds (or slides) to `progress`, 0 flat to 1 folded.
    void setProgress(double progress);
    [[nodiscard]] double progress() const { return m_progress; }
    /// Shows `height` points of the extent along the fold axis and folds to match. Heights are
    /// rounded up to whole points and kept within 0 and the extent.
    void setHeight(double height);
    /// Calls `draw` with the fold a few degrees from flat, its costliest frame (the largest panels
    /// still turned), then puts the fold back: for readying a renderer's buffers before an
    /// animation, while nothing animates (in sliding mode a progress ends the panels' animations).
    void withCostliestFrame(const std::function<void()> &draw);
    /// The visible extent last set through setHeight().
    [[nodiscard]] double currentHeight() const { return m_currentHeight; }
    /// Stretches the flat note by `e` points along the fold axis (flattening it first), or with
    /// `animation` springs panel 0 back from its stretch to rest over 0.2 s. `reverseExpansion`
    /// changes nothing.
    void expandWith(double e, bool animation, bool reverseExpansion);

    /// The extent along the fold axis (the unfolded frame's height or width).
    [[nodiscard]] double extent() const;
    [[nodiscard]] platform::Rect originalFrame() const { return m_originalFrame; }
    [[nodiscard]] const std::vector<OrigamiTransformLayer *> &transformLayers() const { return m_transformLayers; }

private:
    [[nodiscard]] bool vertical() const;
    [[nodiscard]] double pitch() const;
    void placeHeader();
    void prepareContents() const;

    std::vector<OrigamiTransformLayer *> m_transformLayers;
    platform::Rect m_originalFrame;
    platform::Layer *m_headerLayer = nullptr;
    double m_progress = 0;
    UIImage m_image;
    UIImage m_subImage;
    double m_currentHeight = 0;
    unsigned m_numberOfFolds = 0;
    KTAnchor m_anchor = KTAnchorBottom;
    double m_headerOffset = 0;
    double m_headerDescender = 0;
    bool m_slidingAnimation = false;
};
