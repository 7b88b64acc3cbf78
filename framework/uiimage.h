// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An image wrapper with the names drawing code uses. A UIImage may hold no image: its size is then
// zero, it has no bitmap and it draws nothing.

#include "platform/base/geometry.h"
#include "platform/graphics/image.h"

#include <QImage>
#include <QString>

class UIImage
{
public:
    /// No image.
    UIImage() = default;
    /// The image in the file at `path`; no image when it cannot be read.
    explicit UIImage(const QString &path);
    explicit UIImage(const platform::Image &image) : m_image(image) {}

    /// The main bundle's image named `name`; a UIImage with no image when there is none.
    [[nodiscard]] static UIImage imageNamed(const QString &name);

    /// The wrapped image (a null image when there is none).
    [[nodiscard]] const platform::Image &image() const { return m_image; }
    void setImage(const platform::Image &image) { m_image = image; }
    [[nodiscard]] bool hasImage() const { return !m_image.isNull(); }

    /// The size in points; zero without an image.
    [[nodiscard]] platform::Size size() const;
    /// The pixels for the whole image (more pixels than points for a 2x image); null without an image.
    [[nodiscard]] QImage CGImage() const;

    /// Draws the image scaled into `rect` of the current context, source over, opaque.
    void drawInRect(const platform::Rect &rect) const;
    /// Draws the image at its own size with its origin at `point`, source over, opaque.
    void drawAtPoint(const platform::Point &point) const;
    /// As drawAtPoint(point) at opacity `alpha`. The blend mode is accepted and not applied:
    /// drawing is always source over.
    void drawAtPoint(const platform::Point &point, int blendMode, double alpha) const;

private:
    void draw(const platform::Rect &rect, double alpha) const;

    platform::Image m_image;
};
