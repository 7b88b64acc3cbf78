// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/edgeclick/ktedgeclickmanager.h"
#include "edgewindows/edgeclick/ktedgeclicksettingviewcontroller.h"

#include "platform/data/userdefaults.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace EdgeClick;

TEST(EdgeClick, StripsFollowTheMaskInTheirOrder)
{
    const platform::Rect frame{{0, 0}, {1440, 900}};
    EXPECT_EQ(stripsForScreen(frame, 12),
              (QList<Strip>{{KTAnchorBottom, {{5, 0}, {1430, 2}}}, {KTAnchorTop, {{5, 899}, {1430, 2}}}}));
    EXPECT_TRUE(stripsForScreen(frame, 0).isEmpty());
    QList<KTAnchor> order;
    for (const Strip &strip : stripsForScreen({{100, -50}, {800, 600}}, 15))
        order << strip.anchor;
    EXPECT_EQ(order, (QList<KTAnchor>{KTAnchorBottom, KTAnchorTop, KTAnchorLeft, KTAnchorRight}));
    EXPECT_EQ(stripsForScreen({{100, -50}, {800, 600}}, kRightEdge).first().rect,
              (platform::Rect{{898, -45}, {2, 590}}));

    EXPECT_EQ(edgeMaskForScreen(3), 0); // missing key
    setEdgeMaskForScreen(1, 0x35);
    EXPECT_EQ(edgeMaskForScreen(1), 5);
}

TEST(EdgeClick, ChooserTogglesKeepOnlyTheFourEdges)
{
    EXPECT_EQ(togglesForMask(5), (EdgeToggles{false, true, true, false}));
    EXPECT_EQ(maskForToggles(togglesForMask(5)), 5);
    EXPECT_EQ(maskForToggles(togglesForMask(0xF3)), 3);
}

TEST(EdgeClick, DragsOfferNotesForTextAndFolderItemsForFolders)
{
    const QString folder = QDir::home().filePath(QStringLiteral("Projects"));
    const QString other = QDir::home().filePath(QStringLiteral("Other"));
    const QString package = QDir::home().filePath(QStringLiteral("Note.rtfd"));
    const QString file = QDir::home().filePath(QStringLiteral("plain.txt"));
    for (const QString &dir : {folder, other, package})
        QDir().mkpath(dir);
    QFile(file).open(QIODevice::WriteOnly);
    const QString saved = QDir::home().filePath(QStringLiteral("Recent.savedSearch"));
    QFile(saved).open(QIODevice::WriteOnly);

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
    EXPECT_EQ(std::get<platform::AttributedString>(contentsForDrop(rtf).first()).string(), QStringLiteral("bold text"));

    QMimeData link;
    link.setUrls({QUrl(QStringLiteral("https://example.org/a"))});
    EXPECT_EQ(kindForDrag(link), DragKind::Note);

    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(kindForDrag(picture), DragKind::None);

    // Two folders make two folder items; a file manager's text of the same paths changes nothing.
    const auto two = files({folder, other, file}, true);
    EXPECT_EQ(kindForDrag(*two), DragKind::FolderItem);
    const QList<KTEdgeContents> items = contentsForDrop(*two);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(std::get<QStringList>(items[0]), QStringList{folder});
    EXPECT_EQ(std::get<QStringList>(items[1]), QStringList{other});

    EXPECT_EQ(kindForDrag(*files({saved}, false)), DragKind::FolderItem);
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
    EdgeStripArming arming;
    QSignalSpy passing(&arming, &EdgeStripArming::passThroughChanged);

    EXPECT_FALSE(arming.click()); // a click before arming is not ours
    arming.enter(true);           // a button held: ignored
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Idle);
    arming.enter(false);
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Entered);
    EXPECT_FALSE(arming.click());
    ASSERT_TRUE(QTest::qWaitFor([&] { return arming.state() == EdgeStripArming::State::Armed; }, 1000));
    EXPECT_TRUE(arming.click());
    EXPECT_EQ(passing.count(), 2); // on while entered, off once armed

    arming.enter(false);
    arming.exit();
    QTest::qWait(100);
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Idle);

    defaults.setBool(true, QStringLiteral("KTDisableNotes"));
    arming.enter(false);
    EXPECT_EQ(arming.state(), EdgeStripArming::State::Idle);
}

TEST(EdgeClick, ManagerMakesStripsPerScreenAndHandsDropsOverAfterTheDrop)
{
    platform::UserDefaults::standard().setInteger(kBottomEdge | kLeftEdge, QStringLiteral("KTEdgeClickWindow-0"));
    QList<std::pair<KTAnchor, QString>> created;
    KTEdgeClickManager manager({[&](KTAnchor anchor, const KTEdgeContents &contents, const QString &) {
                                    const auto *text = std::get_if<QString>(&contents);
                                    created.append({anchor, text ? *text : QString()});
                                },
                                {}});
    ASSERT_EQ(manager.strips().size(), 2);
    EXPECT_EQ(manager.strips().at(0)->anchor(), KTAnchorBottom);

    manager.dropped(KTAnchorLeft, {QStringLiteral("a"), QStringLiteral("b")}, QString());
    EXPECT_TRUE(created.isEmpty()); // not inside the drop
    ASSERT_TRUE(QTest::qWaitFor([&] { return created.size() == 2; }, 1000));
    EXPECT_EQ(created.at(1), (std::pair<KTAnchor, QString>{KTAnchorLeft, QStringLiteral("b")}));

    platform::UserDefaults::standard().setInteger(0, QStringLiteral("KTEdgeClickWindow-0"));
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
    EXPECT_TRUE(first->doneButton()->isVisibleTo(first));
    for (qsizetype i = 1; i < chooser.overlays().size(); ++i)
        EXPECT_FALSE(chooser.overlays().at(i)->doneButton()->isVisibleTo(chooser.overlays().at(i)));

    first->topButton()->setChecked(true);
    QTest::mouseClick(first->doneButton(), Qt::LeftButton);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(first->edgeMask(), 13);
    EXPECT_EQ(edgeMaskForScreen(0), 13);
    for (KTEdgeClickSettingViewController *overlay : chooser.overlays())
        EXPECT_FALSE(overlay->isVisible());
}
