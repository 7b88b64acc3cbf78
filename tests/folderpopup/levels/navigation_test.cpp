// SPDX-License-Identifier: GPL-3.0-or-later
// The navigation stack with levels that record what they are told.

#include "folderpopup/levels/skpnavigationcontroller.h"

#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

class FakeLevel : public SKPNavigationControllerViewController
{
public:
    FakeLevel(QString name, QStringList &log) : m_name(std::move(name)), m_log(log) {}
    [[nodiscard]] QWidget *view() const override { return m_view.get(); }
    std::optional<QRectF> didAppearFromPop() override
    {
        m_log << m_name + QStringLiteral(":didAppearFromPop");
        return answer;
    }
    [[nodiscard]] SKPNavigationController *navigationController() const override { return m_navigation; }
    void setNavigationController(SKPNavigationController *controller) override
    {
        m_log << m_name + (controller ? QStringLiteral(":set") : QStringLiteral(":unset"));
        m_navigation = controller;
    }
    void didAppearByPush() override { m_log << m_name + QStringLiteral(":didAppearByPush"); }
    void willDisappearFromPop() override { m_log << m_name + QStringLiteral(":willDisappearFromPop"); }

    std::optional<QRectF> answer;

private:
    QString m_name;
    QStringList &m_log;
    std::unique_ptr<QWidget> m_view = std::make_unique<QWidget>();
    SKPNavigationController *m_navigation = nullptr;
};

} // namespace

TEST(Navigation, PushPopAndReplaceTellTheLevelsInOrder)
{
    QStringList log;
    SKPNavigationController navigation;
    // This size gives the numbers below: an inset of 10 leaves 280 x 180, and the anchors are
    // fractions of 300 and 200.
    navigation.view()->resize(300, 200);
    navigation.pushViewController(std::make_unique<FakeLevel>(QStringLiteral("root"), log), {});
    EXPECT_EQ(log, (QStringList{"root:set", "root:didAppearByPush"}));
    // This raw pointer stays good because the root level, which owns the widget, remains on the
    // stack until setRootViewController.
    QWidget *rootView = navigation.topViewController()->view();
    EXPECT_EQ(rootView->geometry(), QRect(10, 10, 280, 180)) << "inset 10 on every side";

    log.clear();
    navigation.popViewController();
    EXPECT_TRUE(log.isEmpty()) << "the root alone is never popped";
    EXPECT_EQ(navigation.viewControllers().size(), 1u);

    navigation.pushViewController(std::make_unique<FakeLevel>(QStringLiteral("sub"), log), QRectF(40, 20, 60, 40));
    EXPECT_EQ(navigation.lastAnimation()->fromScale, 0.75);
    // The anchor is the centre of the pushed rectangle, (40 + 60/2, 20 + 40/2) = (70, 40), divided
    // by the view's size.
    EXPECT_EQ(navigation.lastAnimation()->anchor, QPointF(70.0 / 300, 40.0 / 200));
    // The popup was resized while the root was hidden: it takes the popped level's frame.
    QWidget *subView = navigation.topViewController()->view();
    subView->setGeometry(5, 5, 100, 100);
    log.clear();
    navigation.popViewController();
    EXPECT_EQ(log, (QStringList{"sub:willDisappearFromPop", "sub:unset", "root:didAppearFromPop"}));
    EXPECT_EQ(rootView->geometry(), QRect(5, 5, 100, 100));
    EXPECT_EQ(navigation.lastAnimation()->fromScale, 2.0);

    log.clear();
    // A second level makes the replacement below dismiss a whole stack; the log is cleared again
    // to drop the push's own lines.
    navigation.pushViewController(std::make_unique<FakeLevel>(QStringLiteral("sub2"), log), {});
    log.clear();
    navigation.setRootViewController(std::make_unique<FakeLevel>(QStringLiteral("new"), log));
    // The old levels leave from the bottom up, each told before it loses its controller, and the
    // new root is attached only after that.
    EXPECT_EQ(log, (QStringList{"root:willDisappearFromPop", "root:unset", "sub2:willDisappearFromPop", "sub2:unset",
                                "new:set", "new:didAppearByPush"}));
    EXPECT_EQ(navigation.viewControllers().size(), 1u);
    EXPECT_EQ(navigation.lastAnimation()->anchor, QPointF(0.5, 0.5)) << "a new root grows from the centre";
}

TEST(Navigation, PopScalesAboutTheEntryTheCentreOrTheCorner)
{
    QStringList log;
    SKPNavigationController navigation;
    navigation.view()->resize(200, 100);
    auto root = std::make_unique<FakeLevel>(QStringLiteral("root"), log);
    // The controller owns the root once it is moved in; this pointer stays valid because the root
    // is never popped here.
    FakeLevel *r = root.get();
    navigation.pushViewController(std::move(root), {});
    // The first answer's centre (50, 25) in a 200 x 100 view gives (0.25, 0.25), while an empty
    // rectangle gives the view's centre.
    struct Case {
        std::optional<QRectF> answer;
        QPointF anchor;
    } const cases[] = {
        {QRectF(0, 0, 100, 50), {0.25, 0.25}},
        {QRectF(), {0.5, 0.5}},
        // Nothing answered: the bottom-left corner.
        {std::nullopt, {0, 1}},
    };
    for (const Case &c : cases) {
        navigation.pushViewController(std::make_unique<FakeLevel>(QStringLiteral("sub"), log), {});
        // Set before the pop, because the controller asks for the answer while popping.
        r->answer = c.answer;
        navigation.popViewController();
        EXPECT_EQ(navigation.lastAnimation()->anchor, c.anchor);
    }
}
