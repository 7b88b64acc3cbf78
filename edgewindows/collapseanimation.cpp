// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/collapseanimation.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <cmath>

// Turns linear progress into shaped values and hands them to a delegate found by dynamic_cast, so
// one without the matching interface gets no values. The base class keeps the raw progress, not
// the shaped one.
CollapseAnimation::CollapseAnimation(platform::AnimationDelegate *delegate)
    : platform::Animation(0, Curve::EaseIn)
{
    setDelegate(delegate);
}

void CollapseAnimation::setCurrentProgress(float progress)
{
    const float q = progress * progress;
    // The guarded pointer matters for the queued case, where the animation may be deleted before
    // the call is delivered.
    auto inform = [self = QPointer<CollapseAnimation>(this), q] {
        if (!self)
            return;
        // Asked at delivery: a delegate cleared meanwhile hears nothing.
        if (auto *delegate = dynamic_cast<CollapseAnimationDelegate *>(self->delegate()))
            delegate->collapseAnimation(*self, double(q));
    };
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        inform();
    else
        QMetaObject::invokeMethod(app, inform, Qt::QueuedConnection);
    // After a queued call this can run before the delegate has heard the value.
    platform::Animation::setCurrentProgress(progress);
}

ShrinkAnimation::ShrinkAnimation(platform::AnimationDelegate *delegate) : platform::Animation(0, Curve::EaseOut)
{
    setDelegate(delegate);
}

double ShrinkAnimation::valueForProgress(float progress)
{
    const float rest = 1.0f - progress;
    // Halfway, 1 - 0.25 + 0.4 gives 1.15, past the target; at progress 1 the sine term vanishes
    // and the value ends at 1.
    return double(float(1.0 - double(rest) * double(rest) + 0.4 * std::sin(M_PI * double(progress))));
}

void ShrinkAnimation::setCurrentProgress(float progress)
{
    if (auto *delegate = dynamic_cast<ShrinkAnimationDelegate *>(this->delegate()))
        delegate->shrinkAnimation(*this, valueForProgress(progress));
    platform::Animation::setCurrentProgress(progress);
}
