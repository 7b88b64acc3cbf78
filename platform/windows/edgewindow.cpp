// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/edgewindow.h"

#include "platform/screens/screen.h"
#include "platform/windows/compositor.h"
#include "platform/windows/inputregion.h"
#include "platform/windows/updatebatch.h"
#include "platform/windows/windowbackend.h"

#include <QLoggingCategory>
#include <QWindow>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace platform {

namespace {
enum Slot { FrameSlot, VisibilitySlot };

void logCompositorOnce()
{
    static bool logged = false;
    if (logged || Compositor::isRunning())
        return;
    logged = true;
    qCInfo(lcWindows) << "no compositing manager is running: notes show without translucency, cut to their shape";
}
} // namespace

EdgeWindow::EdgeWindow(QWidget *parent)
    : EdgeWindow(std::nullopt, parent)
{
}

EdgeWindow::EdgeWindow(const Rect &frame, QWidget *parent)
    : EdgeWindow(std::optional<Rect>(frame), parent)
{
}

EdgeWindow::EdgeWindow(std::optional<Rect> frame, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(false);
    if (frame) {
        // Before the native window exists this only records the geometry it is created with.
        m_frame = *frame;
        setGeometry(qtGeometry());
    }
    // The native window exists from the start: levels, children and regions attach to it.
    (void)winId();
    logCompositorOnce();
    Compositor::onChange(this, [this](bool) {
        applyShape();
        applyVisibility();
    });
}

EdgeWindow::~EdgeWindow()
{
    UpdateBatch::forget(this);
}

void EdgeWindow::setFrame(const Rect &frame)
{
    m_frame = frame;
    UpdateBatch::apply(this, FrameSlot, [this] {
        // An unchanged frame sends nothing: every configure comes back as an event that Qt answers
        // with round trips of its own.
        const QRect geometry = qtGeometry();
        if (geometry != this->geometry())
            setGeometry(geometry);
    });
}

QRect EdgeWindow::qtGeometry() const
{
    const QRectF qt = Screen::toQtGlobal(m_frame);
    const QPoint topLeft(static_cast<int>(std::lround(qt.x())), static_cast<int>(std::lround(qt.y())));
    const QSize size(std::max(1, static_cast<int>(std::lround(qt.width()))),
                     std::max(1, static_cast<int>(std::lround(qt.height()))));
    return {topLeft, size};
}

QRectF EdgeWindow::qtRectFromWindowRect(const Rect &rect) const
{
    return {rect.x(), m_frame.height() - rect.y() - rect.height(), rect.width(), rect.height()};
}

Rect EdgeWindow::windowRectFromQtRect(const QRectF &rect) const
{
    return {rect.x(), m_frame.height() - rect.y() - rect.height(), rect.width(), rect.height()};
}

QPointF EdgeWindow::qtPointFromWindowPoint(const Point &point) const
{
    return {point.x, m_frame.height() - point.y};
}

Point EdgeWindow::windowPointFromQtPoint(const QPointF &point) const
{
    return {point.x(), m_frame.height() - point.y()};
}

void EdgeWindow::setAlphaValue(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    const bool inputChanges = (alpha <= 0) != (m_alpha <= 0);
    m_alpha = alpha;
    setWindowOpacity(alpha);
    if (inputChanges) {
        applyInput();
        applyVisibility();
    }
}

void EdgeWindow::setLevel(int level)
{
    Stacking::instance().setLevel(windowHandle(), level);
}

int EdgeWindow::level() const
{
    return Stacking::instance().level(windowHandle());
}

void EdgeWindow::addChildWindow(EdgeWindow *child, Stacking::Placement placement)
{
    if (child)
        Stacking::instance().setParent(child->windowHandle(), windowHandle(), placement);
}

void EdgeWindow::removeChildWindow(EdgeWindow *child)
{
    if (child && Stacking::instance().parent(child->windowHandle()) == windowHandle())
        Stacking::instance().setParent(child->windowHandle(), nullptr, Stacking::Placement::Above);
}

void EdgeWindow::setOnAllDesktops(bool all)
{
    if (m_allDesktops == all)
        return;
    m_allDesktops = all;
    WindowBackend::instance().setOnAllDesktops(windowHandle(), all);
}

void EdgeWindow::orderFront()
{
    m_ordered = true;
    applyVisibility();
    Stacking::instance().raise(windowHandle());
}

void EdgeWindow::orderOut()
{
    m_ordered = false;
    applyVisibility();
}

void EdgeWindow::makeKeyWindow()
{
    if (!isVisible())
        return;
    activateWindow();
    windowHandle()->requestActivate();
}

void EdgeWindow::setInputShape(std::optional<QRegion> region)
{
    m_inputShape = std::move(region);
    applyInput();
}

QRegion EdgeWindow::effectiveInputRegion() const
{
    if (m_alpha <= 0)
        return {};
    return m_inputShape ? *m_inputShape : QRegion(rect());
}

void EdgeWindow::setOpaqueShape(std::optional<QRegion> region)
{
    m_opaqueShape = std::move(region);
    applyShape();
}

void EdgeWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    applyInput();
    applyShape();
    if (m_allDesktops)
        WindowBackend::instance().setOnAllDesktops(windowHandle(), *m_allDesktops);
}

void EdgeWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_inputShape)
        applyInput();
}

void EdgeWindow::applyInput()
{
    InputRegion::set(windowHandle(), effectiveInputRegion());
}

void EdgeWindow::applyShape()
{
    QWindow *window = windowHandle();
    if (!window)
        return;
    if (Compositor::isRunning() || !m_opaqueShape || m_opaqueShape->isEmpty())
        window->setMask(QRegion());
    else
        window->setMask(*m_opaqueShape);
}

void EdgeWindow::applyVisibility()
{
    UpdateBatch::apply(this, VisibilitySlot, [this] {
        // Without a compositor an alpha of 0 is not honoured: the window must leave the screen.
        const bool mapped = m_ordered && (m_alpha > 0 || Compositor::isRunning());
        if (mapped == isVisible())
            return;
        setVisible(mapped);
        if (mapped)
            Stacking::instance().apply();
    });
}

} // namespace platform
