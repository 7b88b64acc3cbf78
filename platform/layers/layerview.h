// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A widget whose content is a layer tree: its root layer covers the widget (y-up), and the widget
// repaints itself on every frame while an animation in the tree runs. It draws the tree into a
// picture of its own at the screen's scale, the renderer's fast path, and copies that to the window.

#include "platform/layers/layer.h"
#include "platform/layers/layerrenderer.h"

#include <QTimer>
#include <QWidget>

namespace platform {

class LayerView : public QWidget
{
    Q_OBJECT
public:
    explicit LayerView(QWidget *parent = nullptr);

    /// The root layer; its frame follows the widget's size.
    [[nodiscard]] Layer &layer() { return m_root; }
    [[nodiscard]] const Layer &layer() const { return m_root; }
    /// Draws the tree as it stands now into an image of the widget's size at `scale`.
    [[nodiscard]] QImage renderToImage(double scale) const;
    /// Draws the next frame now and repaints only the pixels that changed since the last one. A
    /// plain update() repaints the whole widget from a fresh frame.
    void renderFrame();
    /// Readies the picture and the renderer's buffers for the tree as it stands now, before an
    /// animation starts (see LayerFrameBuffer::prepare).
    void prepareFrames();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Layer m_root;
    QTimer m_frames;
    // The tree drawn at the screen's scale, copied to the window on each paint.
    LayerFrameBuffer m_buffer;
    // The picture is the frame renderFrame() drew and the paint it asked for has not come yet.
    bool m_rendered = false;

    // Renders at the clock's time; answers the changed area in widget coordinates.
    QRect renderNow();
};

} // namespace platform
