// SPDX-License-Identifier: GPL-3.0-or-later
// The library keeps each character's pictures: every note of a character must share one picture,
// and no note may get a picture made for another colour, another scale or an older bundle.
#include "tests/themes/themetestbase.h"
#include "themes/notetheme.h"

using themetest::character;

namespace {

// The note yellow that the colour hook paints over.
const QString kYellow = QStringLiteral("#FEF38B");

class PictureCacheTest : public ThemeTestBase
{
protected:
    // Character "c" of the test bundle: a w x 10 rectangle of `fill` on the bottom and top edges.
    void writeCharacter(const QString &bundle, const QString &key, const QString &fill, int w)
    {
        themetest::writeZlibSVG(bundle, QStringLiteral("pic"), themetest::solidSVG(w, 10, fill));
        themetest::writeDescription(
            bundle, key, {character(QStringLiteral("c"), {{"imageBottom", "pic"}, {"imageTop", "pic"}, {"descender", 4}})});
    }
    // The bottom picture a note of "c" gets, tinted by `colour` when given.
    QImage notePicture(const std::optional<platform::Color> &colour = std::nullopt)
    {
        NoteTheme theme(1.0);
        if (colour)
            theme.setUserInfo({{QStringLiteral("documentBackgroundColor"), QVariant::fromValue(*colour)}});
        theme.setIdentifier(QStringLiteral("c"));
        return theme.imageForAnchor(KTAnchorBottom);
    }
    static QRgb middle(const QImage &image) { return image.pixel(image.width() / 2, image.height() / 2); }
};

} // namespace

TEST_F(PictureCacheTest, NotesOfOneCharacterShareOnePictureAndItsDescender)
{
    writeCharacter(m_bundle, QStringLiteral("k"), QStringLiteral("red"), 20);
    manager();
    NoteTheme first(1.0);
    NoteTheme second(1.0);
    first.setIdentifier(QStringLiteral("c"));
    second.setIdentifier(QStringLiteral("c"));
    ASSERT_FALSE(first.imageForAnchor(KTAnchorBottom).isNull());
    EXPECT_EQ(first.imageForAnchor(KTAnchorBottom).cacheKey(), second.imageForAnchor(KTAnchorBottom).cacheKey());
    EXPECT_DOUBLE_EQ(second.rawDescenderForAnchor(KTAnchorBottom), 4);
    EXPECT_DOUBLE_EQ(second.rawDescenderForAnchor(KTAnchorTop), 4);

    // A kept answer writes the descender only where the first lookup did.
    for (int round = 0; round < 2; ++round) {
        double d = 3;
        EXPECT_FALSE(m_manager->imageForThemeID(QStringLiteral("nobody"), KTAnchorBottom, &d).isNull());
        EXPECT_EQ(d, 3) << "round " << round;
        EXPECT_FALSE(m_manager->imageForThemeID(QStringLiteral("c"), KTAnchorBottom, &d).isNull());
        EXPECT_EQ(d, 4) << "round " << round;
    }
}

TEST_F(PictureCacheTest, AReloadShowsPicturesChangedOnDisk)
{
    writeCharacter(m_bundle, QStringLiteral("k"), QStringLiteral("red"), 20);
    manager();
    EXPECT_EQ(notePicture().width(), 20);
    EXPECT_EQ(qRed(middle(notePicture())), 255);

    writeCharacter(m_bundle, QStringLiteral("k"), QStringLiteral("blue"), 30);
    m_manager->loadThemes();
    EXPECT_EQ(notePicture().width(), 30);
    EXPECT_EQ(qBlue(middle(notePicture())), 255);

    writeCharacter(m_bundle, QStringLiteral("k"), QStringLiteral("lime"), 40);
    m_manager->syncDidEnd({m_bundle});
    EXPECT_EQ(notePicture().width(), 40);
    EXPECT_EQ(qGreen(middle(notePicture())), 255);
}

TEST_F(PictureCacheTest, EachColourAndScaleGetsItsOwnPicture)
{
    writeCharacter(m_bundle, QStringLiteral("k"), kYellow, 20);
    manager();
    struct Case {
        const char *what;
        std::optional<platform::Color> colour;
        QRgb expected;
    };
    const Case cases[] = {
        {"a note without a colour paints white", std::nullopt, qRgb(255, 255, 255)},
        {"red", platform::Color::calibratedRGB(1, 0, 0), qRgb(255, 0, 0)},
        {"blue", platform::Color::calibratedRGB(0, 0, 1), qRgb(0, 0, 255)},
        // One step of 255 apart: a picture of its own, not the red one.
        {"nearly red", platform::Color::calibratedRGB(254.0 / 255.0, 0, 0), qRgb(254, 0, 0)},
    };
    // Twice over, so that the second round answers from the kept pictures.
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            const QImage picture = notePicture(c.colour);
            EXPECT_EQ(middle(picture) & 0xFFFFFF, c.expected & 0xFFFFFF) << c.what << ", round " << round;
        }
    }

    EXPECT_EQ(notePicture().size(), QSize(20, 10));
    BrinkersExtension::setMaximumScaleFactorOverride(2.0);
    EXPECT_EQ(notePicture().size(), QSize(40, 20)) << "a picture kept for another scale";
    BrinkersExtension::setMaximumScaleFactorOverride(1.0);
    EXPECT_EQ(notePicture().size(), QSize(20, 10));
}

TEST_F(PictureCacheTest, ReorderedCollectionsGiveTheNewFirstCollectionsPicture)
{
    // Two collections with a character "c": the first in display order provides it.
    const QString other = m_custom + QStringLiteral("/Other.notesthemebundle");
    writeCharacter(other, QStringLiteral("o"), QStringLiteral("red"), 20);
    writeCharacter(m_bundle, QStringLiteral("k"), QStringLiteral("blue"), 30);
    manager();
    ASSERT_EQ(m_manager->collections().size(), 2);
    ASSERT_EQ(m_manager->collections().first()->key(), QStringLiteral("o"));
    EXPECT_EQ(notePicture().width(), 20);
    m_manager->moveCollections({1}, 0);
    ASSERT_EQ(m_manager->collections().first()->key(), QStringLiteral("k"));
    EXPECT_EQ(notePicture().width(), 30);
}
