// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/animationwindow.h"

#include "platform/graphics/graphicscontext.h"

#include <algorithm>
#include <cmath>

using platform::Rect;
using platform::Size;

// Keeps a small layer tree for one note: the view's root layer owns the fold layer, the fold gets
// the tab as its header, and the root may carry a screen mask. The constructor must run its whole
// fold setup before moving the fold into the tree; later methods reach it through a raw pointer
// that lives as long as the view. Frame changes resize view and root together and decide on the
// mask. The alpha is only a stored number here, translated on the way in and out.
void ScreenMaskLayer::drawInContext(platform::GraphicsContext &context) const
{
    const Rect visible = bounds().intersected(m_visibleRect);
    if (visible.isEmpty())
        return;
    context.setFillColor(platform::Color::deviceRGB(0, 0, 0, 1));
    context.fillRect(visible);
}

AnimationWindow::AnimationWindow(const Note &note, const UIImage &image, bool shadow, double backingScale,
                                 std::function<double()> transparency)
    : m_note(note), m_transparency(std::move(transparency)), m_view(std::make_unique<platform::LayerView>())
{
    // Until the first setFrame() the view has the default 100 by 100 frame, so that first call
    // normally counts as a change.
    m_view->resize(int(m_frame.width()), int(m_frame.height()));
    if (!m_note.isFolder)
        m_alpha = m_transparency ? m_transparency() : 1.0;

    auto fold = std::make_unique<OrigamiLayer>();
    fold->setAnchor(note.anchor);
    fold->setFrame(Rect(note.contentInset.left, note.contentInset.bottom, note.contentSize.width,
                        note.contentSize.height));
    if (image.hasImage())
        fold->setImage(image);
    fold->setSubImage(UIImage());
    fold->setNumberOfFolds(numberOfFolds(note.anchor, note.windowSize));
    if (shadow) {
        fold->setShadowColor(platform::Color::deviceRGB(0, 0, 0, 1));
        fold->setShadowRadius(4);
        fold->setShadowOpacity(0.4f);
        fold->setShadowOffset({0, 5});
    }
    if (image.hasImage())
        fold->updateImage(image, backingScale);
    fold->setGeometryFlipped(true);
    // The root layer owns the fold from here on. The cast holds because the layer handed in is the
    // one made above.
    m_origami = static_cast<OrigamiLayer *>(m_view->layer().addSublayer(std::move(fold)));
}

unsigned AnimationWindow::numberOfFolds(KTAnchor anchor, Size windowSize)
{
    const double extent = KTIsVerticalAnchor(anchor) ? windowSize.height : windowSize.width;
    const double q = extent / 150;
    // An extent of 449 gives 2.99 and so 2 folds, 450 gives 3; zero or negative extents also give
    // 2. The cap keeps the conversion to unsigned in range.
    return q > 2 ? unsigned(std::min(q, 1e6)) : 2u;
}

AnimationWindow::HeaderLayout AnimationWindow::headerLayout(KTAnchor anchor, Size tab, Size content)
{
    HeaderLayout layout;
    switch (anchor) {
    case KTAnchorBottom:
    case KTAnchorTop:
        // A tab wider than the content is cut to its width, so the offset can't turn negative.
        tab.width = std::min(tab.width, content.width);
        layout.gravity = anchor == KTAnchorBottom ? platform::ContentsGravity::Top : platform::ContentsGravity::Bottom;
        layout.width = tab.width;
        // Halved in single precision before rounding, as the tab window does.
        layout.offset = std::floor(float(content.width - tab.width) / 2.0f);
        layout.frame = Rect(layout.offset, 0, tab.width, tab.height);
        break;
    case KTAnchorLeft:
    case KTAnchorRight:
        tab.height = std::min(tab.height, content.height);
        layout.gravity = anchor == KTAnchorLeft ? platform::ContentsGravity::Left : platform::ContentsGravity::Right;
        layout.width = tab.height;
        // Left and right round up where bottom and top round down: 301 of content and 100 of tab
        // leave 100.5, which becomes 101 here and 100 there.
        layout.offset = std::ceil(float(content.height - tab.height) / 2.0f);
        layout.frame = Rect(0, layout.offset, tab.width, tab.height);
        break;
    default:
        // Without a known edge the tab is placed as on a side but not cut to the content, so a
        // taller tab gets a negative offset; width stays 0.
        layout.frame = Rect(0, std::ceil(float(content.height - tab.height) / 2.0f), tab.width, tab.height);
        layout.offset = layout.frame.y();
        break;
    }
    return layout;
}

void AnimationWindow::updateHeaderLayer(Size tabSize, const QImage &tabPicture, double descender, double maximumScale)
{
    const HeaderLayout layout = headerLayout(m_note.anchor, tabSize, m_note.contentSize);
    auto header = std::make_unique<platform::Layer>();
    header->setContentsScale(maximumScale);
    header->setContentsGravity(layout.gravity);
    if (m_note.anchor >= KTAnchorBottom && m_note.anchor <= KTAnchorRight)
        header->setContents(tabPicture);
    header->setFrame(layout.frame);
    m_origami->setHeaderDescender(descender);
    m_origami->setHeaderOffset(layout.offset);
    m_origami->setHeaderLayer(std::move(header));
    m_origami->setProgress(0);
    m_view->update();
}

bool AnimationWindow::setFrame(const Rect &frame, const Rect &usableArea)
{
    // Compared before m_frame is overwritten, since both the warm-up and the mask below depend on
    // the answer.
    const bool changed = frame != m_frame;
    m_frame = frame;
    m_view->resize(int(std::ceil(frame.width())), int(std::ceil(frame.height())));
    // Keeps the root's frame exact even for fractional sizes.
    m_view->layer().setFrame(Rect(0, 0, frame.width(), frame.height()));
    // The fold's first frames draw into warm buffers: the picture, working images and caches are
    // made now, at their largest, rather than during the animation.
    if (changed && !m_view->layer().isAnimating(platform::Layer::currentTime()))
        m_origami->withCostliestFrame([this] { m_view->prepareFrames(); });
    // Leaving here keeps whatever mask the root already has; it is not removed.
    if (!changed || !m_origami->slidingAnimation())
        return false;
    auto mask = std::make_unique<ScreenMaskLayer>();
    // Moves the global area into the window's coordinates: with the frame at x 100, an area
    // starting at x 0 starts at -100 here.
    mask->setVisibleRect(usableArea.offsetBy(-frame.x(), -frame.y()));
    mask->setFrame(m_view->layer().bounds());
    m_view->layer().setMask(std::move(mask));
    m_view->update();
    return true;
}

ScreenMaskLayer *AnimationWindow::screenMaskLayer() const
{
    // The cast relies on setFrame() being the one place that gives the root layer a mask, so any
    // other mask type set there would break it.
    return static_cast<ScreenMaskLayer *>(m_view->layer().mask());
}

void AnimationWindow::refreshImage(const UIImage &image, double scale)
{
    m_origami->updateImage(image, scale);
    m_view->update();
}

void AnimationWindow::setAlphaValue(double alpha)
{
    if (!m_note.isFolder && alpha >= 1.0)
        alpha = m_transparency ? m_transparency() : 1.0;
    m_alpha = alpha;
}

double AnimationWindow::alphaValue() const
{
    // The preference is asked anew on each call: an alpha stored as 0.8 reads as 1 once the user's
    // transparency drops to 0.6.
    if (!m_note.isFolder && m_transparency && m_alpha > m_transparency())
        return 1.0;
    return m_alpha;
}
