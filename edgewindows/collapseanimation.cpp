// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/collapseanimation.h"

#include <QCoreApplication>
#include <QThread>

#include <cmath>
#include <numbers>

KTTimedAnimation::KTTimedAnimation()
{
    m_animation.setProgressHandler([this](double p) { setCurrentProgress(p); });
    m_animation.setEndHandler([this] {
        if (KTAnimationDelegate *d = m_delegate)
            d->animationDidEnd(this);
    });
}

double CollapseAnimation::valueAt(double p)
{
    const float f = static_cast<float>(p);
    return static_cast<double>(f * f);
}

void CollapseAnimation::setCurrentProgress(double p)
{
    const double value = valueAt(p);
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        if (KTAnimationDelegate *d = m_delegate)
            d->collapseAnimationProgressAt(this, value);
        return;
    }
    // From another thread the delegate hears on the main thread, without this thread waiting. The
    // animation may be gone by then: the call goes through the application object and asks again.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [this, value, alive = std::weak_ptr<int>(m_alive)] {
        if (alive.lock() && m_delegate)
            m_delegate->collapseAnimationProgressAt(this, value);
    }, Qt::QueuedConnection);
}

double ShrinkAnimation::valueAt(double p)
{
    const float rest = 1.0f - static_cast<float>(p);
    const double v = 1.0 - static_cast<double>(rest) * static_cast<double>(rest) + 0.4 * std::sin(std::numbers::pi * p);
    return static_cast<double>(static_cast<float>(v));
}

void ShrinkAnimation::setCurrentProgress(double p)
{
    if (KTAnimationDelegate *d = m_delegate)
        d->shrinkAnimationProgressAt(this, valueAt(p));
}
