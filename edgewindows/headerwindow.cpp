// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/headerwindow.h"

#include "core/model/datamodel.h"
#include "edgewindows/edgewindowpreferences.h"
#include "settings/settings.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/data/userdefaults.h"
#include "platform/windows/inputregion.h"
#include "platform/windows/pointerstate.h"
#include "platform/windows/updatebatch.h"
#include "platform/windows/windowlevel.h"
#include "themes/theme.h"
#include "themes/titletheme.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>

#include <algorithm>

using platform::Point;
using platform::Rect;

namespace {
int floatingLevel()
{
    return platform::CGWindowLevelForKey(platform::WindowLevelKey::MainMenu) + 4;
}
} // namespace

// ---- HeaderImageView

HeaderImageView::HeaderImageView(DataModel *model, QWidget *parent)
    : MovableView(parent)
    , m_model(model)
{
}

HeaderImageView::~HeaderImageView() = default;

void HeaderImageView::setModel(DataModel *model)
{
    m_model = model;
    invalidate();
}

std::optional<platform::Path> HeaderImageView::createMaskPath() const
{
    // The kind test is what makes the cast below valid; other themes have no outline to give.
    if (!m_model || !m_model->theme() || m_model->theme()->kind() != Theme::Kind::TitleTheme)
        return std::nullopt;
    const auto *title = static_cast<const TitleTheme *>(m_model->theme());
    return title->createMaskPathForAnchor(m_model->anchor(), Rect{0, 0, double(width()), double(height())});
}

void HeaderImageView::setCombinedMaskPath(const std::optional<platform::Path> &path, const QTransform &transform)
{
    if (path)
        m_combinedMask = path->mapped(transform);
    else
        m_combinedMask.reset();
    invalidate();
}

// Only marks the picture stale: the drawing waits until picture() is next called, so several
// changes in a row cost one rendering.
void HeaderImageView::invalidate()
{
    m_pictureValid = false;
    update();
    Q_EMIT pictureChanged();
}

void HeaderImageView::setSlideOffset(Point offset)
{
    // Stops an unchanged offset from causing a repaint and a new input region. A real change
    // leaves the cached picture valid, since the slide only moves where it is drawn.
    if (offset.x == m_slide.x && offset.y == m_slide.y)
        return;
    m_slide = offset;
    update();
    Q_EMIT pictureChanged();
}

const QImage &HeaderImageView::picture()
{
    if (!m_pictureValid) {
        const qreal dpr = window()->screen() ? window()->screen()->devicePixelRatio() : 1.0;
        // The image is in device pixels: a view of 100 x 20 at scale 1.5 gives 150 x 30. An empty
        // view still gets one pixel, because a painter cannot open on a null image.
        m_picture = QImage((QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        m_picture.setDevicePixelRatio(dpr);
        // A new QImage holds undefined pixels, and stray alpha would show up in the input region
        // as well as on screen.
        m_picture.fill(Qt::transparent);
        render(m_picture);
        m_pictureValid = true;
    }
    return m_picture;
}

void HeaderImageView::render(QImage &image)
{
    if (!m_model || !m_model->theme())
        return;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    platform::GraphicsContext context(&painter, height());
    const Rect bounds{0, 0, double(width()), double(height())};
    // A folded tab never draws past its screen.
    auto *edge = qobject_cast<platform::EdgeWindow *>(window());
    if (!m_model->isExpanded() && edge) {
        // Moves the screen's frame into view coordinates by taking off the window's origin and
        // then the view's. With the screen at x 0, the window at -10 and the view at 5 inside it,
        // the clip starts at 0 + 10 - 5 = 5, which cuts the five points left of the screen.
        const Rect screen = m_model->screen().frame();
        const Rect viewInWindow = edge->windowRectFromQtRect(QRectF(geometry()));
        context.clipToRect({screen.x() - edge->frame().x() - viewInWindow.x(), screen.y() - edge->frame().y() - viewInWindow.y(),
                            screen.width(), screen.height()});
    }
    if (m_combinedMask) {
        // One soft shadow and a hairline around tab and content together.
        context.saveGState();
        context.setFillColor(platform::Color::deviceRGB(0, 0, 0, 0.7));
        context.setShadow({0, 0}, 5, platform::Color::deviceRGB(0, 0, 0, 0.7));
        context.fillPath(*m_combinedMask, platform::FillRule::Winding);
        context.clearShadow();
        // Clears the inside of the outline again, so that only the shadow around it remains and
        // the dark fill does not show through the tab. The shadow is switched off first, or this
        // second fill would cast one too.
        context.setBlendMode(platform::BlendMode::Clear);
        context.fillPath(*m_combinedMask, platform::FillRule::Winding);
        context.setBlendMode(platform::BlendMode::Normal);
        context.setStrokeColor(platform::Color::deviceRGB(0, 0, 0, 0.1));
        context.setLineWidth(1);
        context.strokePath(*m_combinedMask);
        context.restoreGState();
    }
    context.saveGState();
    m_model->theme()->drawForAnchor(m_model->anchor(), bounds, context);
    context.restoreGState();
}

void HeaderImageView::paintEvent(QPaintEvent *)
{
    // While frames play, the label stacked under this view shows them; drawing the still picture
    // here would cover it.
    if (isPlayingFrames())
        return;
    QPainter painter(this);
    // Offsets are y-up and Qt's are y-down, hence the minus: a slide of {0, -20} draws the picture
    // 20 points lower.
    painter.drawImage(QPointF(m_slide.x, -m_slide.y), picture());
}

void HeaderImageView::enterEvent(QEnterEvent *event)
{
    // The base handler may run code that deletes this view, so members are touched only if the
    // pointer is still set.
    QPointer<HeaderImageView> self(this);
    MovableView::enterEvent(event);
    if (self)
        startAnimation();
}

void HeaderImageView::leaveEvent(QEvent *event)
{
    QPointer<HeaderImageView> self(this);
    MovableView::leaveEvent(event);
    if (self && isPlayingFrames())
        stopAnimation();
}

// Builds the label and shows the first frame if nothing plays yet. If frames already play, it only
// grants them another pass.
void HeaderImageView::startAnimation()
{
    if (!m_model || !m_model->theme())
        return;
    platform::UpdateBatch batch;
    m_animationIdentifier = m_model->theme()->identifier();
    if (!isPlayingFrames()) {
        const std::optional<QList<ThemeAnimationFrame>> frames = m_model->theme()->animatedGIFForAnchor(m_model->anchor());
        if (frames && !frames->isEmpty()) {
            auto *view = new QLabel(parentWidget());
            view->setAttribute(Qt::WA_TranslucentBackground);
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            view->setScaledContents(true);
            view->setGeometry(geometry());
            view->stackUnder(this);
            view->show();
            m_frameView = view;
            m_frames = *frames;
            m_currentFrame = 0;
            stepAnimation();
        }
    }
    // Set after the first step, so it holds until the next wrap in stepAnimation(). Without it,
    // playing would end at the first wrap if the pointer is elsewhere.
    if (isPlayingFrames())
        m_animationContinues = true;
    update();
}

void HeaderImageView::stepAnimation()
{
    if (m_frames.isEmpty())
        return;
    const int i = m_currentFrame;
    // The test below is negated so that a NaN is replaced too; 0.02 is kept and 0.01 becomes 0.1.
    double duration = m_frames.at(i).duration;
    // GIFs often say 0: a zero delay would spin the event loop.
    if (!(duration >= kMinimumFrameDuration))
        duration = 0.1;
    bool stop = false;
    // The end is decided only when the last frame is due. With three frames and the pointer
    // elsewhere, the first pass shows 0, 1, 2 and uses up the flag; the second shows 0 and 1 and
    // stops in place of 2.
    if (++m_currentFrame >= m_frames.size()) {
        m_currentFrame = 0;
        const QPointF pointer = mapFromGlobal(platform::Screen::toQtGlobal(platform::PointerState::location()));
        stop = !m_animationContinues && !rect().contains(pointer.toPoint());
        m_animationContinues = false;
    }
    // A model that went away or changed to another theme ends the playing here, as the stored
    // frames belong to the theme noted at the start.
    if (!stop && m_model && m_model->theme() && m_model->theme()->identifier() == m_animationIdentifier && m_frameView) {
        m_frameView->setPixmap(QPixmap::fromImage(m_frames.at(i).image));
        m_frameTimer.start(duration, [this] { stepAnimation(); });
        return;
    }
    stopAnimation();
}

void HeaderImageView::stopAnimation()
{
    m_frameTimer.stop();
    // Empty frames make isPlayingFrames() false, which lets paintEvent() draw the still picture
    // again.
    m_frames.clear();
    if (m_frameView)
        m_frameView->deleteLater();
    m_frameView = nullptr;
    update();
}

// ---- HeaderWindow

HeaderWindow::HeaderWindow(const Rect &contentRect, DataModel *model, MovableViewDelegate *controller)
    : EdgeWindow(contentRect, NativeWindow::OnFirstUse)
    , m_model(model)
{
    m_overrideAlpha = !model || model->fileType() != FolderDocumentType;
    if (m_overrideAlpha)
        EdgeWindow::setAlphaValue(preferredTransparency());
    m_view = new HeaderImageView(model, this);
    m_view->setMovingWindow(this);
    m_view->setDelegate(controller);
    m_view->setMoveType(KTMoveTypeMove);
    // The input follows the picture once per event-loop turn: a tab is laid out several times
    // before it is first shown, and drawing it each time would slow the start.
    connect(m_view, &HeaderImageView::pictureChanged, this, [this] {
        updateSurface();
        if (m_inputPending)
            return;
        m_inputPending = true;
        // The window is the context object, so Qt drops the queued call if the window is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this] {
            m_inputPending = false;
            updateInputFromPicture();
        }, Qt::QueuedConnection);
    });
    // Comes after the connection, so that the first layout already schedules the input region.
    updateLayout();
}

HeaderWindow::~HeaderWindow()
{
    // The animation member outlives this body; without a delegate it cannot call into a window
    // being destroyed.
    if (m_hideAnimation)
        m_hideAnimation->setDelegate(nullptr);
}

void HeaderWindow::setModel(DataModel *model)
{
    // Redraws the tab but does not place it: a model with another edge or tab size also needs
    // updateLayout().
    m_model = model;
    m_view->setModel(model);
}

void HeaderWindow::setLevel(int level)
{
    EdgeWindow::setLevel(m_floating ? floatingLevel() : level);
}

void HeaderWindow::updateLayout()
{
    if (!m_model || !m_model->theme())
        return;
    // Along the edge the tab is centred and limited to the window: a tab 80 wide in a window of
    // 200 starts at (200 - 80) / 2 = 60, and one of 250 becomes 200 wide at 0. Its depth, away
    // from the edge, is not limited. Coordinates are y-up, so the bottom edge is at 0.
    const platform::Size t = m_model->theme()->sizeForAnchor(m_model->anchor());
    const double bw = frame().width();
    const double bh = frame().height();
    Rect r;
    switch (m_model->anchor()) {
    case KTAnchorBottom: {
        const double w = std::min(t.width, bw);
        r = {(bw - w) / 2, 0, w, t.height};
        break;
    }
    case KTAnchorTop: {
        const double w = std::min(t.width, bw);
        r = {(bw - w) / 2, bh - t.height, w, t.height};
        break;
    }
    case KTAnchorLeft: {
        const double h = std::min(t.height, bh);
        r = {0, (bh - h) / 2, t.width, h};
        break;
    }
    case KTAnchorRight: {
        const double h = std::min(t.height, bh);
        r = {bw - t.width, (bh - h) / 2, t.width, h};
        break;
    }
    default: r = {headerImageFrame().x(), headerImageFrame().y(), t.width, t.height}; break;
    }
    m_view->setModel(m_model);
    const QRect geometry = qtRectFromWindowRect(r).toRect();
    // setModel() has announced a change while the view still had its old geometry, so a picture
    // may have been cached at that size; a new geometry marks it stale again.
    if (geometry != m_view->geometry()) {
        m_view->setGeometry(geometry);
        m_view->invalidate();
    }
    m_view->show();
}

Rect HeaderWindow::headerImageFrame() const
{
    return windowRectFromQtRect(QRectF(m_view->geometry()));
}

void HeaderWindow::displayHeader()
{
    m_view->invalidate();
}

std::optional<platform::Path> HeaderWindow::createMaskPath() const
{
    std::optional<platform::Path> path = m_view->createMaskPath();
    if (!path)
        return std::nullopt;
    const Rect f = headerImageFrame();
    return path->mapped(QTransform::fromTranslate(f.x(), f.y()));
}

void HeaderWindow::setCombinedMask(const std::optional<platform::Path> &path)
{
    // The reverse of createMaskPath(): with the view at x 60, a window x of 60 becomes 0 in the
    // view.
    const Rect f = headerImageFrame();
    m_view->setCombinedMaskPath(path, QTransform::fromTranslate(-f.x(), -f.y()));
}

double HeaderWindow::preferredTransparency() const
{
    // Without a model the tab counts as folded.
    return KTEdgeWindowPreferences::shared().transparencyFor(!m_model || !m_model->isExpanded());
}

void HeaderWindow::setAlphaValue(double alpha)
{
    // With a user value of 0.8, asking for 1 sets 0.8, while asking for 0.5 sets 0.5 and marks it
    // as a value of its own, which refreshTransparency() then leaves alone. This keeps a hidden
    // tab at 0 when the settings change.
    m_atPreferredAlpha = alpha >= 1.0;
    if (m_overrideAlpha && m_atPreferredAlpha)
        alpha = preferredTransparency();
    EdgeWindow::setAlphaValue(alpha);
}

void HeaderWindow::refreshTransparency()
{
    if (m_overrideAlpha && m_atPreferredAlpha)
        EdgeWindow::setAlphaValue(preferredTransparency());
}

double HeaderWindow::alphaValue() const
{
    const double a = EdgeWindow::alphaValue();
    // Shown at the preferred transparency reads as fully shown (the window system may hand back
    // the value rounded either way).
    if (m_overrideAlpha && a > 0 && a >= preferredTransparency() - 1e-6)
        return 1.0;
    return a;
}

Point HeaderWindow::hiddenOffset() const
{
    const double w = frame().width();
    const double h = frame().height();
    switch (m_model ? m_model->anchor() : KTAnchorNone) {
    case KTAnchorBottom: return {0, -h};
    case KTAnchorTop: return {0, h};
    case KTAnchorLeft: return {-w, 0};
    case KTAnchorRight: return {w, 0};
    default: return {};
    }
}

void HeaderWindow::hideWithAnimation()
{
    // A slide still under way is replaced; losing its delegate keeps it from reporting to this
    // window any more.
    if (m_hideAnimation)
        m_hideAnimation->setDelegate(nullptr);
    m_hideAnimation = std::make_unique<CollapseAnimation>(this);
    m_hideAnimation->setDuration(Settings::shared().hideAnimationSpeed());
    m_hideAnimation->setStartPoint({});
    m_hideAnimation->setEndPoint(hiddenOffset());
    m_hideAnimation->setIsCollapse(true);
    m_hideAnimation->startAnimation();
}

void HeaderWindow::unhideWithAnimation()
{
    // Only a tab at alpha 0, as a finished hide leaves it, slides back in.
    if (EdgeWindow::alphaValue() != 0)
        return;
    if (m_hideAnimation)
        m_hideAnimation->setDelegate(nullptr);
    m_hideAnimation = std::make_unique<CollapseAnimation>(this);
    m_hideAnimation->setDuration(Settings::shared().hideAnimationSpeed());
    m_hideAnimation->setStartPoint(hiddenOffset());
    m_hideAnimation->setEndPoint({});
    m_hideAnimation->setIsCollapse(false);
    m_hideAnimation->startAnimation();
}

void HeaderWindow::collapseAnimation(CollapseAnimation &animation, double value)
{
    const float p = static_cast<float>(value);
    platform::UpdateBatch batch;
    const Point e = animation.endPoint();
    const Point s = animation.startPoint();
    // Linear between the two points: hiding a left tab 40 wide goes from 0 to -40, so at 0.25 the
    // offset is -10.
    m_view->setSlideOffset({e.x * p + s.x * (1 - p), e.y * p + s.y * (1 - p)});
    // When sliding in, the tab stays invisible for the first tenth and is then shown; once its
    // alpha reads as 1 this is not repeated.
    if (!animation.isCollapse() && alphaValue() != 1.0 && p > 0.1f)
        setAlphaValue(1.0);
}

void HeaderWindow::animationDidEnd(platform::Animation &animation)
{
    // Ignores an animation that is no longer the current one. For the current one, the release
    // below empties the member at once, so isSliding() is already false when this returns.
    if (!m_hideAnimation || &animation != m_hideAnimation.get())
        return;
    if (m_hideAnimation->isCollapse()) {
        // Alpha goes to 0 before the offset is reset; the other way round, the tab would jump back
        // into view for a moment.
        setAlphaValue(0);
        m_view->setSlideOffset({});
    }
    // Dropped after this call returns: the animation is still on the stack.
    QMetaObject::invokeMethod(this, [done = std::shared_ptr<CollapseAnimation>(m_hideAnimation.release())] {},
                              Qt::QueuedConnection);
}

void HeaderWindow::moveEvent(QMoveEvent *event)
{
    EdgeWindow::moveEvent(event);
    // The clip to the screen depends on where the window is.
    if (m_model && !m_model->isExpanded())
        m_view->invalidate();
}

void HeaderWindow::updateInputFromPicture()
{
    // Uses the still picture even while frames play, shifted by the slide with y turned to Qt's
    // direction, so that clicks follow the tab as it moves. Calling picture() draws it if it is
    // stale.
    const QRegion painted = platform::InputRegion::fromImageAlpha(
        m_view->picture(), m_view->geometry().topLeft() + QPointF(m_view->slideOffset().x, -m_view->slideOffset().y).toPoint());
    setInputShape(painted);
    setOpaqueShape(painted);
}
