// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A theme library over one custom bundle made by the test, installed as the themes' library.

#include "platform/data/userdefaults.h"
#include "tests/support/test_env.h"
#include "tests/themes/themefixtures.h"
#include "themes/characterthemeentry.h"
#include "themes/theme.h"
#include "themes/thememanager.h"
#include "themes/themepictures.h"
#include "edges/brinkersextension.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

class ThemeTestBase : public testing::Test
{
protected:
    void SetUp() override
    {
        themetest::resetThemeDefaults();
        platform::UserDefaults::standard().setInteger(100, QStringLiteral("HeaderWindowSize"));
        CharacterThemeEntry::resetFirstLoadedCharacterIdentifier();
        BrinkersExtension::setMaximumScaleFactorOverride(1.0);
        ThemePictures::clearSVGCache();
        m_builtIn = skptest::homePath() + QStringLiteral("/builtin");
        m_custom = skptest::homePath() + QStringLiteral("/custom");
        m_bundle = m_custom + QStringLiteral("/Test.notesthemebundle");
        QDir().mkpath(m_builtIn);
        QDir().mkpath(m_bundle);
    }
    void TearDown() override
    {
        Theme::setLibrary(nullptr);
        m_manager.reset();
        BrinkersExtension::setMaximumScaleFactorOverride(std::nullopt);
    }
    /// Loads the library once the bundle is written, and makes the themes use it.
    ThemeManager &manager()
    {
        m_manager = std::make_unique<ThemeManager>(m_builtIn, m_custom);
        Theme::setLibrary(m_manager.get());
        return *m_manager;
    }

    QString m_builtIn;
    QString m_custom;
    QString m_bundle;
    std::unique_ptr<ThemeManager> m_manager;
};
