// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The editions of the application and their launchers: header-only, so the launcher (which links no
// other part of the application) and the login-item switch read the same table.

#include <QStringView>

#include <array>

struct LauncherEdition {
    /// The application's bundle identifier.
    QStringView applicationIdentifier;
    /// The bundle identifier of its launcher (and the name of its autostart entry).
    QStringView launcherIdentifier;
    /// The URL scheme the application's desktop entry declares.
    QStringView scheme;
};

/// In the order the launcher compares them.
inline constexpr std::array<LauncherEdition, 4> kLauncherEditions{{
    {u"app.skiffpane.Skiffpane", u"app.skiffpane.SkiffpaneLauncher", u"skiffpane"},
    {u"app.skiffpane.SkiffpaneFree", u"app.skiffpane.SkiffpaneFreeLauncher", u"skiffpanefree"},
    {u"app.skiffpane.Lumeria", u"app.skiffpane.LumeriaLauncher", u"lumeria"},
    {u"app.skiffpane.LumeriaFree", u"app.skiffpane.LumeriaFreeLauncher", u"lumeriafree"},
}};
