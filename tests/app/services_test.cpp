// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services.h"

#include "appsupport/xattr.h"
#include "core/access/ktaliassolver.h"
#include "core/controller/ktdocumentcontroller.h"
#include "editor/ktnotetextview.h"
#include "editor/kttextviewwindowcontroller.h"
#include "editor/notetextconverter.h"
#include "platform/data/userdefaults.h"
#include "platform/storage/ubiquitouskeyvaluestore.h"
#include "settings/settings.h"
#include "preferences/preferencecontroller.h"
#include "themes/thememanager.h"
#include "themes/titletheme.h"

#include <gtest/gtest.h>

#include <functional>

TEST(Services, EachSharedAccessorAnswersTheApplicationsInstanceWhileItLives)
{
    platform::UserDefaults *testDefaults = &platform::UserDefaults::standard();
    {
        const Services services;
        EXPECT_EQ(&platform::UserDefaults::standard(), &services.defaults());
        EXPECT_EQ(services.defaults().path(), platform::UserDefaults::standardPath());
        EXPECT_EQ(&Settings::shared(), &services.settings());
        EXPECT_EQ(&platform::UbiquitousKeyValueStore::defaultStore(), &services.syncedStore());
        EXPECT_EQ(&ThemeManager::sharedManager(), &services.themes());
        EXPECT_EQ(&Xattr::sharedXattr(), &services.tags());
        EXPECT_EQ(&KTAliasSolver::shared(), &services.grants());
        EXPECT_EQ(KTDocumentController::sharedDocumentController(), &services.documents());
        EXPECT_EQ(&PreferenceController::sharedPreferenceController(), &services.preferences());
        // The preferences seeded the defaults from the bundle, and the theme library has its prototypes.
        EXPECT_TRUE(services.defaults().contains(QStringLiteral("HeaderWindowSize")));
        EXPECT_FALSE(services.themes().keyForTheme(TitleTheme(1.0)).isEmpty());
        // The note editor reads the colour sets from the synced store first.
        services.defaults().setString(QStringLiteral("#00ff00"), QStringLiteral("BGColorSet2"));
        services.syncedStore().setString(QStringLiteral("#ff0000"), QStringLiteral("BGColorSet2"));
        EXPECT_EQ(KTTextViewWindowController::backgroundColors().value(3), QColor(255, 0, 0));
        // The note editor takes plain text's font from the preferences.
        ASSERT_TRUE(NoteTextDefaults::shared().defaultFont);
        EXPECT_EQ(NoteTextDefaults::shared().defaultFont(), services.preferences().defaultFont());
    }
    EXPECT_FALSE(NoteTextDefaults::shared().defaultFont);
    // Gone with the services: nothing answers a freed instance.
    EXPECT_EQ(KTDocumentController::sharedDocumentController(), nullptr);
    platform::UserDefaults::setStandard(testDefaults);
}

// Nothing makes itself: a service asked for before the composition root made it (or after it went)
// ends the program with a message that names it.
TEST(ServicesDeathTest, AServiceNobodyMadeIsAProgrammingErrorThatSaysWhich)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char *message;
        std::function<void()> ask;
    } cases[] = {
        {"no standard UserDefaults registered", [] { (void)platform::UserDefaults::standard(); }},
        {"no shared Settings registered", [] { (void)Settings::shared(); }},
        {"no shared ThemeManager registered", [] { (void)ThemeManager::sharedManager(); }},
        {"no shared PreferenceController registered", [] { (void)PreferenceController::sharedPreferenceController(); }},
        {"no shared Xattr registered", [] { (void)Xattr::sharedXattr(); }},
        {"no shared KTAliasSolver registered", [] { (void)KTAliasSolver::shared(); }},
        {"no default UbiquitousKeyValueStore registered", [] { (void)platform::UbiquitousKeyValueStore::defaultStore(); }},
    };
    for (const auto &c : cases) {
        EXPECT_DEATH(
            {
                { const Services services; }
                c.ask();
            },
            c.message);
    }
}
