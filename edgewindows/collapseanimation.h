// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The timing of folds, unfolds, tab slides and the spring-back of a pulled tab. Each animation
// shapes the linear progress of a platform animation and hands the value to its delegate, which
// moves the windows; the animation itself moves nothing. Values reach the delegate on the main
// thread. Destroying an animation stops it; a cleared delegate hears nothing more.

#include "platform/base/geometry.h"
#include "platform/windows/clock.h"

#include <memory>

class CollapseAnimation;
class ShrinkAnimation;

/// What an animation's owner hears; every message is optional.
class KTAnimationDelegate
{
public:
    virtual ~KTAnimationDelegate() = default;
    virtual void collapseAnimationProgressAt(CollapseAnimation *animation, double value)
    {
        (void)animation;
        (void)value;
    }
    virtual void shrinkAnimationProgressAt(ShrinkAnimation *animation, double value)
    {
        (void)animation;
        (void)value;
    }
    /// After the last frame. `animation` is a CollapseAnimation or a ShrinkAnimation.
    virtual void animationDidEnd(void *animation) { (void)animation; }
};

/// The common part: duration, delegate, start and stop.
class KTTimedAnimation
{
public:
    KTTimedAnimation();
    virtual ~KTTimedAnimation() = default;
    KTTimedAnimation(const KTTimedAnimation &) = delete;
    KTTimedAnimation &operator=(const KTTimedAnimation &) = delete;

    void setDuration(double seconds) { m_animation.setDuration(seconds); }
    [[nodiscard]] double duration() const { return m_animation.duration(); }
    void setDelegate(KTAnimationDelegate *delegate) { m_delegate = delegate; }
    [[nodiscard]] KTAnimationDelegate *delegate() const { return m_delegate; }
    /// Starts at once and returns; frames follow on the event loop.
    void startAnimation() { m_animation.start(); }
    void stopAnimation() { m_animation.stop(); }
    [[nodiscard]] bool isAnimating() const { return m_animation.isAnimating(); }

    /// One frame at platform progress `p` (0 to 1): tells the delegate the shaped value.
    virtual void setCurrentProgress(double p) = 0;

protected:
    KTAnimationDelegate *m_delegate = nullptr;

private:
    platform::Animation m_animation;
};

/// Unfolding, folding, hiding and showing: the delegate gets p squared.
class CollapseAnimation final : public KTTimedAnimation
{
public:
    CollapseAnimation() = default;
    explicit CollapseAnimation(KTAnimationDelegate *delegate) { setDelegate(delegate); }

    platform::Point startPoint;
    platform::Point endPoint;
    bool isCollapse = false;
    bool avoidMakingKeyWindow = false;

    void setCurrentProgress(double p) override;
    [[nodiscard]] static double valueAt(double p);

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

/// The spring-back of a pulled tab: overshoots to about 1.235 and settles on 1.
class ShrinkAnimation final : public KTTimedAnimation
{
public:
    explicit ShrinkAnimation(KTAnimationDelegate *delegate = nullptr) { setDelegate(delegate); }

    platform::Point startPoint;
    platform::Point endPoint;

    void setCurrentProgress(double p) override;
    [[nodiscard]] static double valueAt(double p);
};
