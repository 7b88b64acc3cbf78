// SPDX-License-Identifier: GPL-3.0-or-later
// The collections the application ships, as the build deflated them into the main bundle.

#include "platform/data/bundle.h"
#include "tests/support/test_env.h"
#include "tests/themes/themefixtures.h"
#include "themes/notetheme.h"
#include "themes/thememanager.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Runs the theme code on the collections in the main bundle, from finding them to drawing each
// character. The fixture clears state that outlives a test, makes a ThemeManager and registers it
// as the library through which Theme and NoteTheme look up an identifier. The tests then ask the
// manager for collections, or set an identifier on a theme and examine its pictures. The
// registration is a plain pointer, so it must be withdrawn before the manager goes away.
class BuiltInTest : public testing::Test
{
protected:
    void SetUp() override
    {
        themetest::resetThemeDefaults();
        // This identifier is static and keeps the first character loaded in the process. It is
        // cleared before the manager is made, so that the value checked later comes from this
        // test's own load.
        CharacterThemeEntry::resetFirstLoadedCharacterIdentifier();
        ThemePictures::clearSVGCache();
        // A fixed screen scale keeps picture sizes independent of the machine running the test.
        BrinkersExtension::setMaximumScaleFactorOverride(1.0);
        m_manager = std::make_unique<ThemeManager>(QString(), skptest::homePath() + QStringLiteral("/none"));
        // m_manager stays the owner; the library setting only borrows the pointer.
        Theme::setLibrary(m_manager.get());
    }
    void TearDown() override
    {
        // The fixture destroys m_manager after TearDown, so the pointer is cleared while the
        // object is still alive.
        Theme::setLibrary(nullptr);
        BrinkersExtension::setMaximumScaleFactorOverride(std::nullopt);
    }
    std::unique_ptr<ThemeManager> m_manager;
};

} // namespace

TEST_F(BuiltInTest, ShipsThreeCollectionsWithSamplesAndIcons)
{
    const auto collections = m_manager->collections();
    ASSERT_EQ(collections.size(), 3) << "built-in bundles missing from " << qPrintable(platform::Bundle::main().resourcePath());
    QStringList titles;
    for (CharacterThemeEntry *c : collections) {
        titles.append(c->title());
        EXPECT_GE(c->characters().size(), 4) << qPrintable(c->key());
        EXPECT_FALSE(c->icon().isNull()) << qPrintable(c->key());
        for (const KTThemeCharacter &character : c->characters())
            EXPECT_FALSE(c->imageForCharacterTheme(character, KTAnchorSample).isNull())
                << qPrintable(character.value(QStringLiteral("ID")).toString());
    }
    // The order counts as well as the names. The first loaded character, checked next, belongs to
    // Nubbleton, the first title in the list.
    EXPECT_EQ(titles, (QStringList{"Nubbleton", "Pins", "Tabs"}));
    EXPECT_EQ(CharacterThemeEntry::firstLoadedCharacterIdentifier(), QStringLiteral("NubbletonBlob"));
    for (const char *name : {"ThemePlaceholder", "Placeholder", "MiniTitleHeader", "ThemeMenuMore"})
        EXPECT_FALSE(platform::Bundle::main().pathForResource(QString::fromLatin1(name), QStringLiteral("svg")).isEmpty()) << name;
}

TEST_F(BuiltInTest, EveryCharacterDrawsOnEveryEdgeAtEverySize)
{
    const platform::Color colours[] = {platform::Color::calibratedRGB(1, 0.6, 0.6),
                                       platform::Color::calibratedRGB(0.55, 0.8, 1.0)};
    // Each character is drawn 16 times: two screen scales, two header sizes and four edges. The
    // note colour changes with the header size, the first colour at 30 and the second at 100.
    for (CharacterThemeEntry *collection : m_manager->collections()) {
        for (const KTThemeCharacter &character : collection->characters()) {
            const QString id = character.value(QStringLiteral("ID")).toString();
            for (double screen : {1.0, 2.0}) {
                BrinkersExtension::setMaximumScaleFactorOverride(screen);
                for (int headerSize : {30, 100}) {
                    // A new theme for every combination keeps pictures made at one scale from
                    // answering for another.
                    NoteTheme theme(1.0);
                    theme.setScale(themeScaleForHeaderSize(headerSize));
                    theme.setTitle(QStringLiteral("Note"));
                    theme.setUserInfo({{QStringLiteral("documentBackgroundColor"),
                                        QVariant::fromValue(colours[headerSize == 30 ? 0 : 1])}});
                    theme.setIdentifier(id);
                    for (KTAnchor a = 0; a < 4; ++a) {
                        const platform::Size size = theme.sizeForAnchor(a);
                        // A missing or failed picture would show up as a very small size, so both
                        // sides need more than 8. The upper limit of 200 is checked for the width
                        // alone.
                        EXPECT_GT(size.width, 8) << qPrintable(id) << " anchor " << a << " size " << headerSize;
                        EXPECT_GT(size.height, 8) << qPrintable(id) << " anchor " << a << " size " << headerSize;
                        EXPECT_LT(size.width, 200);
                        // A picture can have the right size and still have nothing drawn on it,
                        // which the size checks can't notice.
                        EXPECT_FALSE(themetest::isBlank(theme.createScaledImageForAnchor(a, 0)));
                    }
                }
            }
        }
    }
}

TEST_F(BuiltInTest, CharactersTakeTheNoteColour)
{
    NoteTheme theme(1.0);
    theme.setScale(1.0);
    theme.setUserInfo({{QStringLiteral("documentBackgroundColor"), QVariant::fromValue(platform::Color::calibratedRGB(0, 0, 1))}});
    theme.setIdentifier(QStringLiteral("NubbletonBlob"));
    // Theme scale and screen scale are both 1.0 here, so the fixed pixel offsets used for the
    // sample below stay on the same part of the body.
    const QImage image = theme.imageForAnchor(KTAnchorBottom);
    ASSERT_FALSE(image.isNull());
    // Below the eyes, inside the body.
    const QColor body(image.pixel(image.width() / 2 - 14, image.height() - 4));
    // The note colour is pure blue. Checking for little red as well rules out white or light grey,
    // which also have a high blue value.
    EXPECT_GT(body.blue(), 200);
    EXPECT_LT(body.red(), 60);
}

TEST_F(BuiltInTest, AnimatedCharactersHaveFrames)
{
    for (const char *id : {"NubbletonGhost", "PinsStar"}) {
        Theme theme(1.0);
        theme.setIdentifier(QString::fromLatin1(id));
        for (KTAnchor a = 0; a < 4; ++a) {
            const auto frames = theme.animatedGIFForAnchor(a);
            // The optional is dereferenced below, so a character without frames has to end the
            // test here.
            ASSERT_TRUE(frames.has_value()) << id;
            // Every edge needs its own full set of four frames, and each frame a positive duration
            // so that the animation can advance.
            EXPECT_EQ(frames->size(), 4) << id << " anchor " << a;
            for (const ThemeAnimationFrame &f : *frames)
                EXPECT_GT(f.duration, 0);
        }
    }
}
