// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/uiimage.h"

#include "platform/graphics/graphicscontext.h"
#include "framework/frameworklog.h"

// Wraps a platform image and draws it. The public drawing methods only choose a rectangle and an
// opacity; draw() does the work, and returns early without an image or a current context.
UIImage::UIImage(const QString &path) : m_image(platform::Image::fromFile(path))
{
}

UIImage UIImage::imageNamed(const QString &name)
{
    return UIImage(platform::Image::named(name));
}

platform::Size UIImage::size() const
{
    return m_image.isNull() ? platform::Size{} : m_image.size();
}

QImage UIImage::CGImage() const
{
    if (m_image.isNull())
        return {};
    const platform::Size s = m_image.size();
    // The rectangle is in points and covers the whole image from the origin.
    return m_image.cgImage(platform::Rect(0, 0, s.width, s.height));
}

void UIImage::drawInRect(const platform::Rect &rect) const
{
    draw(rect, 1.0);
}

void UIImage::drawAtPoint(const platform::Point &point) const
{
    draw(platform::Rect(point, size()), 1.0);
}

void UIImage::drawAtPoint(const platform::Point &point, int blendMode, double alpha) const
{
    Q_UNUSED(blendMode)
    draw(platform::Rect(point, size()), alpha);
}

void UIImage::draw(const platform::Rect &rect, double alpha) const
{
    if (m_image.isNull())
        return;
    platform::GraphicsContext *context = platform::GraphicsContext::current();
    if (!context) {
        qCWarning(lcFramework) << "UIImage drawn without a current graphics context";
        return;
    }
    // Saving the state keeps the blend mode and alpha set here from leaking into later drawing.
    context->saveGState();
    context->setBlendMode(platform::BlendMode::Normal);
    // The opacity multiplies the context's own: 0.5 in a context already at 0.5 draws at 0.25.
    context->setAlpha(context->alpha() * alpha);
    context->drawImage(rect, m_image);
    context->restoreGState();
}
