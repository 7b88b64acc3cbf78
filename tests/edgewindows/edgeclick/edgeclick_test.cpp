// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/edgeclick/ktedgeclickmanager.h"
#include "edgewindows/edgeclick/ktedgeclicksettingviewcontroller.h"

#include "platform/data/userdefaults.h"
#include "platform/input/pointermonitor.h"
#include "platform/screens/screen.h"
#include "platform/base/clock.h"
#include "tests/fakes/logcapture.h"
#include "tests/fakes/testservices.h"
#include "themes/thememanager.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace EdgeClick;

namespace {

/// Virtual time for one test: the strips' delays and the pointer watch step only when told.
struct SteppedTime {
    // The clock is installed for the whole process while this object lives, so tests declare it
    // ahead of the arming or the manager they time. Locals are destroyed in reverse order, so
    // those objects go while their clock still exists.
    SteppedTime() { platform::Clock::setCurrent(&clock); }
    // The destructor's body runs before its members are destroyed, so the process lets go of the
    // pointer before the clock behind it is gone.
    ~SteppedTime() { platform::Clock::setCurrent(nullptr); }
    // A copy would hold a clock that was never installed, and its destructor would take the
    // installed one away early.
    SteppedTime(const SteppedTime &) = delete;
    SteppedTime &operator=(const SteppedTime &) = delete;
    platform::VirtualClock clock;
};

} // namespace

// The mask's bits are left 1, right 2, bottom 4 and top 8, and the y axis points up. The order of
// the strips is not the order of the bits.
TEST(EdgeClick, StripsFollowTheMaskInTheirOrder)
{
    const platform::Rect frame{{0, 0}, {1440, 900}};
    // Mask 12 is 4 + 8. Strips are 2 points thick and stop 5 points short of each end, so 1440 -
    // 10 = 1430. The top one starts at 900 - 1 = 899 and thus reaches one point past the frame.
    EXPECT_EQ(stripsForScreen(frame, 12),
              (QList<Strip>{{KTAnchorBottom, {{5, 0}, {1430, 2}}}, {KTAnchorTop, {{5, 899}, {1430, 2}}}}));
    EXPECT_TRUE(stripsForScreen(frame, 0).isEmpty());
    QList<KTAnchor> order;
    for (const Strip &strip : stripsForScreen({{100, -50}, {800, 600}}, 15))
        order << strip.anchor;
    EXPECT_EQ(order, (QList<KTAnchor>{KTAnchorBottom, KTAnchorTop, KTAnchorLeft, KTAnchorRight}));
    // On a screen away from the origin: x = 100 + 800 - 2 = 898, y = -50 + 5 = -45 and the height
    // is 600 - 10 = 590.
    EXPECT_EQ(stripsForScreen({{100, -50}, {800, 600}}, kRightEdge).first().rect,
              (platform::Rect{{898, -45}, {2, 590}}));

    EXPECT_EQ(edgeMaskForScreen(3), 0); // missing key
    setEdgeMaskForScreen(1, 0x35);
    // 0x35 is 0011 0101 in binary. Only the low four bits name edges, which leaves 4 + 1, bottom
    // and left.
    EXPECT_EQ(edgeMaskForScreen(1), 5);
}

TEST(EdgeClick, ChooserTogglesKeepOnlyTheFourEdges)
{
    EXPECT_EQ(togglesForMask(5), (EdgeToggles{false, true, true, false}));
    EXPECT_EQ(maskForToggles(togglesForMask(5)), 5);
    // 0xF3 keeps its low bits 0011, left and right. The high bits have no toggle, so they are lost
    // on the way through.
    EXPECT_EQ(maskForToggles(togglesForMask(0xF3)), 3);
}

TEST(EdgeClick, DragsOfferNotesForTextAndFolderItemsForFolders)
{
    const QString folder = QDir::home().filePath(QStringLiteral("Projects"));
    const QString other = QDir::home().filePath(QStringLiteral("Other"));
    const QString package = QDir::home().filePath(QStringLiteral("Note.rtfd"));
    const QString file = QDir::home().filePath(QStringLiteral("plain.txt"));
    // The folders and files are really made, so that they differ on disk and not just by name.
    for (const QString &dir : {folder, other, package})
        QDir().mkpath(dir);
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    const QString saved = QDir::home().filePath(QStringLiteral("Recent.savedSearch"));
    QFile(saved).open(QIODevice::WriteOnly);

    // Builds the data of a file drag. With asText the same URLs are also given as lines of text,
    // which must not turn the drag into a note.
    const auto files = [](const QStringList &paths, bool asText) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        if (asText) {
            QStringList lines;
            for (const QUrl &u : urls)
                lines << u.toString();
            data->setText(lines.join(u'\n'));
        }
        return data;
    };

    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_EQ(kindForDrag(text), DragKind::Note);
    ASSERT_EQ(contentsForDrop(text).size(), 1);
    EXPECT_EQ(std::get<QString>(contentsForDrop(text).first()), QStringLiteral("hello"));

    QMimeData rtf;
    rtf.setData(QStringLiteral("text/rtf"), "{\\rtf1\\ansi {\\b bold} text}");
    ASSERT_EQ(contentsForDrop(rtf).size(), 1);
    // The rich text is parsed, so the string holds the words without the braces and control words.
    EXPECT_EQ(std::get<platform::AttributedString>(contentsForDrop(rtf).first()).string(), QStringLiteral("bold text"));

    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/a"))});
    // A web address makes a note, while the local file URLs below are judged by what they point
    // to.
    EXPECT_EQ(kindForDrag(link), DragKind::Note);

    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(kindForDrag(picture), DragKind::None);

    // Two folders make two folder items; a file manager's text of the same paths changes nothing.
    const auto two = files({folder, other, file}, true);
    EXPECT_EQ(kindForDrag(*two), DragKind::FolderItem);
    const QList<KTEdgeContents> items = contentsForDrop(*two);
    // Three paths went in. The plain file is passed over without spoiling the drag, and the two
    // folders keep their order.
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(std::get<QStringList>(items[0]), QStringList{folder});
    EXPECT_EQ(std::get<QStringList>(items[1]), QStringList{other});

    // A saved search is a file on disk but counts as a folder here.
    EXPECT_EQ(kindForDrag(*files({saved}, false)), DragKind::FolderItem);
    // A package is a directory on disk but does not count as a folder. Its URL is present as text
    // too, and still no note is offered.
    EXPECT_EQ(kindForDrag(*files({package}, true)), DragKind::None);
    EXPECT_EQ(kindForDrag(*files({file}, false)), DragKind::None);
    EXPECT_TRUE(contentsForDrop(*files({package, file}, false)).isEmpty());

    platform::UserDefaults::standard().setBool(true, QStringLiteral("KTMiniSKP"));
    EXPECT_EQ(folderItemThemeKey(), QStringLiteral("miniktskp"));
}

TEST(EdgeClick, StripArmsAfterTheDelayUnlessNotesAreDisabled)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setObject(0.05, QStringLiteral("KTClickDelay"));
    SteppedTime time;
    EdgeStripArming arming;
    QSignalSpy passing(&arming, &EdgeStripArming::passThroughChanged);

    EXPECT_FALSE(arming.click()); // a click before arming is not ours
    arming.enter(true);           // a button held: ignored
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Idle);
    arming.enter(false);
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Entered);
    EXPECT_FALSE(arming.click());
    time.clock.advance(0.04);
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Entered);
    // 0.04 + 0.01 reaches the 0.05 s delay exactly, and that is enough to arm.
    time.clock.advance(0.01);
    ASSERT_EQ(arming.state(), EdgeStripArming::State::Armed);
    EXPECT_TRUE(arming.click());
    // The count also shows that the enter with a button held, the refused clicks and the accepted
    // one emit nothing.
    EXPECT_EQ(passing.count(), 2); // on while entered, off once armed

    arming.enter(false);
    arming.exit();
    // A second is twenty times the delay. Had exit() left the delay running, the strip would arm
    // with the pointer gone.
    time.clock.advance(1);
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Idle);

    // The setting is changed on an arming that already exists, so it has to be looked up at
    // enter() and not just at construction.
    defaults.setBool(true, QStringLiteral("KTDisableNotes"));
    arming.enter(false);
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Idle);
}

TEST(EdgeClick, ManagerMakesStripsPerScreenAndHandsDropsOverAfterTheDrop)
{
    // Stored before the manager is built, since its constructor already makes the strips. The
    // number at the end of the key is the screen's index.
    platform::UserDefaults::standard().setInteger(kBottomEdge | kLeftEdge, QStringLiteral("KTEdgeClickWindow-0"));
    QList<std::pair<KTAnchor, QString>> created;
    KTEdgeClickManager manager({[&](KTAnchor anchor, const KTEdgeContents &contents, const QString &) {
                                    // Contents may be text, attributed text or folder paths.
                                    // Anything but plain text would be recorded as an empty
                                    // string.
                                    const auto *text = std::get_if<QString>(&contents);
                                    created.append({anchor, text ? *text : QString()});
                                },
                                {}});
    ASSERT_EQ(manager.strips().size(), 2);
    EXPECT_EQ(manager.strips().at(0)->anchor(), KTAnchorBottom);

    manager.dropped(KTAnchorLeft, {QStringLiteral("a"), QStringLiteral("b")}, QString());
    EXPECT_TRUE(created.isEmpty()); // not inside the drop
    // The delegate is called from the event loop, which qWaitFor keeps running. It gets one call
    // for each item, in the order dropped.
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.size() == 2; }, 1000));
    EXPECT_EQ(created.at(1), (std::pair<KTAnchor, QString>{KTAnchorLeft, QStringLiteral("b")}));

    platform::UserDefaults::standard().setInteger(0, QStringLiteral("KTEdgeClickWindow-0"));
    // The manager reads the mask again here, and a mask of 0 leaves the screen without strips.
    manager.screenUpdated();
    EXPECT_TRUE(manager.strips().isEmpty());
}

TEST(EdgeChooser, OverlaysShowTheStoredEdgesAndTheFirstScreensDoneEndsAll)
{
    platform::UserDefaults::standard().setInteger(0x35, QStringLiteral("KTEdgeClickWindow-0")); // bits above 8 too
    int finished = 0;
    EdgeChooser chooser([&] { ++finished; });
    chooser.show();
    ASSERT_EQ(chooser.overlays().size(), 3);
    KTEdgeClickSettingViewController *first = chooser.overlays().first();
    EXPECT_TRUE(first->leftButton()->isChecked());
    EXPECT_TRUE(first->bottomButton()->isChecked());
    EXPECT_FALSE(first->topButton()->isChecked());
    EXPECT_FALSE(first->rightButton()->isChecked());
    // isVisibleTo() asks whether the button would show if its overlay did, so the check does not
    // depend on the window being on screen.
    EXPECT_TRUE(first->doneButton()->isVisibleTo(first));
    for (qsizetype i = 1; i < chooser.overlays().size(); ++i)
        EXPECT_FALSE(chooser.overlays().at(i)->doneButton()->isVisibleTo(chooser.overlays().at(i)));

    first->topButton()->setChecked(true);
    QTest::mouseClick(first->doneButton(), Qt::LeftButton);
    EXPECT_EQ(finished, 1);
    // Left 1 + bottom 4 + the newly checked top 8. The stray bits of 0x35 are not carried into the
    // new mask.
    EXPECT_EQ(first->edgeMask(), 13);
    EXPECT_EQ(edgeMaskForScreen(0), 13);
    // Finishing hides the overlays but keeps them, so the pointers are still good for these
    // checks.
    for (KTEdgeClickSettingViewController *overlay : chooser.overlays())
        EXPECT_FALSE(overlay->isVisible());
}

TEST(EdgeClick, ImagesTurnByWholeQuartersWithoutLoss)
{
    // 4 x 2 pixels, the top-left one marked (image coordinates, y down).
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    image.setPixelColor(0, 0, Qt::red);
    struct Case {
        // Angles beyond a turn or below zero stand for the same quarter: 450 is 360 + 90, and -90
        // equals 270.
        float degrees;
        QSize size;
        // For a picture w by h, a quarter turn takes (x, y) to (y, w - 1 - x), so (0, 0) lands on
        // (0, 3). The opposite turn gives (h - 1 - y, x), here (1, 0), and a half turn gives (3,
        // 1).
        QPoint marked;
    };
    // Counter-clockwise on screen: a quarter turn takes the top-left corner to the bottom left.
    for (const Case &c : {Case{90, {2, 4}, {0, 3}}, Case{450, {2, 4}, {0, 3}}, Case{-90, {2, 4}, {1, 0}},
                          Case{270, {2, 4}, {1, 0}}, Case{180, {4, 2}, {3, 1}}, Case{-180, {4, 2}, {3, 1}}}) {
        // A fresh capture for each case, so a warning is charged to the angle that caused it.
        skptest::LogCapture log;
        const QImage turned = imageRotated(image, c.degrees);
        EXPECT_FALSE(log.contains(QStringLiteral("only been tested"))) << c.degrees;
        ASSERT_EQ(turned.size(), c.size) << c.degrees;
        EXPECT_EQ(turned.pixelColor(c.marked), QColor(Qt::red)) << c.degrees;
        // Exactly one pure red pixel may remain: smoothing would blend it and a bad copy could
        // repeat or lose it.
        int red = 0;
        for (int y = 0; y < turned.height(); ++y)
            for (int x = 0; x < turned.width(); ++x)
                red += turned.pixelColor(x, y) == QColor(Qt::red);
        EXPECT_EQ(red, 1) << c.degrees;
    }
    // Equal addresses mean that the pixel data is shared, not copied. constBits() is used because
    // bits() would detach it.
    EXPECT_EQ(imageRotated(image, 360).constBits(), image.constBits()); // the image itself
}

TEST(EdgeClick, OddAnglesWarnAndDrawOntoALargerSquare)
{
    QImage image(30, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    skptest::LogCapture log;
    const QImage turned = imageRotated(image, 45);
    EXPECT_TRUE(log.contains(
        QStringLiteral("This code has only been tested for multiples of 90 degrees. (TODO: test and remove this line)")));
    // The diagonal of 30 x 10 is about 31.6, so the turned picture fits in the square around its
    // centre and leaves the corners transparent.
    EXPECT_EQ(turned.size(), QSize(50, 50));
    EXPECT_EQ(turned.pixelColor(25, 25), QColor(Qt::blue));
    EXPECT_EQ(turned.pixelColor(0, 0).alpha(), 0);
}

TEST(EdgeClick, PreviewSitsCentredOnThePointerWithItsEdgeSideThere)
{
    const platform::Point p{500, 300};
    const platform::Size size{60, 20};
    struct Case {
        KTAnchor anchor;
        platform::Point origin;
    };
    // The last argument, 4, is how far the edge side reaches past the pointer. Bottom: 500 - 60 /
    // 2 = 470 and 300 - 4 = 296. Top: 300 - 20 + 4 = 284. Left: 500 - 4 = 496. Right: 500 - 60 + 4
    // = 444.
    for (const Case &c : {Case{KTAnchorBottom, {470, 296}}, Case{KTAnchorTop, {470, 284}},
                          Case{KTAnchorLeft, {496, 290}}, Case{KTAnchorRight, {444, 290}}})
        EXPECT_EQ(previewOrigin(c.anchor, p, size, 4), c.origin) << c.anchor;

    // Without a theme's picture the placeholder turns to face the edge.
    const QImage bottom = previewImage(nullptr, KTAnchorBottom);
    ASSERT_FALSE(bottom.isNull());
    // Left is a quarter turn from bottom, so width and height change places. Top is a half turn
    // and keeps the size.
    EXPECT_EQ(previewImage(nullptr, KTAnchorLeft).size(), bottom.size().transposed());
    EXPECT_EQ(previewImage(nullptr, KTAnchorTop).size(), bottom.size());
}

TEST(EdgeClick, DormantStripsShowOnlyWhenArmedOrDraggedTo)
{
    skptest::TestServices services;
    services.installThemes();
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    defaults.setObject(0.05, QStringLiteral("KTClickDelay"));
    defaults.setInteger(kBottomEdge, QStringLiteral("KTEdgeClickWindow-0"));
    SteppedTime time;
    int clicks = 0;
    KTEdgeClickManager manager({[&](KTAnchor, const KTEdgeContents &, const QString &) { ++clicks; }, {}});
    ASSERT_EQ(manager.strips().size(), 1);
    EdgeStripWindow *strip = manager.strips().first();
    strip->setDormant(true);
    EXPECT_FALSE(strip->isVisible());

    const platform::Rect frame = platform::Screen::screens().first().frame();
    // One point above the bottom lies within the 2-point strip, and 100 points in clears its
    // 5-point inset. The other point is well above it.
    const platform::Point onEdge{frame.x() + 100, frame.y() + 1};
    const platform::Point away{frame.x() + 100, frame.y() + 50};

    // Resting on the edge: hidden while the delay runs, then shown with the preview.
    strip->watchPointer(onEdge, Qt::NoButton);
    EXPECT_EQ(strip->arming().state(), EdgeStripArming::State::Entered);
    EXPECT_FALSE(strip->isVisible());
    time.clock.advance(0.05);
    ASSERT_TRUE(strip->isVisible());
    ASSERT_NE(strip->preview(), nullptr);
    EXPECT_FALSE(strip->preview()->image().isNull());
    EXPECT_TRUE(strip->preview()->effectiveInputRegion().isEmpty()); // never takes the pointer

    // A click on the armed strip makes the item and the strip goes back off the screen.
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(50, 1));
    // The item is made within the click itself, unlike a drop, which waits for the event loop.
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(strip->isVisible());
    EXPECT_EQ(strip->preview(), nullptr);

    // Leaving before the delay passes: nothing shows.
    strip->watchPointer(onEdge, Qt::NoButton);
    strip->watchPointer(away, Qt::NoButton);
    time.clock.advance(1);
    EXPECT_EQ(strip->arming().state(), EdgeStripArming::State::Idle);
    EXPECT_FALSE(strip->isVisible());

    // A drag coming to the edge finds the strip there, without arming it, until the button is let go.
    strip->watchPointer(onEdge, Qt::LeftButton);
    // A hidden window cannot take a drop, so the strip must be on screen before the drag arrives.
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->arming().state(), EdgeStripArming::State::Idle);
    strip->watchPointer(onEdge, Qt::NoButton);
    EXPECT_FALSE(strip->isVisible());
    // The pointer still rests on the edge, but letting go there does not start the delay. The
    // state would be Entered if it did.
    EXPECT_EQ(strip->arming().state(), EdgeStripArming::State::Idle);
}

TEST(EdgeClick, AStripLettingClicksPassHearsTheLeaveFromThePointersNextMoveOnly)
{
    platform::UserDefaults &defaults = platform::UserDefaults::standard();
    // A delay this long keeps the strip from arming during the second that passes below.
    defaults.setObject(5.0, QStringLiteral("KTClickDelay"));
    defaults.setInteger(kBottomEdge, QStringLiteral("KTEdgeClickWindow-0"));
    SteppedTime time;
    KTEdgeClickManager manager(KTEdgeClickManager::Delegate{});
    ASSERT_EQ(manager.strips().size(), 1);
    EdgeStripWindow *strip = manager.strips().first();
    strip->setDormant(false);
    // Only the difference is checked later, as other watchers may already be counted.
    const int watching = platform::PointerMonitor::activeCount();

    // The real cursor is moved as well, because the event's positions are made up and
    // pointerChanged() hands over none.
    QCursor::setPos(strip->geometry().center());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(strip, &enter);
    ASSERT_EQ(strip->arming().state(), EdgeStripArming::State::Entered);
    // While clicks pass through it, the strip cannot count on a leave event of its own, so
    // entering starts one pointer watch.
    EXPECT_EQ(platform::PointerMonitor::activeCount(), watching + 1);

    // The pointer goes away: nothing polls, so the strip hears of it with the next move.
    QCursor::setPos(strip->geometry().center() - QPoint(0, 300));
    time.clock.advance(1);
    EXPECT_EQ(strip->arming().state(), EdgeStripArming::State::Entered);
    platform::PointerMonitor::pointerChanged();
    // The reported move is acted on within one interval of virtual time, not inside
    // pointerChanged() as far as callers may rely on.
    time.clock.advance(platform::PointerMonitor::kInterval);
    ASSERT_EQ(strip->arming().state(), EdgeStripArming::State::Idle);
    // The watch ends with the leave; one left behind would add up with every visit to the edge.
    EXPECT_EQ(platform::PointerMonitor::activeCount(), watching);
}
