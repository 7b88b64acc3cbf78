// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/test_env.h"
#include "tests/themes/themefixtures.h"
#include "themes/characterthemeentry.h"
#include "themes/themedata.h"
#include "themes/themedeflater.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using themetest::character;

namespace {

// Gives each test a source folder named Art.theme in the test home. Tests fill it with plain
// pictures and descriptions, deflate it, and then inspect the bundle that appears inside it.
class DeflaterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        themetest::resetThemeDefaults();
        // Fixes the scale factor at 1, so the picture sizes expected below do not depend on the
        // screen.
        BrinkersExtension::setMaximumScaleFactorOverride(1.0);
        // Several tests use the picture name "vec" with different contents, so drawings cached by
        // an earlier test must go.
        ThemePictures::clearSVGCache();
        m_source = skptest::homePath() + QStringLiteral("/Art.theme");
        QDir().mkpath(m_source);
    }
    void TearDown() override { BrinkersExtension::setMaximumScaleFactorOverride(std::nullopt); }

    // ASSERT_TRUE returns from this helper only, which is why it must return void. A failed save
    // marks the test as failed, but the calling test runs on.
    void writePlainPNG(const QString &name, const QImage &image)
    {
        ASSERT_TRUE(image.save(QDir(m_source).filePath(name + QStringLiteral(".png")), "PNG"));
    }
    void writePlainSVG(const QString &name, const QByteArray &svg)
    {
        skptest::writeFile(QDir(m_source).filePath(name + QStringLiteral(".svg")), svg);
    }

    QString m_source;
};

// Lists paths relative to the folder, hidden files included. QDirIterator promises no order, so
// the list is sorted to let two runs be compared directly.
QStringList filesBelow(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    out.sort();
    return out;
}

} // namespace

TEST_F(DeflaterTest, RoundTripGivesTheSamePicturesAndGeneratedSamples)
{
    const QImage wide = themetest::markerImage(60, 30);
    writePlainPNG(QStringLiteral("wide"), wide);
    // The 2x picture has twice the pixels of the 1x one, 120 by 60 against 60 by 30, as its name
    // requires.
    writePlainPNG(QStringLiteral("wide@2x"), themetest::markerImage(120, 60));
    writePlainSVG(QStringLiteral("vec"), themetest::solidSVG(20, 10, QStringLiteral("#00ff00")));
    ASSERT_TRUE(wide.save(QDir(m_source).filePath(QStringLiteral("photo.tiff")), "TIFF"));
    // The three characters cover the ways to a sample: from a bitmap, from a drawing, and one that
    // already names its own sample and must keep it.
    themetest::writeDescription(m_source, QStringLiteral("Art"),
                                {character(QStringLiteral("w"), {{"imageBottom", "wide"}, {"imageLeft", "photo"}}),
                                 character(QStringLiteral("v"), {{"imageBottom", "vec"}}),
                                 character(QStringLiteral("s"), {{"imageBottom", "vec"}, {"imageSample", "vec"}})});

    ASSERT_TRUE(ThemeDeflater::deflateFolder(m_source));
    const QString out = m_source + QStringLiteral("/Art_deflated.bundle");
    ASSERT_TRUE(QFileInfo(out).isDir());
    EXPECT_FALSE(skptest::readFile(out + QStringLiteral("/wide.png")).startsWith("\x89PNG")); // a zlib stream
    // An equal size shows that the TIFF went across without being deflated, unlike the PNG above.
    EXPECT_EQ(QFile(out + QStringLiteral("/photo.tiff")).size(), QFile(m_source + QStringLiteral("/photo.tiff")).size());

    // Reads the result through the ordinary theme loader, so the checks below also prove that
    // deflated pictures can be opened again.
    CharacterThemeEntry entry;
    entry.setPath(out);
    ASSERT_TRUE(entry.loadTheme());
    // The key stays "Art" although the folder is now called Art_deflated.bundle.
    EXPECT_EQ(entry.key(), QStringLiteral("Art"));
    // QImage's comparison also looks at the pixel format, so both sides are converted to the same
    // one first.
    EXPECT_EQ(entry.imageForThemeID(QStringLiteral("w"), KTAnchorBottom, nullptr).convertToFormat(QImage::Format_ARGB32),
              wide.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(entry.imageForThemeID(QStringLiteral("w"), KTAnchorLeft, nullptr).size(), wide.size());
    EXPECT_EQ(entry.imageForThemeID(QStringLiteral("v"), KTAnchorBottom, nullptr).pixel(5, 5), qRgb(0, 255, 0));

    const QList<KTThemeCharacter> chars = entry.characters();
    // The first character has both a bottom and a left picture, and its sample is named after the
    // bottom one: "wide" gives "wide_sample".
    EXPECT_EQ(chars.at(0).value(QStringLiteral("imageSample")).toString(), QStringLiteral("wide_sample"));
    EXPECT_EQ(chars.at(1).value(QStringLiteral("imageSample")).toString(), QStringLiteral("vec_sample"));
    EXPECT_EQ(chars.at(2).value(QStringLiteral("imageSample")).toString(), QStringLiteral("vec")); // unchanged
    // A drawing has no 2x file of its own, yet its sample is still written as a bitmap at both
    // scales.
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/vec_sample@2x.png")));

    // The samples: 40 x 40 at 1x, 80 x 80 at 2x, the wide picture standing on the bottom.
    const QImage small = entry.imageForThemeID(QStringLiteral("w"), KTAnchorSample, nullptr);
    ASSERT_EQ(small.size(), QSize(40, 40));
    // The picture is twice as wide as it is high, so it cannot fill the square: row 5 near the top
    // stays clear, while row 38 of 40 shows the marker's red.
    EXPECT_EQ(qAlpha(small.pixel(20, 5)), 0);
    EXPECT_EQ(themetest::classify(small.pixel(20, 38)), 'r');
    // The entry is not loaded again: the new scale takes effect on the next request, so the same
    // sample name now gives the 80 by 80 picture.
    BrinkersExtension::setMaximumScaleFactorOverride(2.0);
    EXPECT_EQ(entry.imageForThemeID(QStringLiteral("w"), KTAnchorSample, nullptr).size(), QSize(80, 80));
    EXPECT_EQ(entry.imageForThemeID(QStringLiteral("v"), KTAnchorSample, nullptr).size(), QSize(80, 80));
}

TEST_F(DeflaterTest, NamingExactExtensionsAndCopies)
{
    writePlainPNG(QStringLiteral("shout"), themetest::markerImage(8, 8));
    // Renamed after saving because the helper always adds a lower-case ".png". Extensions are
    // matched by exact case, so SHOUT.PNG counts as an ordinary file and is copied byte for byte.
    QFile::rename(m_source + QStringLiteral("/shout.png"), m_source + QStringLiteral("/SHOUT.PNG"));
    skptest::writeFile(m_source + QStringLiteral("/notes.txt"), "hello");
    skptest::writeFile(m_source + QStringLiteral("/sub/inner.svg"), "<svg/>");
    // No description was written to this folder; deflating succeeds without one.
    ASSERT_TRUE(ThemeDeflater::deflateFolder(m_source));
    const QString out = ThemeDeflater::defaultOutputPath(m_source);
    EXPECT_EQ(out, m_source + QStringLiteral("/Art_deflated.bundle"));
    EXPECT_EQ(skptest::readFile(out + QStringLiteral("/SHOUT.PNG")), skptest::readFile(m_source + QStringLiteral("/SHOUT.PNG")));
    EXPECT_EQ(skptest::readFile(out + QStringLiteral("/notes.txt")), QByteArray("hello"));
    EXPECT_EQ(skptest::readFile(out + QStringLiteral("/sub/inner.svg")), QByteArray("<svg/>")); // folders copied as they are
}

// The output folder lies inside the source folder, so a second run meets the first run's bundle
// among its own input and has to pass it over.
TEST_F(DeflaterTest, SecondRunNeverCopiesItsOutputIntoItself)
{
    writePlainSVG(QStringLiteral("vec"), themetest::solidSVG(20, 10, QStringLiteral("red")));
    skptest::writeFile(m_source + QStringLiteral("/readme"), "one");
    themetest::writeDescription(m_source, QStringLiteral("Art"), {character(QStringLiteral("v"), {{"imageBottom", "vec"}})});
    ASSERT_TRUE(ThemeDeflater::deflateFolder(m_source));
    const QString out = ThemeDeflater::defaultOutputPath(m_source);
    // Remembered before the second run: a bundle copied into itself would add nested paths to the
    // list and break the comparison.
    const QStringList first = filesBelow(out);
    // Both sources change between the runs, the drawing from 20 to 30 wide and the text from "one"
    // to "two", so the result shows which of them was written again.
    writePlainSVG(QStringLiteral("vec"), themetest::solidSVG(30, 10, QStringLiteral("red")));
    skptest::writeFile(m_source + QStringLiteral("/readme"), "two");
    ASSERT_TRUE(ThemeDeflater::deflateFolder(m_source));
    EXPECT_EQ(filesBelow(out), first);
    // Pictures and descriptions are rewritten; copies already there stay.
    EXPECT_EQ(ThemePictures::imageForName(QStringLiteral("vec"), out, 1.0, std::nullopt).width(), 30);
    // A changed file of this kind therefore reaches the bundle only if its old copy is removed
    // first.
    EXPECT_EQ(skptest::readFile(out + QStringLiteral("/readme")), QByteArray("one"));
}

TEST_F(DeflaterTest, HostileOrBrokenInputFinishesAndStaysInside)
{
    // Six entries, each odd in its own way: two names that lead out of the folder, no picture at
    // all, a name with no file behind it, a number for a name, and a string where a dictionary
    // belongs.
    themetest::writeDescription(m_source, QStringLiteral("Art"),
                                {character(QStringLiteral("up"), {{"imageBottom", "../escape"}}),
                                 character(QStringLiteral("abs"), {{"imageBottom", "/tmp/escape"}}),
                                 character(QStringLiteral("none")),
                                 character(QStringLiteral("missing"), {{"imageBottom", "nothing"}}),
                                 character(QStringLiteral("num"), {{"imageBottom", 5}}),
                                 QStringLiteral("not a dictionary")});
    // Cannot be parsed as a property list, so it is expected in the output unchanged and must not
    // make the run fail.
    skptest::writeFile(m_source + QStringLiteral("/Other.plist"), "definitely not a plist");
    ASSERT_TRUE(ThemeDeflater::deflateFolder(m_source));
    const QString out = ThemeDeflater::defaultOutputPath(m_source);
    // Taken from the source folder, "../escape" would put its sample here, beside Art.theme.
    EXPECT_FALSE(QFileInfo::exists(skptest::homePath() + QStringLiteral("/escape_sample.png")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/escape_sample.png")));
    const auto list = ThemeData::readPropertyListFile(out + QStringLiteral("/Art.plist"));
    ASSERT_TRUE(list.has_value());
    // All six entries survive, the string included; odd entries are carried over, not dropped.
    EXPECT_EQ(list->toList().size(), 6);
    // For the string entry toMap() gives an empty map, so the check holds for it as well.
    for (const QVariant &c : list->toList())
        EXPECT_FALSE(c.toMap().contains(QStringLiteral("imageSample")));
    EXPECT_EQ(skptest::readFile(out + QStringLiteral("/Other.plist")), QByteArray("definitely not a plist"));
    // A source folder that does not exist is reported as a failure, in contrast to the bad entries
    // above.
    EXPECT_FALSE(ThemeDeflater::deflateFolder(m_source + QStringLiteral("/no-such-folder")));
}
