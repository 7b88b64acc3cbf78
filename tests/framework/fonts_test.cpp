// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/ktctfontutils.h"

#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QFontInfo>

#include <gtest/gtest.h>

namespace {

// Checks how fonts pass between property lists, descriptors, text-system fonts and font files on
// disk. Tests that need a file work on a copy of one installed font in the test home folder, so
// they can delete or replace it freely. Each of them uses its own file name, which keeps a font
// remembered for one test from answering in another. The table from font names to descriptors is
// shared state too, so the test that fills it empties it again.
const QString kFontFile = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");

/// A copy of an installed font file in the test's home folder.
QString copiedFontFile(const QString &name)
{
    const QString path = skptest::homePath() + QLatin1Char('/') + name;
    // QFile::copy refuses to overwrite, so a copy left by an earlier run has to go first. Removing
    // a file that isn't there only returns false, which is ignored.
    QFile::remove(path);
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, so they can't be
    // used in a function that returns a QString.
    EXPECT_TRUE(QFile::copy(kFontFile, path));
    return path;
}

} // namespace

TEST(FontPropertyLists, ReadTable)
{
    const QString bundle = copiedFontFile(QStringLiteral("mono.ttf"));
    struct Case {
        const char *name;
        QVariantMap plist;
        std::optional<QString> postScriptName; // nothing: no font
        // Not looked at in rows without a font name; those rows put 0 here.
        double size;
    };
    const Case cases[] = {
        {"size 0 reads as 18", {{kCTFontPostScriptNameKey, "DejaVuSans"}, {KTFontSizeKey, 0.0}}, "DejaVuSans", 18},
        {"missing size reads as 18", {{kCTFontPostScriptNameKey, "DejaVuSans-Bold"}}, "DejaVuSans-Bold", 18},
        {"float size", {{kCTFontPostScriptNameKey, "DejaVuSans"}, {KTFontSizeKey, 12.5f}}, "DejaVuSans", 12.5},
        {"file path wins over the name",
         {{KTFontBundlePathKey, bundle}, {kCTFontPostScriptNameKey, "DejaVuSans"}, {KTFontSizeKey, 9.0}},
         "DejaVuSansMono",
         9},
        {"no name", {{KTFontSizeKey, 12.0}}, std::nullopt, 0},
        {"name of another type", {{kCTFontPostScriptNameKey, 7}}, std::nullopt, 0},
        {"size of another type", {{kCTFontPostScriptNameKey, "DejaVuSans"}, {KTFontSizeKey, "12"}}, std::nullopt, 0},
        {"negative size", {{kCTFontPostScriptNameKey, "DejaVuSans"}, {KTFontSizeKey, -4.0}}, std::nullopt, 0},
        {"huge size", {{kCTFontPostScriptNameKey, "DejaVuSans"}, {KTFontSizeKey, 1e30}}, std::nullopt, 0},
        {"path of another type", {{KTFontBundlePathKey, QVariantList{}}}, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto font = KTCTFontUtils::createFontFromPropertlyListRepresentation(c.plist);
        // Stops the whole table on a mismatch, because the lines below dereference both optionals
        // and may do so only when the two agree.
        ASSERT_EQ(font.has_value(), c.postScriptName.has_value());
        if (!font)
            continue;
        EXPECT_EQ(font->postScriptName(), *c.postScriptName);
        EXPECT_EQ(font->pointSize(), c.size);
        EXPECT_EQ(font->qfont().pointSizeF(), c.size);
    }
}

TEST(FontPropertyLists, WriteNamesTheFontOrItsRegisteredFile)
{
    const CTFont font = CoreTextExtension::createCTFont({QStringLiteral("DejaVuSans-Bold"), 12.5});
    auto plist = KTCTFontUtils::propertlyListRepresentationFromFont(font);
    ASSERT_TRUE(plist);
    // 12.5 has an exact binary form, so writing it as a float loses nothing. A size such as 12.1
    // would not compare equal after the same trip.
    EXPECT_EQ(*plist, (QVariantMap{{kCTFontPostScriptNameKey, "DejaVuSans-Bold"}, {KTFontSizeKey, 12.5f}}));

    const QString path = copiedFontFile(QStringLiteral("registered.ttf"));
    // Once the name is registered, the same font is written as a bundle path and the name key
    // disappears.
    KTCTFontUtils::fontNameToDescriptor().insert(QStringLiteral("DejaVuSans-Bold"),
                                                 KTCTFontUtils::createFontDescriptorFromPath(path));
    plist = KTCTFontUtils::propertlyListRepresentationFromFont(font);
    // Cleared before the assertion: a failing ASSERT_TRUE leaves the test at once and would
    // otherwise leave the entry behind for later tests.
    KTCTFontUtils::fontNameToDescriptor().clear();
    ASSERT_TRUE(plist);
    EXPECT_EQ(*plist, (QVariantMap{{KTFontBundlePathKey, path}, {KTFontSizeKey, 12.5f}}));

    EXPECT_FALSE(KTCTFontUtils::propertlyListRepresentationFromFont(CTFont()));
}

TEST(FontFiles, EachFileIsReadOnceAndLaterSizesAreCopies)
{
    const QString path = copiedFontFile(QStringLiteral("once.ttf"));
    const auto descriptor = KTCTFontUtils::createFontDescriptorFromPath(path);
    const auto first = KTCTFontUtils::createFontFromFontDescriptor(descriptor, 12);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->postScriptName(), "DejaVuSansMono");
    EXPECT_EQ(first->pointSize(), 12);
    // Gone from disk: only the cache can answer now.
    ASSERT_TRUE(QFile::remove(path));
    const auto second = KTCTFontUtils::createFontFromFontDescriptor(descriptor, 20);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->pointSize(), 20);
    EXPECT_EQ(second->postScriptName(), first->postScriptName());
    // QFontInfo reports the font Qt really matched, so a fixed pitch shows that the second size
    // draws with the mono face and not merely under its name.
    EXPECT_TRUE(QFontInfo(second->qfont()).fixedPitch());
}

TEST(FontFiles, RefusesWhatIsNotAFontAndCachesNothing)
{
    const QString path = skptest::homePath() + QStringLiteral("/fake.ttf");
    skptest::writeFile(path, QByteArray("this is not a font\n").repeated(100));
    const auto descriptor = KTCTFontUtils::createFontDescriptorFromPath(path);
    EXPECT_FALSE(KTCTFontUtils::createFontFromFontDescriptor(descriptor, 12));
    // A folder, a missing file and a device that never reaches its end. Code that read the last
    // one until end of file would not return.
    for (const QString &other : {skptest::homePath(), skptest::homePath() + QStringLiteral("/missing.ttf"),
                                 QStringLiteral("/dev/zero")})
        EXPECT_FALSE(KTCTFontUtils::createFontFromFontDescriptor(KTCTFontUtils::createFontDescriptorFromPath(other), 12))
            << other.toStdString();
    // Nothing was cached for the bad file: a real font put there now is read.
    ASSERT_TRUE(QFile::remove(path));
    // Uses the path of the bad file again, so the descriptor made before the swap now has to find
    // the real font.
    ASSERT_TRUE(QFile::copy(kFontFile, path));
    EXPECT_TRUE(KTCTFontUtils::createFontFromFontDescriptor(descriptor, 12));
}

TEST(FontBridging, TextFontsAndDescriptors)
{
    const platform::Font bold{QStringLiteral("DejaVuSans-Bold"), 14};
    const CTFont ct = CoreTextExtension::createCTFont(bold);
    EXPECT_EQ(ct.postScriptName(), "DejaVuSans-Bold");
    EXPECT_TRUE(QFontInfo(ct.qfont()).bold());
    const auto back = CoreTextExtension::fontWithCTFont(ct);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, bold.name);
    EXPECT_EQ(back->pointSize, 14);
    // The starting font was given only a name and a size, so this flag has to be worked out from
    // the font itself.
    EXPECT_TRUE(back->bold);

    // A name that no installed font has: a substitute to draw with, and no text font back.
    const CTFont substitute = CoreTextExtension::createCTFont({QStringLiteral("NoSuchFont-Regular"), 11});
    EXPECT_TRUE(substitute.isValid());
    EXPECT_NE(substitute.postScriptName(), "NoSuchFont-Regular");
    // Here the font itself carries the unknown name, and the conversion back fails even though
    // "DejaVu Sans" is a real family.
    EXPECT_FALSE(CoreTextExtension::fontWithCTFont(CTFont({"NoSuchFont-Regular", "DejaVu Sans", "Book", {}}, 11)));

    // With both keys present the path wins. Equality with a descriptor made from the path alone
    // shows that the name leaves no trace, and no file has to exist for this.
    const CTFontDescriptor both = KTCTFontUtils::createDescriptorFromDictionary(
        {{KTFontBundlePathKey, "/tmp/a.ttf"}, {kCTFontNameAttribute, "DejaVuSans"}});
    EXPECT_EQ(both, KTCTFontUtils::createFontDescriptorFromPath("/tmp/a.ttf"));
    const CTFontDescriptor named = KTCTFontUtils::createDescriptorFromDictionary({{kCTFontNameAttribute, "DejaVuSans"}});
    EXPECT_EQ(KTCTFontUtils::dictionaryFromFontDescriptor(named), (QVariantMap{{kCTFontNameAttribute, "DejaVuSans"}}));
    const auto font = KTCTFontUtils::createFontFromFontDescriptor(named, 20);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->postScriptName(), "DejaVuSans");
}
