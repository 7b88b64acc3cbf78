// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a folder entry as a level and going back, on a real X server (run inside
// tests/e2e/xsession.sh on the xcb platform): the screen changes over the transition, the icon's
// transition window comes and goes, and it ends on the new level (or back on the first one).

#include "folderfixture.h"

#include "folderpopup/levels/skpnavigationcontroller.h"
#include "platform/base/clock.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSet>
#include <QWidget>

namespace {

class TransitionTest : public FolderItemTest
{
protected:
    void SetUp() override
    {
        FolderItemTest::SetUp();
        // The real grid: the transition starts from a drawn cell.
        SKPViewController::setCollectionFactory({});
        if (QGuiApplication::platformName() != u"xcb")
            GTEST_SKIP() << "needs an X server (run inside xsession.sh)";
        // The levels' delays are stepped; the transition's own animation and the X server's
        // drawing run in real time, and the test waits for them with a bound.
        platform::Clock::setCurrent(&m_clock);
    }
    void TearDown() override
    {
        platform::Clock::setCurrent(nullptr);
        FolderItemTest::TearDown();
    }

    /// The popup's picture on screen now.
    QImage grab() const
    {
        QScreen *screen = QGuiApplication::primaryScreen();
        return screen->grabWindow(0, m_frame.x(), m_frame.y(), m_frame.width(), m_frame.height()).toImage();
    }
    /// Top-level windows shown other than the popup (the transition's).
    int transitionWindows() const
    {
        int count = 0;
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += widget->isVisible() && widget != m_window ? 1 : 0;
        return count;
    }
    /// Grabs the popup every 15 ms until a transition window came and went (at most 5 s); answers
    /// how many different pictures it saw and whether such a window was shown.
    std::pair<int, bool> watch()
    {
        QSet<QByteArray> pictures;
        bool sawWindow = false;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            const QImage picture = grab();
            pictures.insert(QByteArray(reinterpret_cast<const char *>(picture.constBits()), picture.sizeInBytes()));
            const bool shown = transitionWindows() > 0;
            sawWindow = sawWindow || shown;
            if (sawWindow && !shown)
                break;
            QTest::qWait(15);
        }
        return {int(pictures.size()), sawWindow};
    }
    /// Waits (at most 5 s) until three grabs 50 ms apart agree: the X server has drawn what was asked.
    QImage settledPicture() const
    {
        QImage last = grab();
        int same = 0;
        waitFor([&] {
            QTest::qWait(50);
            const QImage now = grab();
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        });
        return last;
    }

    platform::VirtualClock m_clock;

    QWidget *m_window = nullptr;
    QRect m_frame;
};

TEST_F(TransitionTest, OpeningAFolderAndGoingBackTransitionOnScreenAndEndOnTheLevel)
{
    ASSERT_TRUE(QDir(folder()).mkdir(QStringLiteral("Inner")));
    makeFile(QStringLiteral("Inner/deep.txt"));
    makeFile(QStringLiteral("a.txt"), 2);
    makeFile(QStringLiteral("b.txt"), 3);
    KTDocument &doc = document();
    SKPNavigationController navigation;
    navigation.pushViewController(std::make_unique<SKPViewController>(QUrl::fromLocalFile(folder()), &doc,
                                                                      std::weak_ptr<SKPIconCache>()),
                                  QRectF());
    m_window = navigation.view();
    m_window->setWindowFlag(Qt::FramelessWindowHint);
    m_window->setGeometry(200, 200, 320, 220);
    m_window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window));
    auto *root = static_cast<SKPViewController *>(navigation.topViewController());
    ASSERT_TRUE(waitFor([&] {
        for (const SKPItemEntryPtr &entry : root->images())
            if (entry->icon.isNull())
                return false;
        return !root->images().isEmpty();
    }));
    m_frame = QRect(m_window->mapToGlobal(QPoint(0, 0)), m_window->size());
    const QImage before = settledPicture();

    int inner = -1;
    for (int i = 0; i < root->numberOfCells(); ++i)
        if (root->itemForIndex(i)->name == u"Inner")
            inner = i;
    ASSERT_GE(inner, 0);
    const QRectF cell = root->collectionView()->frameForItemAtIndex(inner);
    root->openFolder(path(QStringLiteral("Inner")), SKPItemInfo{cell, root->itemForIndex(inner)});
    const auto [openPictures, openWindow] = watch();
    EXPECT_TRUE(openWindow) << "the icon flies off in a window of its own";
    EXPECT_GE(openPictures, 3) << "the screen changes over the transition";
    EXPECT_EQ(transitionWindows(), 0) << "the transition's window goes when it ends";
    ASSERT_EQ(navigation.viewControllers().size(), 2u);
    auto *pushed = static_cast<SKPViewController *>(navigation.topViewController());
    EXPECT_EQ(pushed->folderPath(), path(QStringLiteral("Inner")));
    const QImage opened = settledPicture();
    EXPECT_NE(opened, before) << "the new level is on screen";
    EXPECT_EQ(grab(), opened) << "and stays still once there";

    pushed->back();
    m_clock.advance(SKPViewController::kBackDelay - 0.01);
    EXPECT_EQ(navigation.viewControllers().size(), 2u) << "going back waits for its delay";
    m_clock.advance(0.02);
    EXPECT_EQ(navigation.viewControllers().size(), 1u);
    const auto [backPictures, backWindow] = watch();
    EXPECT_TRUE(backWindow) << "the icon flies back in a window of its own";
    EXPECT_GE(backPictures, 3);
    EXPECT_EQ(transitionWindows(), 0);
    ASSERT_EQ(navigation.viewControllers().size(), 1u);
    const QImage back = settledPicture();
    EXPECT_NE(back, opened) << "the first level is on screen again";
    m_window->hide();
}

} // namespace
