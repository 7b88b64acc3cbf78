// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/layerview.h"

#include "platform/layers/layerrenderer.h"

#include <QPaintEvent>
#include <QPainter>

namespace platform {

LayerView::LayerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_root.setFrame(Rect(0, 0, width(), height()));
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

QImage LayerView::renderToImage(double scale) const
{
    return renderLayerToImage(m_root, {double(width()), double(height())}, scale);
}

void LayerView::paintEvent(QPaintEvent *event)
{
    const double now = Layer::currentTime();
    const double scale = devicePixelRatioF();
    m_buffer.render(m_root, {double(width()), double(height())}, scale, now);
    // The window's pixels in the painted region were cleared; all of them come from the picture.
    QPainter painter(this);
    m_buffer.draw(painter, event->rect());
    // Keep drawing frames only while something below animates.
    if (m_root.isAnimating(now))
        m_frames.start();
    else
        m_frames.stop();
}

void LayerView::resizeEvent(QResizeEvent *)
{
    m_root.setFrame(Rect(0, 0, width(), height()));
}

} // namespace platform
