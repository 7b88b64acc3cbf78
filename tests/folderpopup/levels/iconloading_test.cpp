// SPDX-License-Identifier: GPL-3.0-or-later
// Icons of a level's entries: asked for at the sharpest screen's pixels, made once per entry while
// a load is in flight, shared through the item's cache, and for links optionally from the target.

#include "folderfixture.h"

#include "platform/base/clock.h"

#include <QFileInfo>
#include <QMutex>
#include <QSemaphore>

// Replaces the thumbnail maker with one that notes every request and answers at once, then checks
// which icons a level asks for and where they end up. Asking a level for a cell starts a load on a
// worker; the result comes back through the event loop into the entry and, if the level has one,
// the shared cache. The maker runs off the main thread, so the list of requests is guarded by a
// mutex. Maker, screen scale and the link setting are shared by the whole process and must not
// leak from one test to another.
class IconLoadingTest : public FolderItemTest
{
protected:
    void SetUp() override
    {
        FolderItemTest::SetUp();
        SKPIconLoader::setThumbnailMakerForTesting([this](const QString &source, QSize pixels) -> std::optional<QImage> {
            QMutexLocker lock(&m_mutex);
            // Noted as name@width, such as pic.png@128 for a request 128 pixels wide, so one
            // string shows both the source and the size.
            requests << QStringLiteral("%1@%2").arg(QFileInfo(source).fileName()).arg(pixels.width());
            // Files other than .png get no thumbnail. Their entries still end up with an icon, but
            // not a red one, which lets the tests tell the two apart.
            if (!source.endsWith(QStringLiteral(".png")))
                return std::nullopt;
            QImage image(pixels, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        });
    }
    void TearDown() override
    {
        SKPIconLoader::setMaxScreenScaleForTesting({});
        Settings::shared().setBool(QStringLiteral("KTGetOriginalIcon"), false);
        FolderItemTest::TearDown();
    }
    // Waits for the running loads, delivers their results, then hands out the requests noted so
    // far and empties the list, so the next call reports only new ones.
    QStringList takeRequests()
    {
        SKPIconLoader::iconLoadingQueue().waitForDone();
        // Must follow the wait: a finished worker only posts its result, and the entries and the
        // cache change when the main thread handles it.
        QCoreApplication::processEvents();
        QMutexLocker lock(&m_mutex);
        QStringList list = requests;
        requests.clear();
        // Workers finish in no fixed order, so the list is sorted before it is compared.
        list.sort();
        return list;
    }
    QMutex m_mutex;
    QStringList requests;
};

TEST_F(IconLoadingTest, LoadsAtTheSharpestScreensPixelsOnceAndSharesThemThroughTheCache)
{
    SKPIconLoader::setMaxScreenScaleForTesting([] { return 2.0; });
    makeFile(QStringLiteral("pic.png"));
    makeFile(QStringLiteral("doc.txt"));
    auto cache = std::make_shared<SKPIconCache>();
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), cache);
    const int edge = SKPViewController::iconWidth();
    // Three rounds over two entries make six calls before any result has been delivered, yet only
    // two requests are expected.
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < int(listedImages(level).size()); ++i)
            (void)level.cellForIndex(i);
    }
    // Requests while a load is in flight do not queue another.
    EXPECT_EQ(takeRequests(), (QStringList{QStringLiteral("doc.txt@%1").arg(2 * edge), QStringLiteral("pic.png@%1").arg(2 * edge)}));
    for (const SKPItemEntryPtr &entry : listedImages(level))
        EXPECT_FALSE(entry->icon.isNull()) << qPrintable(entry->name);
    EXPECT_EQ(cache->count(), 2);

    // Another level of the item lists with the cached icons and loads nothing.
    SKPViewController again(QUrl::fromLocalFile(folder()), &document(), cache);
    for (int i = 0; i < int(listedImages(again).size()); ++i)
        (void)again.cellForIndex(i);
    EXPECT_TRUE(takeRequests().isEmpty());

    // A hover preview's level has no cache and never writes one.
    cache->removeAllObjects();
    // The cache is passed as an empty pointer, and the shared one was just cleared, so both icons
    // have to be made again.
    SKPViewController preview(QUrl::fromLocalFile(folder()), &document(), {});
    for (int i = 0; i < int(listedImages(preview).size()); ++i)
        (void)preview.cellForIndex(i);
    EXPECT_EQ(takeRequests().size(), 2);
    EXPECT_EQ(cache->count(), 0);
}

TEST_F(IconLoadingTest, ALinkShowsItsTargetsPictureOnlyWhenAskedAndKeepsItsName)
{
    makeFile(QStringLiteral("target.png"));
    // The link's own name has no .png ending, so the maker gives a red picture only when it is
    // asked for the target.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("target.png")), path(QStringLiteral("link"))));
    for (const bool original : {false, true}) {
        Settings::shared().setBool(QStringLiteral("KTGetOriginalIcon"), original);
        SKPViewController level(QUrl::fromLocalFile(folder()), &document(), {});
        int linkIndex = -1;
        for (int i = 0; i < int(listedImages(level).size()); ++i) {
            if (listedImages(level).at(i)->name == u"link")
                linkIndex = i;
        }
        ASSERT_GE(linkIndex, 0);
        (void)level.cellForIndex(linkIndex);
        // Also completes the load, so the icon read further down is the final one.
        const QStringList asked = takeRequests();
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked.first().startsWith(original ? QStringLiteral("target.png@") : QStringLiteral("link@")));
        EXPECT_EQ(listedImages(level).at(linkIndex)->name, QStringLiteral("link"));
        // Red exactly when the setting is on: the icon comes from target.png then, and otherwise
        // from the link itself.
        EXPECT_EQ(listedImages(level).at(linkIndex)->icon.pixel(0, 0) == QColor(Qt::red).rgba(), original);
    }
}

TEST_F(IconLoadingTest, ALevelThatGoesBeforeItsLoadsEndIsLeftAlone)
{
    makeFile(QStringLiteral("pic.png"));
    auto cache = std::make_shared<SKPIconCache>();
    SKPItemEntryPtr entry;
    {
        SKPViewController level(QUrl::fromLocalFile(folder()), &document(), cache);
        // The shared pointer keeps the entry alive past its level, so its loading state can still
        // be asked for at the end.
        entry = level.cellForIndex(0);
    }
    (void)takeRequests();
    EXPECT_EQ(cache->count(), 0) << "the load of a level that is gone is dropped";
    EXPECT_FALSE(SKPIconLoader::isLoading(entry));
}

TEST_F(IconLoadingTest, AFileWhoseReadNeverEndsShowsItsNamesIconWithinTheTimeLimit)
{
    platform::VirtualClock clock;
    platform::Clock::setCurrent(&clock);
    // The thumbnail of one file hangs as a read from a stalled mount does, until the test lets it go.
    QSemaphore stalled;
    // Takes the place of the fixture's maker and paints every thumbnail red, so any other colour
    // shows an icon that came from somewhere else.
    SKPIconLoader::setThumbnailMakerForTesting([&stalled](const QString &source, QSize pixels) -> std::optional<QImage> {
        if (source.endsWith(QStringLiteral("stalled.png")))
            (void)stalled.tryAcquire(1, 20000);
        QImage image(pixels, QImage::Format_ARGB32);
        image.fill(Qt::red);
        return image;
    });
    makeFile(QStringLiteral("stalled.png"));
    makeFile(QStringLiteral("fine.png"));
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), std::make_shared<SKPIconCache>());
    for (int i = 0; i < int(listedImages(level).size()); ++i)
        (void)level.cellForIndex(i);
    const auto iconOf = [&level](const QString &name) {
        for (const SKPItemEntryPtr &entry : listedImages(level))
            if (entry->name == name)
                return entry->icon;
        return QImage();
    };
    // The main thread goes on meanwhile: the other file's thumbnail comes from its worker.
    QTRY_VERIFY_WITH_TIMEOUT(!iconOf(QStringLiteral("fine.png")).isNull(), 20000);
    EXPECT_EQ(iconOf(QStringLiteral("fine.png")).pixel(0, 0), qRgb(255, 0, 0));
    // Stops 10 ms short of the limit; the next step of 20 ms ends 10 ms past it.
    clock.advance(SKPIconLoader::kTimeLimitMs / 1000.0 - 0.01);
    EXPECT_TRUE(iconOf(QStringLiteral("stalled.png")).isNull()) << "still within the limit";
    clock.advance(0.02);
    const QImage named = iconOf(QStringLiteral("stalled.png"));
    ASSERT_FALSE(named.isNull()) << "the icon its name gives, once the limit passed";
    EXPECT_NE(named.pixel(named.width() / 2, 0), qRgb(255, 0, 0)) << "not the thumbnail: that never came";

    // The read that ends after all changes nothing.
    stalled.release();
    // Lets the late red thumbnail finish and be delivered before the check that the icon stayed as
    // it was.
    SKPIconLoader::iconLoadingQueue().waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(iconOf(QStringLiteral("stalled.png")), named);
    EXPECT_FALSE(SKPIconLoader::isLoading(listedImages(level).first()));
    platform::Clock::setCurrent(nullptr);
}
