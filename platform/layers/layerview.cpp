// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/layerview.h"

#include "platform/layers/layerrenderer.h"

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

void LayerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const double now = Layer::currentTime();
    renderLayer(m_root, painter, height(), now);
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
