// SPDX-License-Identifier: GPL-3.0-or-later
#include "framework/cgcoloradditions.h"
#include "platform/data/userdefaults.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "tests/support/test_env.h"
#include "themes/colorsets.h"
#include "themes/ui/customisecolourviewcontroller.h"
#include "themes/ui/fontwell.h"
#include "themes/ui/sharedpanels.h"

#include <QColorDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <QHash>

#include <gtest/gtest.h>

namespace {

// Keeps the synced values in a public in-memory hash, so a test can plant a value of any type
// under a key, bypassing the ColorSets setters, and then see exactly which keys a write left
// behind.
class FakeKeyValueStore final : public KeyValueStore
{
public:
    // A key that was never inserted gives an invalid QVariant, which is how an absent value
    // differs from a stored one.
    QVariant objectForKey(const QString &key) const override { return values.value(key); }
    void setObject(const QVariant &value, const QString &key) override { values.insert(key, value); }
    QHash<QString, QVariant> values;
};

// Runs each test with an empty synced store and with no colour or name of any set in the defaults,
// so ColorSets starts from its built-ins.
class ColorSetsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults are shared by the whole process, so a colour or name left there by one test
        // would hide the built-in value in the next.
        for (int i = 0; i < ColorSets::count; ++i) {
            defaults().removeObjectForKey(ColorSets::colorKey(i));
            defaults().removeObjectForKey(ColorSets::titleKey(i));
        }
        // ColorSets is given the address of a fixture member here, so the pointer must be
        // withdrawn before the fixture is destroyed; TearDown does that.
        ColorSets::setKeyValueStore(&m_store);
    }
    void TearDown() override { ColorSets::setKeyValueStore(nullptr); }
    static platform::UserDefaults &defaults() { return platform::UserDefaults::standard(); }
    // Dereferences the result unchecked, so pass only colours that have a hexadecimal form.
    static QString hex(const platform::Color &c) { return *CGColorAdditions::hexadecimalValueOfAnNSColor(c); }

    FakeKeyValueStore m_store;
};

} // namespace

TEST_F(ColorSetsTest, ReadRuleTakesTheFirstStoreHoldingTheKeyAndNeverFallsBack)
{
    // Colour set 4 (built-in a7bdff) with each store holding a good value, a bad one or nothing.
    const QVariant none;
    const QVariant bad = QStringLiteral("#12345");   // one digit short
    const QVariant synced = QStringLiteral("#102030");
    const QVariant local = QStringLiteral("#405060");
    // An invalid QVariant in either field means that the key is left out of that store for the
    // row.
    struct Case {
        QVariant store;
        QVariant defaults;
        const char *expected;
    };
    // The row {bad, local} holds the point of the rule: the synced store has a string, so it is
    // the one chosen; "#12345" does not parse, and the answer is the built-in #a7bdff, not the
    // good #405060 in the defaults. Only a value that is not a string, such as 42, lets the
    // defaults be asked.
    const Case cases[] = {
        {none, none, "#a7bdff"},        {none, local, "#405060"},  {none, bad, "#a7bdff"},
        {synced, none, "#102030"},      {synced, local, "#102030"}, {synced, bad, "#102030"},
        {bad, none, "#a7bdff"},         {bad, local, "#a7bdff"},
        // A value that is no string at all counts as none.
        {QVariant(42), local, "#405060"}, {QVariant(42), none, "#a7bdff"},
    };
    // Both stores are emptied at the start of each round, as a value from the previous row would
    // otherwise decide this one.
    for (const Case &c : cases) {
        m_store.values.clear();
        defaults().removeObjectForKey(ColorSets::colorKey(4));
        // Inserting an invalid QVariant would still create the key in the hash, so the "nothing"
        // rows skip the insert.
        if (c.store.isValid())
            m_store.values.insert(ColorSets::colorKey(4), c.store);
        if (c.defaults.isValid())
            defaults().setObject(c.defaults, ColorSets::colorKey(4));
        EXPECT_EQ(hex(ColorSets::color(4)), QLatin1String(c.expected))
            << c.store.toString().toStdString() << " / " << c.defaults.toString().toStdString();
    }
}

TEST_F(ColorSetsTest, NamesFollowTheSameOrder)
{
    EXPECT_EQ(ColorSets::title(2), QStringLiteral("Green"));
    defaults().setString(QStringLiteral("Lawn"), ColorSets::titleKey(2));
    EXPECT_EQ(ColorSets::title(2), QStringLiteral("Lawn"));
    m_store.values.insert(ColorSets::titleKey(2), QString(""));
    // Qt treats a null and an empty QString as equal, so this comparison does not tell which of
    // the two title() returned.
    EXPECT_EQ(ColorSets::title(2), QString());
}

TEST_F(ColorSetsTest, BuiltInsAreTheHexColoursOfTheTable)
{
    // Both tables are indexed by set number and need an entry for every index below
    // ColorSets::count; a new colour set means a new entry in each, in the same position.
    const char *digits[] = {"#fef38b", "#a0f2fe", "#a6ff90", "#fdbabb", "#a7bdff", "#eaeaea"};
    const char *names[] = {"Yellow", "Blue", "Green", "Pink", "Purple", "Gray"};
    for (int i = 0; i < ColorSets::count; ++i) {
        EXPECT_EQ(ColorSets::color(i), *CGColorAdditions::colorWithHexString(QLatin1String(digits[i])));
        EXPECT_EQ(ColorSets::title(i), QLatin1String(names[i]));
    }
    // Read back from a stored value: components over 255, alpha 1.
    defaults().setString(QStringLiteral("#102030"), ColorSets::colorKey(0));
    // "#102030" splits into 0x10, 0x20 and 0x30, so red is 16/255 and blue is 48/255. These are
    // compared as floats to allow for rounding, while alpha is exactly 1.
    const auto rgba = ColorSets::color(0).rgba();
    EXPECT_FLOAT_EQ(float(rgba[0]), 16.0f / 255);
    EXPECT_FLOAT_EQ(float(rgba[2]), 48.0f / 255);
    EXPECT_EQ(rgba[3], 1.0);
}

TEST_F(ColorSetsTest, WritesGoToBothStoresAndTouchNothingElse)
{
    // Taken before the write, so that the comparison below shows a change to any other key in the
    // defaults.
    const QVariantMap before = defaults().dictionaryRepresentation();
    ColorSets::setColor(2, platform::Color::calibratedRGB(1, 0, 0));
    EXPECT_EQ(m_store.values.value(ColorSets::colorKey(2)).toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(defaults().stringForKey(ColorSets::colorKey(2)), QStringLiteral("#ff0000"));
    // One entry in total means that the synced store received the colour and no other key.
    EXPECT_EQ(m_store.values.size(), 1);
    QVariantMap after = defaults().dictionaryRepresentation();
    // SetUp removed this key, so it is absent from the first snapshot and has to leave the second
    // before the two can match.
    after.remove(ColorSets::colorKey(2));
    EXPECT_EQ(after, before);

    // SetUp left no name for set 3, so this checks that nullopt writes no entry to either store.
    // An empty name, tried next, is a value and does create one.
    ColorSets::setTitle(3, std::nullopt);
    EXPECT_FALSE(m_store.values.contains(ColorSets::titleKey(3)));
    EXPECT_FALSE(defaults().contains(ColorSets::titleKey(3)));
    ColorSets::setTitle(3, QString(""));
    EXPECT_TRUE(defaults().contains(ColorSets::titleKey(3)));
    EXPECT_EQ(ColorSets::title(3), QString());
}

TEST_F(ColorSetsTest, PopoverEditsBothStoresThroughItsOwnControls)
{
    // Planted before the controller is created, because its name field is expected to show the
    // stored name without a reload.
    m_store.values.insert(ColorSets::titleKey(1), QStringLiteral("Sky"));
    auto controller = std::make_unique<CustomiseColourViewController>();
    auto *name1 = controller->findChild<QLineEdit *>(QStringLiteral("colorName1"));
    auto *name2 = controller->findChild<QLineEdit *>(QStringLiteral("colorName2"));
    ASSERT_TRUE(name1 && name2);
    EXPECT_EQ(name1->text(), QStringLiteral("Sky"));
    EXPECT_EQ(name2->text(), QStringLiteral("Green"));
    EXPECT_EQ(CustomiseColourViewController::title(), QStringLiteral("Note Colours"));

    // A font well holds the shared colour panel meanwhile; the popover never takes it over.
    FontWell well;
    // The well stays active until the end of the test, so the last check can show that opening,
    // using and destroying the popover left the shared panel's target alone.
    well.click();
    ASSERT_EQ(ColorPanel::shared().target(), &well);

    controller->findChild<QToolButton *>(QStringLiteral("colorButton2"))->click();
    QColorDialog *dialog = controller->colorDialog(2);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Changing the current colour is enough to write both stores; the dialog is never accepted
    // here.
    dialog->setCurrentColor(QColor(255, 0, 0));
    EXPECT_EQ(m_store.values.value(ColorSets::colorKey(2)).toString(), QStringLiteral("#ff0000"));
    EXPECT_EQ(defaults().stringForKey(ColorSets::colorKey(2)), QStringLiteral("#ff0000"));
    const QImage swatch = controller->findChild<QToolButton *>(QStringLiteral("colorButton2"))->icon().pixmap(28, 16).toImage();
    EXPECT_EQ(swatch.pixel(10, 8), qRgb(255, 0, 0));

    name2->setFocus();
    // Selecting the old text makes the first key replace "Green" instead of adding to it. The name
    // then reaches both stores by typing alone, with no Enter key.
    name2->selectAll();
    QTest::keyClicks(name2, QStringLiteral("Moss"));
    EXPECT_EQ(m_store.values.value(ColorSets::titleKey(2)).toString(), QStringLiteral("Moss"));
    EXPECT_EQ(defaults().stringForKey(ColorSets::titleKey(2)), QStringLiteral("Moss"));

    // The spy has to be connected before the button is clicked, or the signal would go unrecorded.
    QSignalSpy done(controller.get(), &CustomiseColourViewController::colorSetDidChange);
    controller->findChild<QPushButton *>(QStringLiteral("closeButton"))->click();
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.at(0).at(0).value<CustomiseColourViewController *>(), controller.get());
    // The signal's argument is the controller itself, so it is compared above while the object
    // still exists.
    controller.reset();
    EXPECT_EQ(ColorPanel::shared().target(), &well);
    well.deactivate();
}

TEST_F(ColorSetsTest, WithoutAnotherStoreTheProcesssSyncedStoreIsRead)
{
    // Undoes the store set in SetUp: with nullptr, ColorSets goes back to the process's own synced
    // store.
    ColorSets::setKeyValueStore(nullptr);
    platform::UbiquitousKeyValueStore &store = platform::UbiquitousKeyValueStore::defaultStore();
    // The two stores get different colours so that the result shows which was read: #102030 can
    // only come from the synced one.
    store.setString(QStringLiteral("#102030"), ColorSets::colorKey(1));
    defaults().setString(QStringLiteral("#405060"), ColorSets::colorKey(1));
    EXPECT_EQ(hex(ColorSets::color(1)), QStringLiteral("#102030"));
    ColorSets::setTitle(5, QStringLiteral("Slate"));
    EXPECT_EQ(store.stringForKey(ColorSets::titleKey(5)), QStringLiteral("Slate"));
}
