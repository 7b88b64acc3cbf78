// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/layers/animation.h"

#include <QEasingCurve>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace platform {

// Turns elapsed clock time into progress on a repeating timer. Starting records the time and arms
// the timer; each frame then passes the elapsed fraction to the virtual setCurrentProgress(), and
// the frame that reaches 1 stops the timer and tells the delegate.
void AnimationDelegate::animationDidEnd(Animation &) {}

Animation::Animation(double duration, Curve curve, QObject *parent) : QObject(parent), m_curve(curve)
{
    setDuration(duration);
}

Animation::~Animation() = default;

void Animation::setDuration(double seconds)
{
    m_duration = std::isfinite(seconds) ? std::max(0.0, seconds) : 0.0;
}

void Animation::setFrameRate(double framesPerSecond)
{
    if (framesPerSecond > 0 && std::isfinite(framesPerSecond))
        m_frameRate = framesPerSecond;
}

void Animation::startAnimation()
{
    m_start = Clock::current().now();
    // The interval is fixed here, so a later setFrameRate() takes effect at the next start. The
    // duration is read anew in every frame.
    m_timer.start(1.0 / m_frameRate, [this] { frame(); }, true);
}

void Animation::stopAnimation()
{
    m_timer.stop();
}

void Animation::setCurrentProgress(float progress)
{
    m_progress = std::clamp(progress, 0.0f, 1.0f);
}

float Animation::currentValue() const
{
    QEasingCurve::Type type = QEasingCurve::Linear;
    switch (m_curve) {
    case Curve::EaseInOut:
        type = QEasingCurve::InOutSine;
        break;
    case Curve::EaseIn:
        type = QEasingCurve::InQuad;
        break;
    case Curve::EaseOut:
        type = QEasingCurve::OutQuad;
        break;
    case Curve::Linear:
        break;
    }
    return float(QEasingCurve(type).valueForProgress(m_progress));
}

void Animation::frame()
{
    const double elapsed = Clock::current().now() - m_start;
    const float progress = m_duration > 0 ? float(std::min(1.0, elapsed / m_duration)) : 1.0f;
    // The delegate may stop, replace or destroy this animation from its progress message.
    QPointer<Animation> self(this);
    setCurrentProgress(progress);
    // The guard is tested first, since a destroyed object's timer must not be read.
    if (!self || progress < 1.0f || !m_timer.isActive())
        return;
    // Stopping before the message lets the delegate restart this animation from animationDidEnd().
    m_timer.stop();
    if (m_delegate)
        m_delegate->animationDidEnd(*this);
}

} // namespace platform
