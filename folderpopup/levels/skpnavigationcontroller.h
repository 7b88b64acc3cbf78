// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stack of levels of one folder popup: the root level for the item's folder, and one more for
// each subfolder opened. Only the top level shows. A push grows the new level in from the opened
// entry's rectangle; a pop springs the level below back from twice its size, so that the popped
// level seems to shrink back into its entry. The stack changes at once; the animations only draw.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class SKPNavigationController;

/// What the navigation controller asks of each level.
class SKPNavigationControllerViewController
{
public:
    virtual ~SKPNavigationControllerViewController() = default;

    /// The level's view (owned by the level).
    [[nodiscard]] virtual QWidget *view() const = 0;
    /// The level is on top again because the level above was popped; it may answer the frame (in
    /// the navigation view) of the entry the popped level was opened from.
    virtual std::optional<QRectF> didAppearFromPop() = 0;
    [[nodiscard]] virtual SKPNavigationController *navigationController() const = 0;
    virtual void setNavigationController(SKPNavigationController *controller) = 0;
    /// The level has just been pushed and is on screen.
    virtual void didAppearByPush() {}
    /// The level is about to be removed.
    virtual void willDisappearFromPop() {}
};

class SKPNavigationController : public QObject
{
    Q_OBJECT
public:
    using Level = std::unique_ptr<SKPNavigationControllerViewController>;

    /// The inset of a pushed level's view from every side of the navigation view.
    static constexpr double kInset = 10;
    static constexpr int kAnimationMs = 100;

    /// `view` is the navigation view (the popup's background); none makes a plain one. Owned.
    explicit SKPNavigationController(std::unique_ptr<QWidget> view = nullptr, QObject *parent = nullptr);
    ~SKPNavigationController() override;

    [[nodiscard]] QWidget *view() const { return m_view.get(); }
    /// The levels, root first, top last.
    [[nodiscard]] std::vector<SKPNavigationControllerViewController *> viewControllers() const;
    [[nodiscard]] SKPNavigationControllerViewController *topViewController() const;

    /// Pushes `level`, growing it from `fromRect` (navigation-view coordinates; the empty rectangle
    /// grows it from its centre).
    void pushViewController(Level level, const QRectF &fromRect);
    /// Pops the top level; nothing while fewer than two are stacked.
    void popViewController();
    /// Replaces every level by `level`.
    void setRootViewController(Level level);
    /// Redraws the navigation view for the current colour theme.
    void updateColorTheme();

    /// The anchor the animation scales about, as a fraction of the view's size (y down): the centre
    /// of `rect` in `bounds`; the centre of the view for the empty rectangle; the bottom-left
    /// corner (0, 1) when there is no rectangle.
    [[nodiscard]] static QPointF anchorPoint(const std::optional<QRectF> &rect, const QSizeF &bounds);

    /// The last animation started: the scale it starts from and the anchor (tests read it).
    struct Animation {
        double fromScale = 1;
        QPointF anchor;
    };
    [[nodiscard]] std::optional<Animation> lastAnimation() const { return m_lastAnimation; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void animate(QWidget *view, double fromScale, QPointF anchor);

    std::unique_ptr<QWidget> m_view;
    std::vector<Level> m_stack;
    std::optional<Animation> m_lastAnimation;
};
