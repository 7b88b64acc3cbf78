// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/levels/skpnavigationcontroller.h"

#include "core/controller/ktedgedocumentcontroller.h"
#include "platform/base/notificationcenter.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

// Draws a picture of the level scaled about an anchor and fading in, over the level while it
// animates; the level itself is in place already and the overlay lets input through.
class ZoomOverlay : public QWidget
{
public:
    // The picture is taken once, here, so later changes to the level don't show in it. As a child
    // of the level's parent, the overlay is a sibling that can lie on top of the level.
    ZoomOverlay(QWidget *level, double fromScale, QPointF anchor)
        : QWidget(level->parentWidget())
        , m_picture(level->grab())
        , m_anchor(anchor)
        , m_scale(fromScale)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(level->geometry());
        auto *animation = new QVariantAnimation(this);
        animation->setDuration(SKPNavigationController::kAnimationMs);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this, fromScale](const QVariant &value) {
            const double t = value.toDouble();
            // The scale runs ahead of the fade. From 0.75, halfway through, the curve gives 0.875
            // and the scale is 0.75 + 0.25 × 0.875, about 0.97, while the opacity is only 0.125.
            m_scale = fromScale + (1.0 - fromScale) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
            m_opacity = QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
            update();
        });
        // Nobody holds a pointer to the overlay: it removes itself at the end, or goes earlier
        // with its parent.
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        raise();
        show();
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The anchor is a fraction of the size: (0.5, 0.5) on 300 × 200 gives the pivot (150,
        // 100), the point that stays still while the picture scales.
        const QPointF pivot(m_anchor.x() * width(), m_anchor.y() * height());
        painter.setOpacity(m_opacity);
        painter.translate(pivot);
        painter.scale(m_scale, m_scale);
        painter.translate(-pivot);
        painter.drawPixmap(0, 0, m_picture);
    }

private:
    QPixmap m_picture;
    QPointF m_anchor;
    double m_scale = 1;
    double m_opacity = 0;
};

} // namespace

SKPNavigationController::SKPNavigationController(std::unique_ptr<QWidget> view, QObject *parent)
    : QObject(parent)
    , m_view(view ? std::move(view) : std::make_unique<QWidget>())
{
    m_view->resize(100, 100);
    // The levels' views follow the navigation view's size, as the popup is resized.
    m_view->installEventFilter(this);
    platform::NotificationCenter::defaultCenter().addObserver(KTEdgeDocumentController::colorThemeDidChangeNotification,
                                                              this, [this](const auto &) { updateColorTheme(); });
}

SKPNavigationController::~SKPNavigationController()
{
    // Every link back is cleared before any view is detached, so a level reacting to the detaching
    // no longer reaches a controller that is being destroyed.
    for (const Level &level : m_stack)
        level->setNavigationController(nullptr);
    // The levels' views are children of the navigation view: each level takes its own back first.
    for (const Level &level : m_stack) {
        if (QWidget *v = level->view())
            v->setParent(nullptr);
    }
    m_stack.clear();
}

bool SKPNavigationController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_view.get() && event->type() == QEvent::Resize) {
        const int inset = int(kInset);
        for (const Level &level : m_stack) {
            // Covered levels stay children of the navigation view and are resized too. A view that
            // has been detached is left alone.
            if (QWidget *v = level->view(); v && v->parentWidget() == m_view.get())
                v->setGeometry(m_view->rect().adjusted(inset, inset, -inset, -inset));
        }
    }
    // The event is only watched, not consumed, so the navigation view still handles its own
    // resize.
    return QObject::eventFilter(watched, event);
}

// Ordered from the root to the top. The stack keeps ownership, so the pointers are for immediate
// use only.
std::vector<SKPNavigationControllerViewController *> SKPNavigationController::viewControllers() const
{
    std::vector<SKPNavigationControllerViewController *> levels;
    for (const Level &level : m_stack)
        levels.push_back(level.get());
    return levels;
}

SKPNavigationControllerViewController *SKPNavigationController::topViewController() const
{
    return m_stack.empty() ? nullptr : m_stack.back().get();
}

QPointF SKPNavigationController::anchorPoint(const std::optional<QRectF> &rect, const QSizeF &bounds)
{
    // No rectangle: the bottom-left corner, where the scale's origin sits in y-up drawing.
    if (!rect)
        return {0, 1};
    // A null rectangle means the centre. Empty bounds take the same way out, as the division below
    // would be by zero.
    if (rect->isNull() || bounds.isEmpty())
        return {0.5, 0.5};
    // A 60 × 20 rectangle at (20, 40) in bounds of 200 × 200 has its centre at (50, 50), giving
    // (0.25, 0.25).
    return {rect->center().x() / bounds.width(), rect->center().y() / bounds.height()};
}

void SKPNavigationController::pushViewController(Level level, const QRectF &fromRect)
{
    if (!level)
        return;
    SKPNavigationControllerViewController *l = level.get();
    m_stack.push_back(std::move(level));
    l->setNavigationController(this);
    QWidget *v = l->view();
    if (v) {
        const int inset = int(kInset);
        v->setParent(m_view.get());
        v->setGeometry(m_view->rect().adjusted(inset, inset, -inset, -inset));
        v->raise();
        v->show();
    }
    // Called once the view is placed and shown, and before animate() takes its picture, so what
    // the level changes here is in the picture.
    l->didAppearByPush();
    // A null rectangle is passed on as a present but null one, so the zoom starts from the centre;
    // an absent one would mean the bottom-left corner.
    if (v)
        animate(v, 0.75, anchorPoint(fromRect.isNull() ? std::optional<QRectF>(QRectF()) : fromRect, m_view->size()));
}

void SKPNavigationController::popViewController()
{
    // The root level can't be popped; a stack of one or none is left as it is.
    if (m_stack.size() < 2)
        return;
    // Taken off the stack before its callback runs, so topViewController() already answers the
    // level below, while the popped one still has its link to this controller.
    Level top = std::move(m_stack.back());
    m_stack.pop_back();
    QRect frame;
    top->willDisappearFromPop();
    if (QWidget *v = top->view()) {
        // The level below takes over this geometry.
        frame = v->geometry();
        v->hide();
        v->setParent(nullptr);
    }
    top->setNavigationController(nullptr);
    SKPNavigationControllerViewController *next = m_stack.back().get();
    QWidget *v = next->view();
    if (v) {
        v->setParent(m_view.get());
        if (!frame.isNull())
            v->setGeometry(frame);
        v->raise();
        v->show();
    }
    // The level answers the rectangle to zoom about, or none for the bottom-left corner. Starting
    // at 2.0, its picture shrinks into place.
    const std::optional<QRectF> rect = next->didAppearFromPop();
    if (v)
        animate(v, 2.0, anchorPoint(rect, m_view->size()));
    // The popped level may be inside one of its own events (its back button): it goes next turn.
    QMetaObject::invokeMethod(this, [level = std::shared_ptr<SKPNavigationControllerViewController>(std::move(top))] {},
                              Qt::QueuedConnection);
}

void SKPNavigationController::setRootViewController(Level level)
{
    // The stack is emptied first, so the old levels' callbacks find no top level.
    std::vector<Level> old = std::move(m_stack);
    m_stack.clear();
    for (const Level &l : old) {
        l->willDisappearFromPop();
        if (QWidget *v = l->view()) {
            v->hide();
            v->setParent(nullptr);
        }
        l->setNavigationController(nullptr);
    }
    // A null level is ignored by the push, which leaves the stack empty.
    pushViewController(std::move(level), QRectF());
    // The queued call does nothing but keep the old levels alive until the event loop gets to it,
    // since one of them may be the caller. The shared pointer makes the move-only vector copyable
    // for the lambda.
    auto shared = std::make_shared<std::vector<Level>>(std::move(old));
    QMetaObject::invokeMethod(this, [shared] {}, Qt::QueuedConnection);
}

void SKPNavigationController::updateColorTheme()
{
    m_view->update();
}

void SKPNavigationController::animate(QWidget *view, double fromScale, QPointF anchor)
{
    // Recorded before the test below, so it is set even when nothing is drawn because the view is
    // hidden or has no area.
    m_lastAnimation = Animation{fromScale, anchor};
    if (!view->isVisible() || view->size().isEmpty())
        return;
    new ZoomOverlay(view, fromScale, anchor);
}
