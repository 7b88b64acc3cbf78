// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/userdefaultskeys.h"

#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "tests/support/test_env.h"

#include <QSet>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace UserDefaultsKeys;

namespace {

// Checks the catalogue of preference keys: how stored values are turned into effective ones, which
// key strings belong to it, and whether the shipped seed agrees with it. The reading tests use the
// fixture, store one raw value at a time in a private defaults file and read it through the typed
// readers. The other tests look at the catalogue directly and need no stored defaults. The seed
// test joins both sides, since each seeded key must have an entry and a value that its range
// leaves unchanged.
class CatalogueTest : public testing::Test
{
protected:
    // The path is taken when the fixture is constructed. That works because the test listener sets
    // XDG_CONFIG_HOME at the start of the test, before the fixture exists.
    platform::UserDefaults defaults{skptest::configHome() + QStringLiteral("/catalogue.plist")};
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST_F(CatalogueTest, IntegerRangesClampOrFallBack)
{
    // Three outcomes are told apart. SKPIconSize clamps to the nearest bound, so 20 gives 60 and
    // 300 gives 256. KTSKPGridFontSize drops an out-of-range 20 and gives its fallback 13.
    // HeaderWindowSize gives its maximum 100 even for -5, while an absent value gives 0. Fractions
    // are cut, not rounded (63.9 gives 63), and NaN or infinity counts as no number, so
    // SKPIconSize then gives 0, which is below its own minimum.
    const struct {
        const char *key;
        QVariant stored; // null: absent
        qint64 expected;
    } cases[] = {
        {"HeaderWindowSize", 150, 100},
        {"HeaderWindowSize", 100, 100},
        {"HeaderWindowSize", 40, 40},
        {"HeaderWindowSize", 0, 0},
        {"HeaderWindowSize", -5, 100},
        {"HeaderWindowSize", QVariant(), 0},
        {"SKPIconSize", 20, 60},
        {"SKPIconSize", 300, 256},
        {"SKPIconSize", 128, 128},
        {"SKPIconSize", 63.9, 63},
        {"SKPIconSpacing", -5, 0},
        {"SKPIconSpacing", 101, 100},
        // Out of range means the fallback here, not the nearest bound.
        {"KTSKPGridFontSize", 20, 13},
        {"KTSKPGridFontSize", 2, 13},
        {"KTSKPGridFontSize", 16, 16},
        {"KTSKPGridFontSize", QVariant(), 13},
        {"KTSKPListFontSize", 0, 14},
        {"KTSKPListFontSize", 3, 3},
        {"KTDefaultNewNoteAnchor", 7, 0},
        {"KTDefaultNewNoteAnchor", 3, 3},
        // No range: stored as is.
        {"KTEdgeClickWindow-1", 12, 12},
        {"SKPListSize", 999, 999},
        {"SKPIconSize", kNaN, 0},
        {"HeaderWindowSize", kInf, 0},
        {"KTSKPGridFontSize", kNaN, 13},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        // The rows share one defaults object, so each row must replace what the last one stored.
        // The null row of HeaderWindowSize relies on this: if the -5 before it stayed, the result
        // would be 100 and not 0.
        defaults.setObject(c.stored, key);
        EXPECT_EQ(integerValue(defaults, key), c.expected) << c.key << " " << c.stored.toString().toStdString();
    }
}

TEST_F(CatalogueTest, FloatsAreSinglePrecisionWithRangesAndFallbacks)
{
    // Absent and zero differ here: KTNotesTransparencyCollapsed gives 1.0 when absent but 0.0 when
    // 0 is stored. Finite values are clamped, so -0.2 gives 0.0, whereas minus infinity is no
    // number and gives the fallback 1.0. The value 0.7 comes back as the nearest float, about
    // 0.69999999.
    const struct {
        const char *key;
        QVariant stored;
        double expected;
    } cases[] = {
        {"KTNotesTransparency", QVariant(), 1.0},
        {"KTNotesTransparency", 0.7, static_cast<double>(0.7f)},
        {"KTNotesTransparency", 1.5, 1.0},
        {"KTNotesTransparency", -0.2, 0.0},
        {"KTNotesTransparency", kNaN, 1.0},
        {"KTNotesTransparency", -kInf, 1.0},
        {"KTNotesTransparency", 1e300, 1.0}, // beyond single precision: no number
        {"KTNotesTransparencyCollapsed", QVariant(), 1.0},
        {"KTNotesTransparencyCollapsed", 0, 0.0},
        {"KTFoldAnimationSpeed", 2.0, 0.5},
        {"KTHideAnimationSpeed", QVariant(), 0.0},
        {"KTSKPOpacity", 0.0, 0.2},
        {"KTClickDelay", 3.25, 3.25},
        {"KTClickDelay", kInf, 0.0},
    };
    for (const auto &c : cases) {
        const QString key = QString::fromLatin1(c.key);
        defaults.setObject(c.stored, key);
        // The comparison allows a difference of only a few units in the last place of a double.
        // That is far finer than the gap of about 1e-8 between 0.7 and 0.7f, so a reader that
        // skipped single precision would fail.
        EXPECT_DOUBLE_EQ(floatValue(defaults, key), c.expected) << c.key << " " << c.stored.toString().toStdString();
    }
}

TEST_F(CatalogueTest, BooleansReadAbsentAsNo)
{
    EXPECT_FALSE(boolValue(defaults, QStringLiteral("KTAutoHide")));
    // A stored number counts as true when it is not zero, so 2 reads as true just like a real
    // boolean.
    defaults.setInteger(2, QStringLiteral("KTFloatOnTop"));
    EXPECT_TRUE(boolValue(defaults, QStringLiteral("KTFloatOnTop")));
    // The key is built by the helper but spelled out in the read below, which pins the exact
    // prefix.
    defaults.setBool(true, preferenceAlertKey(QStringLiteral("SKPFirstCreationWarning")));
    EXPECT_TRUE(boolValue(defaults, QStringLiteral("PreferenceAlert_SKPFirstCreationWarning")));
}

TEST(Catalogue, FamiliesMatchOnlyTheirMembers)
{
    // A family needs a proper suffix: digits for the numbered ones, at least one character for the
    // alert keys. BGColorSetTitle3 starts with the prefix of BGColorSet%d as well, but has to land
    // in the title family. Plain keys match as a whole, so SKPIconSizes is unknown although it
    // begins with a known key.
    const struct {
        const char *key;
        const char *entry; // nullptr: not a key of the application
    } cases[] = {
        {"KTEdgeClickWindow-0", "KTEdgeClickWindow-%ld"},
        {"KTEdgeClickWindow-12", "KTEdgeClickWindow-%ld"},
        {"KTEdgeClickWindow-", nullptr},
        {"KTEdgeClickWindow-x", nullptr},
        {"BGColorSet3", "BGColorSet%d"},
        {"BGColorSetTitle3", "BGColorSetTitle%d"},
        {"KTShortcut-4", "KTShortcut-%d"},
        {"PreferenceAlert_Anything", "PreferenceAlert_%@"},
        {"PreferenceAlert_", nullptr},
        {"SKPIconSize", "SKPIconSize"},
        {"SKPIconSizes", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const CatalogueEntry *entry = entryForKey(QString::fromLatin1(c.key));
        if (c.entry) {
            // This has to be an ASSERT, because the next line dereferences the entry.
            ASSERT_NE(entry, nullptr) << c.key;
            EXPECT_STREQ(entry->key, c.entry) << c.key;
        } else {
            EXPECT_EQ(entry, nullptr) << c.key;
        }
    }
    // The builders must produce keys of the same form as the families above, with the number
    // appended in plain decimal.
    EXPECT_EQ(edgeClickWindowKey(2), QStringLiteral("KTEdgeClickWindow-2"));
    EXPECT_EQ(backgroundColorSetTitleKey(5), QStringLiteral("BGColorSetTitle5"));
    EXPECT_EQ(shortcutKey(1), QStringLiteral("KTShortcut-1"));
}

TEST(Catalogue, KeysAreUniqueAndRangesOrdered)
{
    QSet<QString> seen;
    for (const CatalogueEntry &entry : catalogue()) {
        const QString key = QString::fromLatin1(entry.key);
        EXPECT_FALSE(seen.contains(key)) << entry.key;
        seen.insert(key);
        // Bounds matter only where a rule uses them. Equal bounds are allowed and would pin the
        // value to a single number.
        if (entry.rule != RangeRule::None) {
            EXPECT_LE(entry.minimum, entry.maximum) << entry.key;
        }
    }
}

// The shipped seed must only hold keys the application reads, each with the stored type the
// readers expect and a value its range keeps.
TEST(Catalogue, ShippedSeedMatchesTheCatalogue)
{
    QString error;
    // The seed is read from the source tree, so this test does not depend on the resources having
    // been copied into the build's bundle.
    const auto plist = platform::readPropertyListFile(
        QStringLiteral(SKP_SOURCE_DIR "/resources/skiffpane/UserDefaults-SKP.plist"), &error);
    ASSERT_TRUE(plist) << error.toStdString();
    const auto seed = platform::plistDict(*plist);
    ASSERT_TRUE(seed);
    EXPECT_FALSE(seed->isEmpty());
    for (auto it = seed->cbegin(); it != seed->cend(); ++it) {
        const CatalogueEntry *entry = entryForKey(it.key());
        // An unknown key ends the test here, since its entry is needed for the type and range
        // checks.
        ASSERT_NE(entry, nullptr) << it.key().toStdString();
        const int type = it.value().typeId();
        switch (entry->type) {
        case StoredType::Boolean:
            EXPECT_EQ(type, QMetaType::Bool) << entry->key;
            break;
        case StoredType::Integer:
            EXPECT_EQ(type, QMetaType::LongLong) << entry->key;
            break;
        // A whole number may be written as an integer in the property list, so both number types
        // are accepted for a float key.
        case StoredType::Float:
            EXPECT_TRUE(type == QMetaType::Double || type == QMetaType::LongLong) << entry->key;
            break;
        case StoredType::String:
            EXPECT_EQ(type, QMetaType::QString) << entry->key;
            break;
        // Entries of other stored types are checked for a known key but not for the type of their
        // value.
        default:
            break;
        }
        // effectiveNumber() must return the seeded number unchanged. A seed that gets clamped or
        // replaced would show the user something other than what the file says.
        if (entry->rule != RangeRule::None) {
            const double v = it.value().toDouble();
            EXPECT_EQ(effectiveNumber(*entry, v), v) << entry->key << " is seeded out of its range";
        }
    }
}
