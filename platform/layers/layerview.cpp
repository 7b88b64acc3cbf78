// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/layerview.h"

#include "platform/layers/layerrenderer.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

namespace platform {

LayerView::LayerView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_root.setFrame(Rect(0, 0, width(), height()));
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &LayerView::renderFrame);
}

QImage LayerView::renderToImage(double scale) const
{
    return renderLayerToImage(m_root, {double(width()), double(height())}, scale);
}

QRect LayerView::renderNow()
{
    const double now = Layer::currentTime();
    const double scale = devicePixelRatioF();
    const QRect pixels = m_buffer.render(m_root, {double(width()), double(height())}, scale, now);
    // Keep drawing frames only while something below animates.
    if (m_root.isAnimating(now))
        m_frames.start();
    else
        m_frames.stop();
    return QRectF(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale)
        .toAlignedRect();
}

void LayerView::renderFrame()
{
    const QRect changed = renderNow();
    m_rendered = true;
    if (!changed.isEmpty())
        update(changed);
}

void LayerView::prepareFrames()
{
    m_buffer.prepare(m_root, {double(width()), double(height())}, devicePixelRatioF(), Layer::currentTime());
    m_rendered = false;
}

void LayerView::paintEvent(QPaintEvent *event)
{
    // A paint renderFrame() asked for shows the frame it drew: a second render here would move
    // the clock on for the changed area only. Any other paint starts from a fresh frame.
    const double scale = devicePixelRatioF();
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    if (!m_rendered || m_buffer.image().size() != pixels)
        renderNow();
    m_rendered = false;
    // The window's pixels in the painted region were cleared; all of them come from the picture.
    QPainter painter(this);
    m_buffer.draw(painter, event->rect());
}

void LayerView::resizeEvent(QResizeEvent *)
{
    m_root.setFrame(Rect(0, 0, width(), height()));
}

} // namespace platform
