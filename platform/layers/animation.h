// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A timed animation that reports its progress frame by frame.
//
// It moves nothing itself: on every frame of the main event loop it calls setCurrentProgress()
// with the time elapsed as a fraction of the duration (subclasses turn that into values for their
// delegate), and after the last frame, which always has progress 1, it tells its delegate that it
// ended. It never blocks: startAnimation() returns at once. Main thread only, except that a
// subclass may be handed progress from elsewhere. Its frames run on the current Clock, so tests
// can step them in virtual time.

#include "platform/base/clock.h"

#include <QObject>

namespace platform {

class Animation;

/// The delegate's optional messages; the defaults do nothing. Subclasses of Animation send their
/// own messages to delegates that also derive from their own delegate interface.
class AnimationDelegate
{
public:
    virtual ~AnimationDelegate() = default;
    /// After the last frame of an animation that ran to its end.
    virtual void animationDidEnd(Animation &animation);
};

class Animation : public QObject
{
    Q_OBJECT
public:
    /// The shape of currentValue() over the progress.
    enum class Curve { EaseInOut, EaseIn, EaseOut, Linear };

    explicit Animation(double duration = 0, Curve curve = Curve::EaseInOut, QObject *parent = nullptr);
    ~Animation() override;

    [[nodiscard]] double duration() const { return m_duration; }
    /// Seconds; negative counts as 0, which still gives one frame with progress 1.
    void setDuration(double seconds);
    [[nodiscard]] Curve animationCurve() const { return m_curve; }
    void setAnimationCurve(Curve curve) { m_curve = curve; }
    [[nodiscard]] double frameRate() const { return m_frameRate; }
    void setFrameRate(double framesPerSecond);
    /// Not owned. Whoever replaces an animation clears the old one's delegate, which silences it.
    [[nodiscard]] AnimationDelegate *delegate() const { return m_delegate; }
    void setDelegate(AnimationDelegate *delegate) { m_delegate = delegate; }

    /// Starts the frames on the current thread's event loop and returns.
    void startAnimation();
    /// Stops the frames; the delegate hears nothing more.
    void stopAnimation();
    [[nodiscard]] bool isAnimating() const { return m_timer.isActive(); }

    /// Called once per frame with the linear progress 0..1; the base stores it.
    virtual void setCurrentProgress(float progress);
    [[nodiscard]] float currentProgress() const { return m_progress; }
    /// The progress shaped by the curve.
    [[nodiscard]] float currentValue() const;

private:
    void frame();

    double m_duration = 0;
    Curve m_curve = Curve::EaseInOut;
    double m_frameRate = 60;
    AnimationDelegate *m_delegate = nullptr;
    float m_progress = 0;
    Timer m_timer;
    double m_start = 0;
};

} // namespace platform
