// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One panel of the fold: a strip of the note picture that turns about its hinge, with a shading
// picture over it that darkens as it turns. Panels hang inside each other, so a panel's turn
// carries every panel after it.

#include "framework/uiimage.h"
#include "platform/base/geometry.h"
#include "platform/layers/layer.h"

#include <QString>

#include <memory>

class OrigamiTransformLayer : public platform::TransformLayer
{
public:
    /// A panel for a note on the bottom or top edge: a horizontal strip hinged at its top edge.
    /// `frame` is the strip in the fold layer's flipped coordinates (x 0, y its top, h the pitch);
    /// `lastHeight` is greater than 0 only for the last panel, whose strip takes the remainder.
    /// `subImage` is accepted for callers and makes nothing.
    [[nodiscard]] static std::unique_ptr<OrigamiTransformLayer>
    transformLayerFromImage(const UIImage *image, const UIImage *subImage, const platform::Rect &frame,
                            platform::Point anchorPoint, double startAngle, double endAngle, bool darker,
                            double lastHeight);
    /// A panel for a note on the left or right edge: a vertical strip hinged at its left edge.
    [[nodiscard]] static std::unique_ptr<OrigamiTransformLayer>
    transformLayerFromImageHorizontal(const UIImage *image, const UIImage *subImage, const platform::Rect &frame,
                                      platform::Point anchorPoint, double startAngle, double endAngle, bool darker,
                                      double lastWidth, bool onTheRight);

    /// The name of the shading picture of a panel.
    [[nodiscard]] static QString shadowPictureName(bool horizontal, bool onTheRight, unsigned index, bool darker);

    /// Turns the panel by its share of the fold (0 flat, 1 the end angle) and shades it.
    void setProgress(double progress);

    [[nodiscard]] unsigned index() const { return m_index; }
    void setIndex(unsigned index) { m_index = index; }
    [[nodiscard]] double startAngle() const { return m_startAngle; }
    void setStartAngle(double angle) { m_startAngle = angle; }
    [[nodiscard]] double endAngle() const { return m_endAngle; }
    void setEndAngle(double angle) { m_endAngle = angle; }
    [[nodiscard]] bool horizontal() const { return m_horizontal; }
    void setHorizontal(bool horizontal) { m_horizontal = horizontal; }
    /// The panel's part of the note picture (a sublayer of the panel).
    [[nodiscard]] platform::Layer *imageLayer() const { return m_imageLayer; }
    /// The shading over it (a sublayer of the panel).
    [[nodiscard]] platform::Layer *shadowLayer() const { return m_shadowLayer; }

private:
    OrigamiTransformLayer() = default;
    static std::unique_ptr<OrigamiTransformLayer> make(const UIImage *image, const platform::Rect &cut,
                                                       platform::Point anchorPoint, double startAngle,
                                                       double endAngle, const platform::Rect &imageFrame,
                                                       platform::Point imagePosition);

    unsigned m_index = 0;
    double m_startAngle = 0;
    double m_endAngle = 0;
    bool m_horizontal = false;
    platform::Layer *m_imageLayer = nullptr;
    platform::Layer *m_shadowLayer = nullptr;
};
