// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/origamitransformlayer.h"

#include "platform/base/color.h"

#include <cmath>

using platform::Layer;
using platform::Point;
using platform::Rect;

namespace {

// The bitmap of `image` inside `rect` (pixels, from the top-left); null when that is empty.
QImage cut(const UIImage *image, const Rect &rect)
{
    if (!image || !image->hasImage())
        return {};
    const QImage bitmap = image->CGImage();
    // Fractional bounds grow outwards to whole pixels: a top of 10.4 and a height of 20 take rows
    // 10 to 30. Cropping to the bitmap matters because QImage::copy would fill anything outside it
    // with empty pixels.
    const QRect r = QRectF(rect.x(), rect.y(), rect.width(), rect.height()).toAlignedRect().intersected(bitmap.rect());
    return r.isEmpty() ? QImage() : bitmap.copy(r);
}

// The bundle's shading picture `name`, premultiplied once here rather than on every frame.
QImage shadingPicture(const QString &name)
{
    const QImage picture = UIImage::imageNamed(name).CGImage();
    return picture.isNull() ? picture : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

// Builds what both kinds of panel share: the angles, in radians, and the picture layer. The
// shading layer is left to the two callers, and setProgress must not run before they have added
// it, as it uses that pointer unchecked.
std::unique_ptr<OrigamiTransformLayer> OrigamiTransformLayer::make(const UIImage *image, const Rect &cutRect,
                                                                   Point anchorPoint, double startAngle,
                                                                   double endAngle, const Rect &imageFrame,
                                                                   Point imagePosition)
{
    // The constructor is private, out of reach of std::make_unique, hence the plain new.
    std::unique_ptr<OrigamiTransformLayer> panel(new OrigamiTransformLayer);
    panel->setAnchorPoint(anchorPoint);
    panel->setStartAngle(startAngle);
    panel->setEndAngle(endAngle);

    auto imageLayer = std::make_unique<Layer>();
    imageLayer->setFrame(imageFrame);
    imageLayer->setAnchorPoint(anchorPoint);
    imageLayer->setEdgeAntialiasing(false);
    imageLayer->setOpaque(true);
    // The position is set after the frame and the anchor point, so this point has the last word on
    // where the layer sits.
    imageLayer->setPosition(imagePosition);
    if (image && image->hasImage())
        imageLayer->setContents(cut(image, cutRect));
    else
        imageLayer->setBackgroundColor(platform::Color::deviceWhite(1, 1));
    // The panel owns the layer from here on; the member is only a plain pointer to it. The picture
    // goes in before the shading, which has to lie over it.
    panel->m_imageLayer = panel->addSublayer(std::move(imageLayer));
    return panel;
}

std::unique_ptr<OrigamiTransformLayer>
OrigamiTransformLayer::transformLayerFromImage(const UIImage *image, const UIImage *, const Rect &frame,
                                               Point anchorPoint, double startAngle, double endAngle, bool darker,
                                               double lastHeight)
{
    const double w = frame.width();
    const double h = frame.height();
    const double y = frame.y();
    const double imageHeight = image && image->hasImage() ? image->size().height : 0;
    // Only the last strip passes a length of its own, to take up what the division into equal
    // pitches left over; the others are one pitch long.
    const double length = lastHeight > 0 ? lastHeight : h;
    // The panel spans the picture from this strip's top to the end, so the anchor point is scaled
    // by that remainder. With a picture 300 high and y 100, an anchor of 0 puts the strip at 0 and
    // one of 0.5 puts it at 100.
    auto panel = make(image, frame, anchorPoint, startAngle, endAngle, Rect(0, 0, w, length),
                      Point{w / 2, (imageHeight - y) * anchorPoint.y});
    // Only the hinge (the anchor point) places the panel; the height may be negative without an image.
    panel->setFrame(Rect(0, 0, w, imageHeight - y));
    // Panels hang inside one another, so each one after the first sits a single pitch below its
    // parent's top, not at y. With a pitch of 50 the strip at y 100 is still positioned at 50.
    panel->setPosition(y == 0 ? Point{w / 2, 0} : Point{w / 2, h});
    // A strip at y 100 with a pitch of 50 has index 2. The test keeps a zero pitch from being
    // divided by. The index has to be known before the shading picture is chosen below, as its
    // parity selects the name.
    panel->m_index = h > 0 ? unsigned(std::floor(y / h)) : 0;

    auto shadow = std::make_unique<Layer>();
    // Taking the picture layer's bounds makes the shading cover the longer last strip as well. It
    // stays invisible until setProgress raises its opacity.
    shadow->setFrame(panel->m_imageLayer->bounds());
    shadow->setOpacity(0);
    shadow->setEdgeAntialiasing(false);
    shadow->setContents(shadingPicture(shadowPictureName(false, false, panel->m_index, darker)));
    panel->m_shadowLayer = panel->addSublayer(std::move(shadow));
    return panel;
}

// The same construction turned on its side: x and width take the roles of y and height. The side
// of the screen affects nothing but the choice of shading picture.
std::unique_ptr<OrigamiTransformLayer>
OrigamiTransformLayer::transformLayerFromImageHorizontal(const UIImage *image, const UIImage *, const Rect &frame,
                                                         Point anchorPoint, double startAngle, double endAngle,
                                                         bool darker, double lastWidth, bool onTheRight)
{
    const double w = frame.width();
    const double h = frame.height();
    const double x = frame.x();
    const double imageWidth = image && image->hasImage() ? image->size().width : 0;
    const double length = lastWidth > 0 ? lastWidth : w;
    auto panel = make(image, frame, anchorPoint, startAngle, endAngle, Rect(0, 0, length, h),
                      Point{(imageWidth - x) * anchorPoint.x, h / 2});
    // Makes setProgress turn the panel about the y axis instead of the x axis.
    panel->m_horizontal = true;
    panel->setFrame(Rect(0, 0, imageWidth - x, h));
    panel->setPosition(x != 0 ? Point{w, h / 2} : Point{0, h / 2});
    panel->m_index = w > 0 ? unsigned(std::floor(x / w)) : 0;

    auto shadow = std::make_unique<Layer>();
    shadow->setFrame(panel->m_imageLayer->bounds());
    shadow->setOpacity(0);
    shadow->setEdgeAntialiasing(false);
    shadow->setContents(shadingPicture(shadowPictureName(true, onTheRight, panel->m_index, darker)));
    panel->m_shadowLayer = panel->addSublayer(std::move(shadow));
    return panel;
}

QString OrigamiTransformLayer::shadowPictureName(bool horizontal, bool onTheRight, unsigned index, bool darker)
{
    // The darker picture replaces the even panels' one whatever the direction or side; odd panels
    // ignore the flag.
    if (index % 2 == 0 && darker)
        return QStringLiteral("OrigamiShadowTopDarker.png");
    const bool odd = index % 2 == 1;
    if (!horizontal)
        return odd ? QStringLiteral("OrigamiShadowBottom.png") : QStringLiteral("OrigamiShadowTop.png");
    if (onTheRight)
        return odd ? QStringLiteral("OrigamiShadowBottomRight.png") : QStringLiteral("OrigamiShadowTopRight.png");
    // The pairing here is the reverse of the right side's: even panels take the "Bottom" picture
    // and odd ones the "Top". Index 0 gets OrigamiShadowBottomLeft.png.
    return odd ? QStringLiteral("OrigamiShadowTopLeft.png") : QStringLiteral("OrigamiShadowBottomLeft.png");
}

void OrigamiTransformLayer::setProgress(double p)
{
    // A straight blend of the two angles, turned from radians into the degrees QMatrix4x4 expects.
    // From 0 to M_PI / 2, a progress of 0.5 gives 45 degrees.
    const double angle = (1 - p) * m_startAngle + p * m_endAngle;
    QMatrix4x4 rotation;
    rotation.rotate(float(angle * 180.0 / M_PI), m_horizontal ? 0.0f : 1.0f, m_horizontal ? 1.0f : 0.0f, 0.0f);
    setTransform(rotation);
    // Odd panels are shaded a little less: at progress 0.5 an even panel has opacity 0.5 and an
    // odd one 0.4.
    m_shadowLayer->setOpacity(float(m_index % 2 == 0 ? p : 0.8 * p));
    // Ends whatever still animates the panel, such as the first panel's spring-back, so that the
    // angle just set is what shows.
    removeAllAnimations();
}
