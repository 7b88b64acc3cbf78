// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_env.h"
#include "tests/fakes/logcapture.h"
#include "tests/themes/themefixtures.h"
#include "themes/characterthemeentry.h"
#include "themes/themedata.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"
#include "platform/data/userdefaults.h"

#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <functional>

#include <gtest/gtest.h>

using themetest::character;

namespace {

// Builds small theme bundles in the test's home folder and checks how their pictures and
// descriptions are found, decoded, limited and cached. Picture tests write files into m_bundle and
// read them through load(); description tests point a CharacterThemeEntry at the folder and call
// loadTheme(). The screen scale, the SVG cache in memory and the render cache folder are shared by
// the whole process, so the fixture resets the first two and tests that set a cache folder unset
// it at their end. Pictures often differ in width so that the result tells which file was read.
class BundleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        themetest::resetThemeDefaults();
        CharacterThemeEntry::resetFirstLoadedCharacterIdentifier();
        BrinkersExtension::setMaximumScaleFactorOverride(1.0);
        ThemePictures::clearSVGCache();
        m_bundle = skptest::homePath() + QStringLiteral("/Test.notesthemebundle");
        QDir().mkpath(m_bundle);
    }
    void TearDown() override { BrinkersExtension::setMaximumScaleFactorOverride(std::nullopt); }

    // The scale is read at each call, so a test can change the override between two loads.
    QImage load(const QString &name) { return ThemePictures::imageForName(name, m_bundle, BrinkersExtension::maximumScaleFactor(), std::nullopt); }

    QString m_bundle;
};

// Plain opaque colours let tests compare single pixels exactly and tell a drawn pixel from a
// transparent one.
QImage solid(int w, int h, QColor c)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(c);
    return image;
}

} // namespace

TEST_F(BundleTest, PictureLookupOrder)
{
    // Which file of an image name is read, by the files present and the largest screen scale.
    struct Case {
        const char *files; // s: svg, P: @2x png, p: png, T: @2x tiff, t: tiff
        double scale;
        int expectedWidth; // each file kind has its own width; 0 means no picture
    };
    // The result is in pixels: the SVG is 11 wide, so it gives 11 at scale 1 and 22 at scale 2.
    // The bitmap files keep their own widths, so 30 can only be the @2x PNG and 14 only the plain
    // TIFF.
    const Case cases[] = {
        {"sPpTt", 1.0, 11}, {"sPpTt", 2.0, 22}, // the SVG wins (rendered at the scale)
        {"PpTt", 2.0, 30}, {"PpTt", 1.0, 10},   // @2x only above scale 1
        {"P", 1.0, 0},      {"Pt", 1.0, 14},    // a lone @2x PNG is never read at 1x
        {"T", 2.0, 40},     {"Tt", 1.0, 14},
    };
    for (const Case &c : cases) {
        // The folder is emptied for every row, otherwise files of an earlier row would still take
        // part in the lookup.
        QDir(m_bundle).removeRecursively();
        QDir().mkpath(m_bundle);
        const QString files = QString::fromLatin1(c.files);
        // The search is case-sensitive, which is what lets P and p, or T and t, stand for
        // different files.
        if (files.contains(u's'))
            themetest::writeZlibSVG(m_bundle, QStringLiteral("pic"), themetest::solidSVG(11, 5, QStringLiteral("red")));
        if (files.contains(u'P'))
            themetest::writeZlibPNG(m_bundle, QStringLiteral("pic@2x"), solid(30, 6, Qt::red));
        if (files.contains(u'p'))
            themetest::writeZlibPNG(m_bundle, QStringLiteral("pic"), solid(10, 6, Qt::red));
        if (files.contains(u'T')) {
            // TIFFs are saved as they are, while the SVG and PNG files are written as zlib
            // streams.
            ASSERT_TRUE(solid(40, 6, Qt::red).save(m_bundle + QStringLiteral("/pic@2x.tiff"), "TIFF"));
        }
        if (files.contains(u't')) {
            ASSERT_TRUE(solid(14, 6, Qt::red).save(m_bundle + QStringLiteral("/pic.tiff"), "TIFF"));
        }
        BrinkersExtension::setMaximumScaleFactorOverride(c.scale);
        // Every row uses the same name and folder, so a rendering remembered from an earlier row
        // could otherwise answer in place of the files just written.
        ThemePictures::clearSVGCache();
        // A null image has width 0, so the same comparison covers the rows that expect no picture.
        EXPECT_EQ(load(QStringLiteral("pic")).width(), c.expectedWidth) << c.files << " at " << c.scale;
    }
}

TEST_F(BundleTest, BrokenSVGStillWinsAndBrokenStreamsGiveNothing)
{
    // This PNG is good and would load with width 10. A null result therefore shows that a broken
    // SVG ends the lookup instead of passing it on to the next file kind.
    themetest::writeZlibPNG(m_bundle, QStringLiteral("pic"), solid(10, 6, Qt::red));
    skptest::writeFile(m_bundle + QStringLiteral("/pic.svg"), "not a zlib stream");
    EXPECT_TRUE(load(QStringLiteral("pic")).isNull());
    // The PNG file must hold a zlib stream too; bytes that are not one are refused even under the
    // right extension.
    skptest::writeFile(m_bundle + QStringLiteral("/raw.png"), "\x89PNG plain bytes");
    EXPECT_TRUE(load(QStringLiteral("raw")).isNull());
}

TEST_F(BundleTest, InflateIsCapped)
{
    // Eight MiB of one repeated byte shrink to a few kilobytes, so the length of the input says
    // little about the memory its output needs.
    const QByteArray bomb = ThemeData::deflate(QByteArray(8 << 20, 'a'));
    // With a limit of 1 MiB the 8 MiB result is refused outright, not cut off at the limit; with
    // 16 MiB it comes back in full.
    EXPECT_FALSE(ThemeData::inflate(bomb, 1 << 20).has_value());
    EXPECT_EQ(ThemeData::inflate(bomb, 16 << 20)->size(), 8 << 20);
    // A stream that breaks off halfway gives no value, so a caller never takes partial data for
    // the whole.
    EXPECT_FALSE(ThemeData::inflate(bomb.left(bomb.size() / 2)).has_value());
    EXPECT_FALSE(ThemeData::inflate(QByteArray()).has_value());
}

TEST_F(BundleTest, DecodedPictureSizeIsCapped)
{
    // The file itself is tiny. What counts is the size it declares, since a picture 100000 pixels
    // wide would have to be allocated before anything is drawn.
    themetest::writeZlibSVG(m_bundle, QStringLiteral("huge"), themetest::solidSVG(100000, 10, QStringLiteral("red")));
    EXPECT_TRUE(load(QStringLiteral("huge")).isNull());
}

TEST_F(BundleTest, ImageNamesNeverLeaveTheBundle)
{
    QTemporaryDir outside;
    // A real, well-formed picture lies outside the bundle, so a null result for its path means
    // that it was refused and not that it was missing.
    themetest::writeZlibPNG(outside.path(), QStringLiteral("secret"), solid(10, 6, Qt::red));
    themetest::writeZlibPNG(m_bundle, QStringLiteral("inside"), solid(10, 6, Qt::red));
    QDir().mkpath(m_bundle + QStringLiteral("/sub"));
    themetest::writeZlibPNG(m_bundle + QStringLiteral("/sub"), QStringLiteral("ok"), solid(10, 6, Qt::red));
    // The name "link" has nothing suspicious in it, so looking at the text of the name is not
    // enough: the target of the symbolic link has to be taken into account.
    ASSERT_TRUE(QFile::link(outside.path() + QStringLiteral("/secret.png"), m_bundle + QStringLiteral("/link.png")));
    const QString relativeOut = QDir(m_bundle).relativeFilePath(outside.path() + QStringLiteral("/secret"));
    for (const QString &name : {QStringLiteral("../x"), outside.path() + QStringLiteral("/secret"),
                                QStringLiteral("sub/../../x"), relativeOut, QStringLiteral("link"), QString()})
        EXPECT_TRUE(load(name).isNull()) << qPrintable(name);
    // Names inside the bundle, also in a subfolder, must go on working; without these two checks a
    // lookup that refused everything would pass.
    EXPECT_FALSE(load(QStringLiteral("inside")).isNull());
    EXPECT_FALSE(load(QStringLiteral("sub/ok")).isNull());
}

TEST_F(BundleTest, TabNamesReadTheirSamples)
{
    // Only the files with the Sample suffix exist, so the names TAB1 and TAB2 can give a picture
    // only by being mapped to them. The different widths show that the two are not mixed up.
    themetest::writeZlibPNG(m_bundle, QStringLiteral("TAB1Sample"), solid(12, 6, Qt::red));
    themetest::writeZlibPNG(m_bundle, QStringLiteral("TAB2Sample"), solid(13, 6, Qt::red));
    EXPECT_EQ(load(QStringLiteral("TAB1")).width(), 12);
    EXPECT_EQ(load(QStringLiteral("TAB2")).width(), 13);
}

TEST_F(BundleTest, CreateImageForSizeFitsAndStandsOnTheBottom)
{
    // The picture is scaled by 40/60 to 40 x 20 and placed at the bottom, so it covers rows 20 to
    // 39. Row 19 is the last transparent one, and row 21 already lies inside the red.
    const QImage out = ThemePictures::createImageForSize(solid(60, 30, Qt::red), QSize(40, 40));
    ASSERT_EQ(out.size(), QSize(40, 40));
    EXPECT_EQ(qAlpha(out.pixel(20, 10)), 0);   // upper half transparent
    EXPECT_EQ(qRed(out.pixel(1, 30)), 255);    // fills the width
    EXPECT_EQ(qRed(out.pixel(38, 21)), 255);   // stands 20 pixels high
    EXPECT_EQ(qAlpha(out.pixel(20, 19)), 0);
}

TEST_F(BundleTest, LoadsTheFirstDescriptionWithCharactersAndMakesTheIcon)
{
    // This description has no characters and is passed over, so the key becomes "b", the base name
    // of the file that was used.
    themetest::writeDescription(m_bundle, QStringLiteral("a"), {});
    themetest::writeDescription(m_bundle, QStringLiteral("b"),
                                {character(QStringLiteral("one"), {{"imageBottom", "pic"}}), character(QStringLiteral("two"))});
    // The icon keeps the proportions of this picture: 64 x 16 is halved to 32 x 8.
    themetest::writeZlibPNG(m_bundle, QStringLiteral("pic"), solid(64, 16, Qt::red));
    CharacterThemeEntry entry;
    entry.setPath(m_bundle);
    ASSERT_TRUE(entry.loadTheme());
    EXPECT_EQ(entry.key(), QStringLiteral("b"));
    EXPECT_EQ(entry.characters().size(), 2);
    EXPECT_EQ(CharacterThemeEntry::firstLoadedCharacterIdentifier(), QStringLiteral("one"));
    // Without imageSample the bottom picture is the sample and the icon, fitted into 32 x 32 points.
    EXPECT_EQ(entry.icon().deviceIndependentSize(), QSizeF(32, 8));
    EXPECT_TRUE(entry.characterWithID(QStringLiteral("two")).has_value());
    EXPECT_FALSE(entry.characterWithID(QStringLiteral("three")).has_value());
    // The character names a picture for the bottom only. The top does not borrow it, and an anchor
    // number outside the known ones gives a null image as well.
    EXPECT_TRUE(entry.imageForCharacterTheme(*entry.characterWithID(QStringLiteral("one")), KTAnchorTop).isNull());
    EXPECT_TRUE(entry.imageForCharacterTheme(*entry.characterWithID(QStringLiteral("one")), 5).isNull());
}

TEST_F(BundleTest, DamagedDescriptionsAreRejectedWithoutStoppingTheLoad)
{
    CharacterThemeEntry none;
    none.setPath(m_bundle);
    EXPECT_FALSE(none.loadTheme()); // no description at all

    skptest::writeFile(m_bundle + QStringLiteral("/a.plist"), "<plist><dict><key>x</key>"); // broken
    // This is a well-formed property list with a dictionary at the top, where a description has to
    // be an array.
    const auto dict = ThemeData::xmlPropertyList(QVariantMap{{"ID", "x"}});
    skptest::writeFile(m_bundle + QStringLiteral("/b.plist"), *dict); // no array
    // None of these three counts as a character: a text, a number, and a dictionary whose ID is
    // not a string. The description is left with no characters and the load moves on to "d".
    themetest::writeDescription(m_bundle, QStringLiteral("c"), {QStringLiteral("text"), 5, QVariantMap{{"ID", 7}}});
    // Unusable elements are dropped one by one, so a single bad element does not cost the
    // description its good character.
    themetest::writeDescription(m_bundle, QStringLiteral("d"), {QStringLiteral("junk"), character(QStringLiteral("good"))});
    CharacterThemeEntry entry;
    entry.setPath(m_bundle);
    ASSERT_TRUE(entry.loadTheme());
    EXPECT_EQ(entry.key(), QStringLiteral("d"));
    EXPECT_EQ(entry.characters().size(), 1);
}

TEST_F(BundleTest, DescenderFallbacks)
{
    struct Case {
        QVariantMap keys;
        KTAnchor anchor;
        double expected;
    };
    // An impossible start value tells "set to 0" apart from "not set at all"; both occur in the
    // table.
    const double untouched = -42;
    // The right edge uses its own key first, then the left one's, then 0, so {descenderLeft: 4}
    // gives 4 and no key gives 0. The bottom without a key leaves the caller's number alone, and
    // so does the sample even when the key is there. Numeric text is converted, so "7.5" gives
    // 7.5, while other text or a list gives 0.
    const Case cases[] = {
        {{{"descenderLeft", 4}}, KTAnchorRight, 4.0},
        {{{"descenderRight", 2}, {"descenderLeft", 4}}, KTAnchorRight, 2.0},
        {{}, KTAnchorRight, 0.0},
        {{{"descender", 3}}, KTAnchorTop, 3.0},
        {{}, KTAnchorBottom, untouched},
        {{{"descender", 3}}, KTAnchorSample, untouched},
        {{{"descender", "7.5"}}, KTAnchorBottom, 7.5},
        {{{"descender", "abc"}}, KTAnchorBottom, 0.0},
        {{{"descender", QVariantList{}}}, KTAnchorLeft, 0.0},
        {{{"descender", 0.1}}, KTAnchorBottom, double(0.1f)}, // single precision
    };
    for (const Case &c : cases) {
        // The same file is rewritten for each row and read by a new entry, so nothing loaded for
        // an earlier row is left.
        themetest::writeDescription(m_bundle, QStringLiteral("k"), {character(QStringLiteral("c"), c.keys)});
        CharacterThemeEntry entry;
        entry.setPath(m_bundle);
        ASSERT_TRUE(entry.loadTheme());
        double d = untouched;
        (void)entry.imageForThemeID(QStringLiteral("c"), c.anchor, &d);
        // Exact comparison is intended: a float converts to double without loss, and 0.1 differs
        // from double(0.1f).
        EXPECT_EQ(d, c.expected) << c.anchor << " " << qPrintable(QVariant(c.keys).toString());
    }
    // The last row's description is still on disk, so the load succeeds and only the identifier is
    // unknown. In that case too, the caller's number must not be changed.
    CharacterThemeEntry entry;
    entry.setPath(m_bundle);
    ASSERT_TRUE(entry.loadTheme());
    double d = untouched;
    EXPECT_TRUE(entry.imageForThemeID(QStringLiteral("unknown"), KTAnchorLeft, &d).isNull());
    EXPECT_EQ(d, untouched);
}

TEST_F(BundleTest, OnOffKeepsTheDisabledKeysAndDecoratesTheTitle)
{
    themetest::writeDescription(m_bundle, QStringLiteral("Pins"), {character(QStringLiteral("c"))});
    CharacterThemeEntry entry;
    entry.setPath(m_bundle);
    entry.setTitle(QStringLiteral("Pins"));
    ASSERT_TRUE(entry.loadTheme());
    entry.setOn(false); // starts off: nothing to do
    // Switching off an entry that is already off leaves the stored list empty; only a real change
    // from on to off records it.
    EXPECT_TRUE(platform::UserDefaults::standard().stringArrayForKey(QStringLiteral("disabledCollectionPaths")).isEmpty());
    entry.setOn(true);
    entry.setOn(false);
    // The list holds the bare "Pins", neither the folder's path nor the title with its suffix.
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey(QStringLiteral("disabledCollectionPaths")),
              QStringList{QStringLiteral("Pins")});
    EXPECT_EQ(entry.title(), QStringLiteral("Pins (disabled)"));
    // Switching on again undoes both effects: the suffix goes from the title and the name goes
    // from the stored list.
    entry.setOn(true);
    EXPECT_EQ(entry.title(), QStringLiteral("Pins"));
    EXPECT_TRUE(platform::UserDefaults::standard().stringArrayForKey(QStringLiteral("disabledCollectionPaths")).isEmpty());
}

TEST_F(BundleTest, AsynchronousLoadAnswersThePlaceholderThenThePicture)
{
    themetest::writeDescription(m_bundle, QStringLiteral("k"), {character(QStringLiteral("c"), {{"imageBottom", "pic"}})});
    themetest::writeZlibPNG(m_bundle, QStringLiteral("pic"), solid(12, 6, Qt::red));
    // Both variables are captured by reference and live outside the block below, because the
    // callback may run after the entry has been destroyed.
    QImage delivered;
    // A separate flag is needed, as a null image in `delivered` could mean either a failed load or
    // no answer yet.
    bool called = false;
    {
        CharacterThemeEntry entry;
        entry.setPath(m_bundle);
        ASSERT_TRUE(entry.loadTheme());
        const QImage now = entry.imageForCharacterTheme(*entry.characterWithID(QStringLiteral("c")), KTAnchorBottom,
                                                        [&](const QImage &image) {
                                                            delivered = image;
                                                            called = true;
                                                        });
        EXPECT_FALSE(now.isNull()); // "Placeholder"
        EXPECT_TRUE(entry.imageForCharacterTheme(*entry.characterWithID(QStringLiteral("c")), KTAnchorTop, {}).isNull());
    } // the entry goes away before the load ends
    // Events have to be processed while waiting for the answer. The loop ends as soon as the
    // callback has run and gives up after 200 rounds, which is at least a second of sleeping.
    for (int i = 0; i < 200 && !called; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    ASSERT_TRUE(called);
    EXPECT_EQ(delivered.width(), 12);
}

TEST_F(BundleTest, SVGPicturesAreRenderedOnceAcrossRunsAndOnesPastTheCapsAreRefused)
{
    const QString cache = skptest::homePath() + QStringLiteral("/render-cache");
    // The folder is a setting of the whole process, so it is unset at the end for the sake of
    // later tests.
    ThemePictures::setRenderCacheFolder(cache);
    const auto writeSVG = [this](const QString &name, const QByteArray &body) {
        QFile file(m_bundle + u'/' + name + QStringLiteral(".svg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ThemeData::deflate("<svg xmlns='http://www.w3.org/2000/svg' width='12' height='8'>" + body + "</svg>"));
    };
    writeSVG(QStringLiteral("small"), "<rect width='12' height='8' fill='#ff0000'/>");
    ASSERT_EQ(load(QStringLiteral("small")).width(), 12);
    // One loaded picture leaves one subfolder in the cache, with one PNG rendering inside it.
    const QStringList entries = QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(entries.size(), 1);
    ASSERT_EQ(QDir(cache + u'/' + entries.first()).entryList({QStringLiteral("*.png")}).size(), 1);

    // The next run reads the rendering: the file's contents are not looked at while its size and
    // date stay the same (here they are damaged behind its back).
    const QString svg = m_bundle + QStringLiteral("/small.svg");
    // The date is noted before the damage, since writing to the file changes it.
    const QDateTime date = QFileInfo(svg).lastModified();
    {
        QFile file(svg);
        // ReadWrite keeps the existing contents, where WriteOnly would truncate the file.
        // Overwriting exactly size() bytes from the start therefore leaves the length as it was.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(QByteArray(file.size(), 'x'));
    }
    {
        // The file is opened a second time because the write must be finished and closed first; a
        // later flush would move the date again.
        QFile file(svg);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(date, QFileDevice::FileModificationTime));
    }
    // Should the file system not restore the date exactly, the picture would count as changed and
    // the next check would test something else.
    ASSERT_EQ(QFileInfo(svg).lastModified(), date);
    // With the memory cache cleared and the SVG unreadable, a width of 12 can come only from the
    // rendering on disk.
    ThemePictures::clearSVGCache();
    EXPECT_EQ(load(QStringLiteral("small")).width(), 12);

    // Past the element cap: refused with a message, and not read again.
    QByteArray many;
    // The loop includes its upper end, so it writes one element more than the cap even before the
    // enclosing svg element is counted.
    for (qsizetype i = 0; i <= ThemePictures::kMaxSVGElements; ++i)
        many += "<g/>";
    writeSVG(QStringLiteral("huge"), many);
    {
        skptest::LogCapture log;
        EXPECT_TRUE(load(QStringLiteral("huge")).isNull());
        EXPECT_TRUE(log.contains(QStringLiteral("refused"))) << log.messages().join(u'\n').toStdString();
    }
    // The refusal outlasts the clearing of the memory cache: the second load still gives no
    // picture but logs no message.
    ThemePictures::clearSVGCache();
    {
        skptest::LogCapture log;
        EXPECT_TRUE(load(QStringLiteral("huge")).isNull());
        EXPECT_FALSE(log.contains(QStringLiteral("refused"))) << "told once";
    }
    ThemePictures::setRenderCacheFolder({});
}

TEST_F(BundleTest, BundlesPastACapAreRefusedWithTheirReason)
{
    const QString cache = skptest::homePath() + QStringLiteral("/render-cache");
    ThemePictures::setRenderCacheFolder(cache);
    QByteArray manyElements;
    for (qsizetype i = 0; i <= ThemePictures::kMaxSVGElements; ++i)
        manyElements += "<g/>";
    // One byte past the cap, not counting the tags put around it.
    const QByteArray tooLong(ThemePictures::kMaxSVGBytes + 1, ' ');
    struct Case {
        const char *name;
        // The writers differ in what they capture, and std::function lets them share one field.
        // Those that refer to manyElements and tooLong rely on these outliving the table.
        std::function<void(const QString &bundle)> write;
        const char *reason; // empty: the bundle may be used
    };
    const Case cases[] = {
        {"small pictures", [](const QString &b) { themetest::writeZlibSVG(b, QStringLiteral("a"), themetest::solidSVG(8, 8, QStringLiteral("red"))); }, ""},
        {"too many elements", [&](const QString &b) { themetest::writeZlibSVG(b, QStringLiteral("sub/a"), "<svg>" + manyElements + "</svg>"); },
         "its picture sub/a.svg has 50003 SVG elements, more than 50000"},
        {"too many bytes", [&](const QString &b) { themetest::writeZlibSVG(b, QStringLiteral("a"), "<svg>" + tooLong + "</svg>"); },
         "its picture a.svg has more than 4194304 bytes of SVG"},
        {"damaged stream", [](const QString &b) {
             QFile f(b + QStringLiteral("/a.svg"));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("not zlib");
         }, "its picture a.svg has no zlib-compressed SVG"},
        {"too many files", [](const QString &b) {
             // Counting up to and including the cap makes 2001 empty files, one more than allowed,
             // so the number of files alone is enough for a refusal.
             for (qsizetype i = 0; i <= ThemePictures::kMaxBundleFiles; ++i) {
                 QFile f(b + QStringLiteral("/f%1").arg(i));
                 ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             }
         }, "more than 2000 files"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty bundle at the same path, so a reason can't come from
        // files of the case before.
        QDir(m_bundle).removeRecursively();
        QDir().mkpath(m_bundle + QStringLiteral("/sub"));
        c.write(m_bundle);
        {
            skptest::LogCapture log;
            EXPECT_EQ(ThemePictures::bundleRefusal(m_bundle).value_or(QString()), QString::fromUtf8(c.reason));
            // The three refusals caused by a picture are logged on first sight. Too many files is
            // only returned as a reason, so no message is expected for it.
            EXPECT_EQ(log.contains(QStringLiteral("refused")), *c.reason && QByteArray(c.reason) != "more than 2000 files");
        }
        // Asked again (the next start): the same answer from the cache, told to the log no more.
        skptest::LogCapture log;
        EXPECT_EQ(ThemePictures::bundleRefusal(m_bundle).value_or(QString()), QString::fromUtf8(c.reason));
        EXPECT_FALSE(log.contains(QStringLiteral("refused")));
    }
    ThemePictures::setRenderCacheFolder({});
}

TEST_F(BundleTest, PruningKeepsOnlyTheCacheOfPicturesStillInABundle)
{
    const QString cache = skptest::homePath() + QStringLiteral("/render-cache");
    QDir(cache).removeRecursively();
    ThemePictures::setRenderCacheFolder(cache);
    const QString other = skptest::homePath() + QStringLiteral("/Other.notesthemebundle");
    themetest::writeZlibSVG(m_bundle, QStringLiteral("kept"), themetest::solidSVG(8, 8, QStringLiteral("red")));
    themetest::writeZlibSVG(m_bundle, QStringLiteral("changed"), themetest::solidSVG(8, 8, QStringLiteral("red")));
    themetest::writeZlibSVG(other, QStringLiteral("gone"), themetest::solidSVG(8, 8, QStringLiteral("red")));
    for (const char *name : {"kept", "changed"})
        ASSERT_FALSE(load(QString::fromLatin1(name)).isNull());
    // load() is tied to m_bundle, so the picture of the other bundle is requested directly, at the
    // same scale of 1.0.
    ASSERT_FALSE(ThemePictures::imageForName(QStringLiteral("gone"), other, 1.0, std::nullopt).isNull());
    // A file of another program in the cache folder, and one entry of the earlier flat layout.
    for (const QString &name : {QStringLiteral("notes.txt"), QString(40, u'a') + QStringLiteral(".png")}) {
        QFile f(cache + u'/' + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // Only folders are counted here: one each for "kept", "changed" and "gone". The two stray
    // files are left out.
    ASSERT_EQ(QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);

    // One picture changes (a new size), the other bundle is removed.
    themetest::writeZlibSVG(m_bundle, QStringLiteral("changed"), themetest::solidSVG(9, 8, QStringLiteral("blue")));
    QDir(other).removeRecursively();
    // Only m_bundle is passed as still present. The cache of "gone" goes with its bundle, and that
    // of "changed" goes because the file no longer matches it, which leaves the folder of "kept".
    ThemePictures::pruneRenderCache({m_bundle});
    EXPECT_EQ(QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    // The old flat entry, 40 characters and .png, is removed, while a file that does not look like
    // a cache entry stays.
    EXPECT_EQ(QDir(cache).entryList(QDir::Files), QStringList{QStringLiteral("notes.txt")});
    ThemePictures::clearSVGCache();
    // The changed picture is rendered anew with its new width of 9, which brings the number of
    // cache folders back to two.
    EXPECT_EQ(load(QStringLiteral("changed")).width(), 9);
    EXPECT_EQ(QDir(cache).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    ThemePictures::setRenderCacheFolder({});
}
