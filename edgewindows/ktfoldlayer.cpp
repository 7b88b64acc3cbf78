// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/ktfoldlayer.h"

#include <algorithm>
#include <cmath>

using platform::Layer;
using platform::Point;
using platform::Rect;

// Folds a picture like an accordion along one axis and sizes the layer's frame to match.
// setNumberOfFolds cuts two panels per fold and nests each in the one before it, so moving the
// first panel carries all the others. setHeight turns a visible length into a progress, and
// setProgress derives the frame, the panels and the header's place from it: 0 is fully open, 1 is
// shut. The open size is m_originalFrame, captured when the panels are cut, so cut them while the
// layer has its full frame.
OrigamiLayer::OrigamiLayer()
{
    QMatrix4x4 perspective;
    // Gives each sublayer point w = 1 - z / kEyeDistance. At z of half the eye distance w is 0.5,
    // so the point is drawn twice as far from the centre.
    perspective(3, 2) = float(-1.0 / kEyeDistance);
    setSublayerTransform(perspective);
}

// Any anchor other than top and bottom counts as horizontal.
bool OrigamiLayer::vertical() const
{
    return m_anchor == KTAnchorTop || m_anchor == KTAnchorBottom;
}

double OrigamiLayer::pitch() const
{
    const double length = vertical() ? bounds().height() : bounds().width();
    // Rounded in single precision, halves away from zero, like the pitch the panels were cut with.
    return double(std::round(float(length) / float(2 * m_numberOfFolds)));
}

// Read from the open frame, not from bounds(), so it keeps its value while setProgress shrinks the
// layer.
double OrigamiLayer::extent() const
{
    return vertical() ? m_originalFrame.height() : m_originalFrame.width();
}

void OrigamiLayer::setNumberOfFolds(unsigned n)
{
    // Removing the first panel hands back ownership of the whole nested chain, and dropping the
    // result destroys it. The list holds bare pointers, so it must be emptied straight after.
    if (!m_transformLayers.empty())
        (void)m_transformLayers.front()->removeFromSuperlayer();
    m_transformLayers.clear();
    // At least one fold, since pitch() divides by this number.
    m_numberOfFolds = std::max(n, 1u);

    const unsigned count = 2 * m_numberOfFolds;
    const double p = pitch();
    const Rect b = bounds();
    const UIImage *image = &m_image;
    const UIImage *subImage = &m_subImage;
    const bool darker = m_numberOfFolds == 1;
    m_originalFrame = frame();
    Layer *parent = this;
    for (unsigned i = 0; i < count; ++i) {
        const bool last = i == count - 1;
        std::unique_ptr<OrigamiTransformLayer> panel;
        if (vertical()) {
            // Angles add up through the nesting. The first panel ends at a quarter turn and the
            // others at half turns of alternating sign, so the totals run -90, +90, -90 degrees: a
            // zigzag.
            const double end = i == 0 ? -M_PI / 2 : (i % 2 ? M_PI : -M_PI);
            // The last panel takes what rounding leaves over. A height of 301 with 2 folds gives a
            // pitch of 75, and the fourth panel gets 301 - 225 = 76.
            panel = OrigamiTransformLayer::transformLayerFromImage(image, subImage, Rect(0, i * p, b.width(), p),
                                                                   {0.5, 0}, 0, end, darker,
                                                                   last ? b.height() - i * p : 0);
        } else {
            const double end = i == 0 ? M_PI / 2 : (i % 2 ? -M_PI : M_PI);
            panel = OrigamiTransformLayer::transformLayerFromImageHorizontal(
                image, subImage, Rect(i * p, 0, p, b.height()), {0, 0.5}, 0, end, darker, last ? b.width() - i * p : 0,
                m_anchor == KTAnchorRight);
        }
        auto *added = static_cast<OrigamiTransformLayer *>(parent->addSublayer(std::move(panel)));
        m_transformLayers.push_back(added);
        parent = added;
    }
    // The tab stays above the panels.
    if (m_headerLayer)
        addSublayer(m_headerLayer->removeFromSuperlayer());
    prepareContents();
}

void OrigamiLayer::prepareContents() const
{
    // Panels turning about a vertical axis are drawn from transposed pictures: made here, once
    // per snapshot, rather than in the animation's first frame.
    const bool transposed = !vertical();
    for (OrigamiTransformLayer *panel : m_transformLayers) {
        panel->imageLayer()->prepareContents(transposed);
        panel->shadowLayer()->prepareContents(transposed);
    }
    if (m_headerLayer)
        m_headerLayer->prepareContents(transposed);
}

// Swaps the pictures of the existing panels without cutting them again. The scale is bitmap pixels
// per layer unit: at pitch 75 and scale 2, the second panel starts at pixel 150. An empty image
// leaves the old pictures in place.
void OrigamiLayer::updateImage(const UIImage &image, double scale)
{
    if (!image.hasImage())
        return;
    const QImage bitmap = image.CGImage();
    const double p = pitch();
    const Rect b = bounds();
    for (size_t i = 0; i < m_transformLayers.size(); ++i) {
        Layer *imageLayer = m_transformLayers[i]->imageLayer();
        const Rect own = imageLayer->bounds();
        const QRectF rect = vertical() ? QRectF(0, i * p * scale, b.width() * scale, own.height() * scale)
                                       : QRectF(i * p * scale, 0, own.width() * scale, b.height() * scale);
        // Rounds outwards so that a fractional scale loses no pixel row, then clips, because
        // QImage::copy pads whatever lies outside the bitmap with blank pixels.
        const QRect pixels = rect.toAlignedRect().intersected(bitmap.rect());
        if (!pixels.isEmpty())
            imageLayer->setContents(bitmap.copy(pixels));
    }
    prepareContents();
}

// The layer tree owns the header and m_headerLayer only points at it. Passing null just removes
// the current one. A new header sits at the origin until placeHeader runs with the next
// setProgress.
void OrigamiLayer::setHeaderLayer(std::unique_ptr<Layer> header)
{
    if (m_headerLayer)
        (void)m_headerLayer->removeFromSuperlayer();
    m_headerLayer = nullptr;
    if (!header)
        return;
    header->setPosition({0, 0});
    switch (m_anchor) {
    case KTAnchorTop:
    case KTAnchorLeft:
        header->setAnchorPoint({0, 0});
        break;
    case KTAnchorBottom:
        header->setAnchorPoint({0, 1});
        break;
    case KTAnchorRight:
        header->setAnchorPoint({1, 0});
        break;
    default:
        break;
    }
    m_headerLayer = addSublayer(std::move(header));
    m_headerLayer->prepareContents(!vertical());
}

// Puts the header outside the free edge, overlapping the picture by m_headerDescender. With a left
// anchor, width 200 and descender 10, it starts at x = 190.
void OrigamiLayer::placeHeader()
{
    if (!m_headerLayer)
        return;
    const Rect b = bounds();
    switch (m_anchor) {
    case KTAnchorTop:
        m_headerLayer->setPosition({m_headerOffset, b.height() - m_headerDescender});
        break;
    case KTAnchorBottom:
        m_headerLayer->setPosition({m_headerOffset, m_headerDescender});
        break;
    case KTAnchorLeft:
        m_headerLayer->setPosition({b.width() - m_headerDescender, m_headerOffset});
        break;
    case KTAnchorRight:
        m_headerLayer->setPosition({m_headerDescender, m_headerOffset});
        break;
    default:
        break;
    }
}

void OrigamiLayer::setProgress(double progress)
{
    m_progress = progress;
    // A panel tilted by progress times 90 degrees covers the cosine of its length. At progress 2/3
    // that is cos 60 = 0.5, half the open size.
    const double c = std::cos(progress * M_PI / 2);
    const Rect o = m_originalFrame;
    Rect f = frame();
    switch (m_anchor) {
    case KTAnchorTop:
        f.size.height = c * o.height();
        // Holds the far edge still: open at y 0 with height 400, a height of 200 moves the origin
        // to 200.
        f.origin.y = o.y() + o.height() - f.height();
        break;
    case KTAnchorBottom:
        f.size.height = c * o.height();
        break;
    case KTAnchorLeft:
        f.size.width = c * o.width();
        break;
    case KTAnchorRight:
        f.size.width = c * o.width();
        f.origin.x = o.x() + o.width() - f.width();
        break;
    default:
        break;
    }
    setFrame(f);
    if (m_transformLayers.empty()) {
        placeHeader();
        return;
    }
    OrigamiTransformLayer *first = m_transformLayers.front();
    Point start = first->position();
    if (m_slidingAnimation) {
        // The flat picture moves with the free edge; the part past the screen edge is masked.
        double d = 0;
        // For top and left the free edge is at the far end of the bounds, so the picture shifts
        // back by the hidden length: 400 open and 100 shown gives -300. For bottom and right the
        // free edge is at 0 and needs no shift.
        if (m_anchor == KTAnchorTop)
            d = o.height() - f.height();
        else if (m_anchor == KTAnchorLeft)
            d = o.width() - f.width();
        (vertical() ? start.y : start.x) = -d;
        first->setPosition(start);
        for (OrigamiTransformLayer *panel : m_transformLayers)
            panel->removeAllAnimations();
    } else {
        (vertical() ? start.y : start.x) = 0;
        // Clears any offset left by a sliding step, so the chain hangs from 0 again.
        first->setPosition(start);
        for (OrigamiTransformLayer *panel : m_transformLayers)
            panel->setProgress(progress);
    }
    placeHeader();
}

// Inverse of the cosine in setProgress; for left and right anchors the value is a width. With an
// extent of 400, a height of 200 gives acos(0.5), 60 degrees, so progress 2/3. A zero extent
// counts as shut, which avoids the division.
void OrigamiLayer::setHeight(double height)
{
    const double e = extent();
    // Kept within the extent: above it the arc cosine has no value. No number counts as nothing shown.
    float h = std::ceil(float(height));
    h = h > 0 ? std::min(h, float(std::max(e, 0.0))) : 0.0f;
    m_currentHeight = h;
    const double progress = e > 0 ? double(std::acos(float(h / e))) / (M_PI / 2) : 1.0;
    setProgress(progress);
}

void OrigamiLayer::withCostliestFrame(const std::function<void()> &draw)
{
    const double progress = m_progress;
    // Tilts the panels by about 2.8 degrees when not sliding: no longer flat, yet almost full
    // size. The old progress returns right after, so draw must finish its work before it returns.
    setProgress(1.0 / 32);
    draw();
    setProgress(progress);
}

// Stretches the open picture by e, or squeezes it when e is negative: extent 400 and e 20 give a
// scale of 1.05.
void OrigamiLayer::expandWith(double e, bool animation, bool)
{
    if (m_progress != 0)
        setProgress(0);
    if (m_transformLayers.empty())
        return;
    const double length = extent();
    const double s = length > 0 ? (length + e) / length : 1.0;
    double tx = 0;
    double ty = 0;
    QMatrix4x4 tab;
    // A stretch keeps the free edge where it is and lets the other end run past the bounds. A
    // squeeze keeps the other end and pulls in the free edge, so the tab has to move with it.
    switch (m_anchor) {
    case KTAnchorBottom:
        if (e < 0) {
            ty = -e;
            tab.translate(0, float(-e));
        }
        break;
    case KTAnchorTop:
        if (e >= 0)
            ty = -e;
        else
            tab.translate(0, float(e));
        break;
    case KTAnchorLeft:
        if (e >= 0)
            tx = -e;
        else
            tab.translate(float(e), 0);
        break;
    case KTAnchorRight:
        if (e < 0) {
            tx = -e;
            tab.translate(float(-e), 0);
        }
        break;
    default:
        break;
    }
    // Scale about the hinge first, then move.
    QMatrix4x4 stretch;
    // QMatrix4x4 applies the last call first, so translate must come before scale here; swapped,
    // the shift itself would be scaled.
    stretch.translate(float(tx), float(ty));
    stretch.scale(vertical() ? 1.0f : float(s), vertical() ? float(s) : 1.0f);

    OrigamiTransformLayer *first = m_transformLayers.front();
    if (!animation) {
        first->setTransform(stretch);
        first->removeAllAnimations();
    } else {
        // Read before the reset below, or the spring would start from rest and show no movement.
        const QMatrix4x4 from = first->transform();
        first->setTransform(QMatrix4x4());
        first->removeAllAnimations();
        platform::TransformAnimation spring;
        spring.from = from;
        spring.to = QMatrix4x4();
        spring.duration = 0.2;
        // Overshoots past rest before it settles.
        spring.timing = platform::TransformAnimation::cubicTiming(0.8, 2.3, 0.6, 0.5);
        first->addAnimation(QString::fromLatin1(kSpringBackKey), spring);
    }
    // The header is a sibling of the panel chain, so it doesn't inherit the stretch and needs its
    // own shift.
    if (m_headerLayer)
        m_headerLayer->setTransform(tab);
}
