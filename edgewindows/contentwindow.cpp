// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/contentwindow.h"

#include "core/model/datamodel.h"
#include "edgewindows/edgewindowpreferences.h"
#include "edgewindows/headerwindow.h"
#include "themes/theme.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

using platform::Rect;
using platform::Size;

namespace {
constexpr double kMargin = KTShadowMargin;

void applyLevelAndDesktops(HeaderWindow *parent, const DataModel *model)
{
    if (!parent || !model)
        return;
    const KTEdgeWindowPreferences &preferences = KTEdgeWindowPreferences::shared();
    parent->setLevel(static_cast<int>(model->isExpanded() ? preferences.unfoldedLevelFor(model->anchor())
                                                          : preferences.levelFor(model->anchor())));
    // An unfolded note follows the user from workspace to workspace.
    parent->setOnAllDesktops(true);
}
} // namespace

ContentWindow::ContentWindow(DataModel *model, QWidget *contentView, HeaderWindow *parentWindow)
    : m_model(model)
    , m_movingWindow(parentWindow)
{
    // The content and its shadow margin, as the controller places it: the content view is laid
    // out once, at the size it shows at.
    const Size content = model ? model->contentSize() : Size{};
    const Size size{content.width + 2 * kMargin, content.height + 2 * kMargin};
    setFrame({0, 0, size.width, size.height});
    resize(QSizeF(size.width, size.height).toSize().expandedTo(QSize(1, 1)));
    m_overrideAlpha = !model || model->fileType() != FolderDocumentType;
    if (m_overrideAlpha)
        EdgeWindow::setAlphaValue(KTEdgeWindowPreferences::shared().transparencyFor(false));
    setMainContentView(contentView);
}

ContentWindow::~ContentWindow() = default;

void ContentWindow::setMainContentView(QWidget *view)
{
    m_mainContentView = view;
    if (!view)
        return;
    view->setParent(this);
    view->setGeometry(rect());
    view->lower();
    view->show();
}

void ContentWindow::setWindowController(MovableViewDelegate *controller)
{
    m_controller = controller;
    updateLayout();
}

void ContentWindow::setParentWindow(HeaderWindow *parent)
{
    applyLevelAndDesktops(parent, m_model);
    m_movingWindow = parent;
}

void ContentWindow::updateLayout()
{
    applyLevelAndDesktops(m_movingWindow, m_model);
    layoutHandles();
}

QList<KTHandleFrame> ContentWindow::handleFrames(Size window, KTAnchor anchor, bool detached, Size tab)
{
    const double bw = window.width;
    const double bh = window.height;
    QList<KTHandleFrame> out;
    auto add = [&](bool present, KTMoveType type, Rect frame) {
        if (present)
            out.append({type, frame});
    };
    add((anchor != KTAnchorBottom && anchor != KTAnchorLeft) || detached, KTMoveTypeBottom + KTMoveTypeLeft, {4, 4, 10, 10});
    add((anchor != KTAnchorBottom && anchor != KTAnchorRight) || detached, KTMoveTypeBottom + KTMoveTypeRight,
        {bw - 14, 4, 10, 10});
    add((anchor != KTAnchorTop && anchor != KTAnchorRight) || detached, KTMoveTypeTop + KTMoveTypeRight,
        {bw - 14, bh - 14, 10, 10});
    add((anchor != KTAnchorTop && anchor != KTAnchorLeft) || detached, KTMoveTypeTop + KTMoveTypeLeft, {4, bh - 14, 10, 10});

    const bool split = tab.width > 0;
    const double gx = (bw - 28 - tab.width) / 2;
    const double gy = (bh - 28 - tab.height) / 2;
    // The side the tab sits on is split around the tab.
    auto horizontal = [&](bool present, KTMoveType type, double y, bool splitHere) {
        if (!present)
            return;
        if (splitHere && split) {
            out.append({type, {14, y, gx, 6}});
            out.append({type, {14 + gx + tab.width, y, gx, 6}});
        } else {
            out.append({type, {14, y, bw - 28, 6}});
        }
    };
    auto vertical = [&](bool present, KTMoveType type, double x, bool splitHere) {
        if (!present)
            return;
        if (splitHere && split) {
            out.append({type, {x, 14, 6, gy}});
            out.append({type, {x, 14 + gy + tab.height, 6, gy}});
        } else {
            out.append({type, {x, 14, 6, bh - 28}});
        }
    };
    horizontal(anchor != KTAnchorBottom || detached, KTMoveTypeBottom, 4, anchor == KTAnchorTop);
    horizontal(anchor != KTAnchorTop || detached, KTMoveTypeTop, bh - 10, anchor == KTAnchorBottom);
    vertical(anchor != KTAnchorLeft || detached, KTMoveTypeLeft, 4, anchor == KTAnchorRight);
    vertical(anchor != KTAnchorRight || detached, KTMoveTypeRight, bw - 10, anchor == KTAnchorLeft);
    return out;
}

QList<MovableView *> ContentWindow::handles() const
{
    QList<MovableView *> out;
    for (const QPointer<MovableView> &h : m_handles) {
        if (h)
            out.append(h.data());
    }
    return out;
}

void ContentWindow::layoutHandles()
{
    // A handle may be dispatching the very release that asked for this layout: old handles leave
    // at once but are deleted later.
    for (const QPointer<MovableView> &h : std::as_const(m_handles)) {
        if (!h)
            continue;
        h->removeFromSuperview();
        h->deleteLater();
    }
    m_handles.clear();
    if (m_model) {
        Size tab;
        if (m_model->theme())
            tab = m_model->theme()->sizeForAnchor(m_model->anchor());
        const Size window{frame().width(), frame().height()};
        for (const KTHandleFrame &hf : handleFrames(window, m_model->anchor(), m_model->isDetached(), tab)) {
            auto *handle = new MovableView(this);
            handle->setGeometry(qtRectFromWindowRect(hf.frame).toAlignedRect());
            handle->setMovingWindow(m_movingWindow);
            handle->setDelegate(m_controller);
            handle->setMoveType(hf.moveType);
            handle->show();
            handle->raise();
            m_handles.append(handle);
        }
    }
    applyRegions();
}

void ContentWindow::applyRegions()
{
    const QRect content = rect().adjusted(int(kMargin), int(kMargin), -int(kMargin), -int(kMargin));
    QRegion input(content);
    for (MovableView *h : handles())
        input += h->geometry();
    setInputShape(input);
    setOpaqueShape(QRegion(content));
}

QImage ContentWindow::image() const
{
    if (!m_mainContentView)
        return {};
    // The window takes a new frame when an update batch ends, and hidden it hears of it only when
    // shown: the picture is of the content at the frame it is given now, laid out as it will show.
    const QSize size = QSizeF(frame().width(), frame().height()).toSize();
    if (!size.isEmpty() && m_mainContentView->size() != size)
        m_mainContentView->setGeometry(QRect(QPoint(0, 0), size));
    const QRect r = m_mainContentView->rect().adjusted(int(kMargin), int(kMargin), -int(kMargin), -int(kMargin));
    if (r.isEmpty())
        return {};
    return m_mainContentView->grab(r).toImage();
}

void ContentWindow::setAlphaValue(double alpha)
{
    m_atPreferredAlpha = alpha >= 1.0;
    const double t = KTEdgeWindowPreferences::shared().transparencyFor(false);
    EdgeWindow::setAlphaValue(m_overrideAlpha && m_atPreferredAlpha ? t : alpha);
}

void ContentWindow::refreshTransparency()
{
    if (m_overrideAlpha && m_atPreferredAlpha)
        EdgeWindow::setAlphaValue(KTEdgeWindowPreferences::shared().transparencyFor(false));
}

double ContentWindow::alphaValue() const
{
    const double a = EdgeWindow::alphaValue();
    // Shown at the preferred transparency reads as fully shown.
    return m_overrideAlpha && a > 0 && a >= KTEdgeWindowPreferences::shared().transparencyFor(false) - 1e-6 ? 1.0 : a;
}

void ContentWindow::resizeEvent(QResizeEvent *event)
{
    EdgeWindow::resizeEvent(event);
    if (m_mainContentView)
        m_mainContentView->setGeometry(rect());
}

void ContentWindow::paintEvent(QPaintEvent *event)
{
    // Override-redirect windows get no shadow from the window manager: a soft one in the margin.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    // A repaint of the content alone (a key typed in the note) leaves the margin as it is: the
    // rings are drawn, at the window's size, only for a repaint that reaches it.
    const bool margin = !(event->region() - QRegion(content.toRect())).isEmpty();
    for (int i = int(kMargin); margin && i > 0; --i) {
        QPainterPath ring;
        ring.addRoundedRect(content.adjusted(-i, -i + 2, i, i + 2), i, i);
        painter.fillPath(ring, QColor(0, 0, 0, 6));
    }
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(content, Qt::transparent);
}
