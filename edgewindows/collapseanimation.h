// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two timed animations of the edge windows. Neither moves anything: each turns the frame's
// linear progress into a shaped value for its delegate, which moves the windows and the fold.
//
// CollapseAnimation drives unfolding and folding (and the tab's hiding and showing); its value
// accelerates (the square of the progress) and always reaches the delegate on the main thread.
// ShrinkAnimation drives the spring-back of a tab pulled from its edge; its value overshoots the
// target by up to about 24 % and settles on it.

#include "platform/base/geometry.h"
#include "platform/layers/animation.h"

class CollapseAnimation;
class ShrinkAnimation;

/// What a delegate of a CollapseAnimation hears besides the end.
class CollapseAnimationDelegate
{
public:
    virtual ~CollapseAnimationDelegate() = default;
    virtual void collapseAnimation(CollapseAnimation &animation, double progress) = 0;
};

/// What a delegate of a ShrinkAnimation hears besides the end.
class ShrinkAnimationDelegate
{
public:
    virtual ~ShrinkAnimationDelegate() = default;
    virtual void shrinkAnimation(ShrinkAnimation &animation, double progress) = 0;
};

class CollapseAnimation : public platform::Animation
{
    Q_OBJECT
public:
    /// Non-blocking, ease-in; the delegate (an AnimationDelegate that may also be a
    /// CollapseAnimationDelegate) is not owned.
    explicit CollapseAnimation(platform::AnimationDelegate *delegate = nullptr);

    [[nodiscard]] platform::Point startPoint() const { return m_startPoint; }
    void setStartPoint(platform::Point p) { m_startPoint = p; }
    [[nodiscard]] platform::Point endPoint() const { return m_endPoint; }
    void setEndPoint(platform::Point p) { m_endPoint = p; }
    [[nodiscard]] bool isCollapse() const { return m_isCollapse; }
    void setIsCollapse(bool collapse) { m_isCollapse = collapse; }
    [[nodiscard]] bool avoidMakingKeyWindow() const { return m_avoidMakingKeyWindow; }
    void setAvoidMakingKeyWindow(bool avoid) { m_avoidMakingKeyWindow = avoid; }

    /// Hands p squared to the delegate (on the main thread: from another thread it is queued and
    /// this returns at once), then records p.
    void setCurrentProgress(float progress) override;

private:
    platform::Point m_startPoint;
    platform::Point m_endPoint;
    bool m_isCollapse = false;
    bool m_avoidMakingKeyWindow = false;
};

class ShrinkAnimation : public platform::Animation
{
    Q_OBJECT
public:
    /// Non-blocking, ease-out.
    explicit ShrinkAnimation(platform::AnimationDelegate *delegate = nullptr);

    [[nodiscard]] platform::Point startPoint() const { return m_startPoint; }
    void setStartPoint(platform::Point p) { m_startPoint = p; }
    [[nodiscard]] platform::Point endPoint() const { return m_endPoint; }
    void setEndPoint(platform::Point p) { m_endPoint = p; }

    /// The overshooting value for progress p: 1 - (1 - p)^2 + 0.4 sin(pi p).
    [[nodiscard]] static double valueForProgress(float progress);
    /// Hands that value to the delegate on the calling thread, then records p.
    void setCurrentProgress(float progress) override;

private:
    platform::Point m_startPoint;
    platform::Point m_endPoint;
};
