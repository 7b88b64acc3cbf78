// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/edgewindowpreferences.h"

#include "platform/windows/windowlevel.h"
#include "settings/settings.h"

// Answers which transparency and window level a note or tab takes now. transparencyFor() and
// levelFor() ask the replacement function if one is set, otherwise the shared settings.
// unfoldedLevelFor() builds on levelFor(), so a replaced level rule also decides for unfolded
// notes.
KTEdgeWindowPreferences &KTEdgeWindowPreferences::shared()
{
    static KTEdgeWindowPreferences preferences;
    return preferences;
}

double KTEdgeWindowPreferences::transparencyFor(bool collapsed) const
{
    return transparency ? transparency(collapsed) : Settings::shared().transparency(collapsed);
}

qint64 KTEdgeWindowPreferences::levelFor(KTAnchor anchor) const
{
    if (windowLevelForAnchor)
        return windowLevelForAnchor(anchor);
    // Floating tabs sit above the menu bar; others at the normal level.
    using platform::CGWindowLevelForKey;
    using platform::WindowLevelKey;
    if (!Settings::shared().floatOnTop())
        return CGWindowLevelForKey(WindowLevelKey::Normal);
    // Tabs on the top edge are exempt and stay at main menu + 4.
    if (anchor != KTAnchorTop && Settings::shared().edgeBelowMenuBar())
        return CGWindowLevelForKey(WindowLevelKey::Dock) - 2;
    return CGWindowLevelForKey(WindowLevelKey::MainMenu) + 4;
}

int KTEdgeWindowPreferences::raisedLevel()
{
    return platform::CGWindowLevelForKey(platform::WindowLevelKey::MainMenu) + 4;
}

qint64 KTEdgeWindowPreferences::unfoldedLevelFor(KTAnchor anchor) const
{
    const qint64 level = levelFor(anchor);
    // Above Normal, the result is main menu + 6: raised + 4, preview + 5, and one more.
    return level > platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal) ? previewLevel() + 1 : level;
}
