// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/appdelegate.h"
#include "app/statusicon.h"

#include "edgewindows/edgeclick/ktedgeclickmanager.h"
#include "edgewindows/edgeclick/ktedgeclicksettingviewcontroller.h"
#include "platform/data/userdefaults.h"
#include "tests/app/appfixture.h"

#include <QTest>

namespace {

// Checks that the application delegate serves as the shared actions during its lifetime, that the
// edge chooser turns checked edges into strips, and that the status icon is placed and drawn
// sharply. The fixture builds delegates on the document controller of its base class, with
// shortcuts that are only recorded and questions that are answered at once. A delegate holds on to
// that controller, so each test keeps it in a local variable that ends before TearDown() destroys
// the documents. The status icon tests need none of this and run without the fixture.
class ApplicationActionsTest : public skptest::AppTest
{
protected:
    std::unique_ptr<AppDelegate> makeDelegate()
    {
        AppDelegateOptions options;
        options.globalShortcuts = platform::GlobalShortcuts::createRecording();
        options.welcomeDelayMs = 60'000;
        options.fullscreenWatcher = std::make_unique<platform::FullscreenWatcher>();
        options.ask = [](const QString &, const QString &, const QStringList &) { return 0; };
        return std::make_unique<AppDelegate>(*m_documents, std::move(options));
    }
};

} // namespace

TEST_F(ApplicationActionsTest, TheDelegateIsTheSharedActionsWhileItLives)
{
    EXPECT_EQ(ApplicationActions::shared(), nullptr);
    {
        auto delegate = makeDelegate();
        EXPECT_EQ(ApplicationActions::shared(), delegate.get());
    }
    EXPECT_EQ(ApplicationActions::shared(), nullptr);
}

TEST_F(ApplicationActionsTest, TheEdgeChooserStoresTheEdgesAndRebuildsTheStripsOnce)
{
    // Stored before the delegate launches, so that the launch starts without a strip and the two
    // counted at the end can only come from the chooser.
    platform::UserDefaults::standard().setInteger(0, QStringLiteral("KTEdgeClickWindow-0"));
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    ASSERT_NE(delegate->edgeClickManager(), nullptr);
    EXPECT_TRUE(delegate->edgeClickManager()->strips().isEmpty());

    int finished = 0;
    // The two callbacks count differently, so the final value tells which ran: 1 means the first
    // ran once and the second, which adds 100, never did.
    ApplicationActions::shared()->chooseEdges([&] { ++finished; });
    EdgeChooser *chooser = delegate->edgeChooser();
    ASSERT_NE(chooser, nullptr);
    // Asked again while shown: the same chooser stays.
    ApplicationActions::shared()->chooseEdges([&] { finished += 100; });
    EXPECT_EQ(delegate->edgeChooser(), chooser);

    KTEdgeClickSettingViewController *first = chooser->overlays().first();
    first->bottomButton()->setChecked(true);
    first->topButton()->setChecked(true);
    QTest::mouseClick(first->doneButton(), Qt::LeftButton);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(delegate->edgeClickManager()->strips().size(), 2);
    // The chooser may still exist when the click returns, so this polls while events are
    // processed.
    QTRY_COMPARE(delegate->edgeChooser(), nullptr);
}

TEST(StatusIcon, TheSmallFormIsCentredInsideTheSlotAtEverySize)
{
    for (const int side : {16, 22, 24, 44, 64}) {
        const QSize slot(side, side);
        EXPECT_EQ(StatusIcon::pictureRect(slot, false), QRect(QPoint(), slot));
        const QRect mini = StatusIcon::pictureRect(slot, true);
        EXPECT_LT(mini.width(), side);
        // QRect::center() rounds down to whole pixels: a slot of 16 has its centre at (7, 7), and
        // the small form must land on the same pixel.
        EXPECT_EQ(mini.center(), QRect(QPoint(), slot).center()) << side;
    }
}

TEST(StatusIcon, IsRenderedAtTheAskedPixelSizeNotScaledFromABitmap)
{
    // A square filling its picture: rendered at the pixel size it stays solid to its last pixel,
    // where a bitmap scaled up would blur its border.
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
        <rect width="16" height="16" fill="#ff0000"/></svg>)";
    for (const bool mini : {false, true}) {
        const QIcon icon = StatusIcon::make(mini, svg);
        ASSERT_FALSE(icon.isNull());
        for (const qreal scale : {1.0, 2.0, 3.0}) {
            const QPixmap pixmap = icon.pixmap(QSize(22, 22), scale);
            const QImage image = pixmap.toImage();
            ASSERT_EQ(image.size(), QSize(22, 22) * scale) << scale;
            // The rectangle is worked out from the pixel size, not the logical one: at scale 3 the
            // 22 by 22 icon is an image of 66 by 66.
            const QRect picture = StatusIcon::pictureRect(image.size(), mini);
            // Inside the picture, solid red to its very edge; outside it, clear.
            EXPECT_EQ(image.pixelColor(picture.topLeft()), QColor(Qt::red)) << mini << scale;
            EXPECT_EQ(image.pixelColor(picture.bottomRight()), QColor(Qt::red)) << mini << scale;
            if (mini) {
                // Only the small form has a pixel diagonally outside its corner. The full form
                // starts at (0, 0), where this point would lie outside the image.
                EXPECT_EQ(image.pixelColor(picture.topLeft() - QPoint(1, 1)).alpha(), 0) << scale;
            }
        }
    }
    EXPECT_TRUE(StatusIcon::make(false, QByteArray("not a picture")).pixmap(QSize(22, 22)).toImage().pixelColor(0, 0).alpha() == 0);
}
