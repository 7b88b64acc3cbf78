// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Screen questions that every edge computation asks: which screen is the main one, where tabs may
// live on a screen, which screen is under the pointer, and the largest backing scale.

#include "platform/base/geometry.h"
#include "platform/screens/screen.h"
#include "settings/settings.h"

#include <QLatin1StringView>

#include <algorithm>
#include <optional>

namespace BrinkersExtension {

/// The visible frame with the 4-point strip that an auto-hidden dock keeps reserved given back
/// (at the bottom, on the left and on the right).
[[nodiscard]] inline platform::Rect reclaimHiddenDockStrip(platform::Rect visible, const platform::Rect &frame)
{
    constexpr double strip = 4.0;
    if (visible.y() == strip && frame.y() != strip) {
        visible.size.height += strip;
        visible.origin.y = 0;
    }
    if (visible.x() == strip && frame.x() != strip) {
        visible.size.width += strip;
        visible.origin.x = 0;
    }
    if (frame.maxX() - visible.maxX() == strip)
        visible.size.width += strip;
    return visible;
}

/// Where tabs and notes are placed on a screen of this frame and visible frame: the whole frame
/// when notes float over the menu bar ("KTFloatOnTop" on, "KTEdgeBelowMenuBar" off), otherwise
/// the visible frame with a hidden dock's strip given back.
[[nodiscard]] inline platform::Rect edgyFrameFor(const platform::Rect &frame, const platform::Rect &visibleFrame)
{
    const Settings &settings = Settings::shared();
    if (settings.floatOnTop() && !settings.edgeBelowMenuBar())
        return frame;
    return reclaimHiddenDockStrip(visibleFrame, frame);
}

/// The rectangle of `screen` in which tabs and notes are placed.
[[nodiscard]] inline platform::Rect edgyFrame(const platform::Screen &screen)
{
    return edgyFrameFor(screen.frame(), screen.visibleFrame());
}

/// True when `screen` is the first of the screen list.
[[nodiscard]] inline bool isMainScreen(const platform::Screen &screen)
{
    const QList<platform::Screen> all = platform::Screen::screens();
    return screen.isValid() && !all.isEmpty() && all.first() == screen;
}

/// The first screen whose frame, grown by 1 point on every side, holds `location`; else the first
/// screen (an invalid one when there are none).
[[nodiscard]] inline platform::Screen screenAtLocation(const platform::Point &location)
{
    const QList<platform::Screen> all = platform::Screen::screens();
    // The pointer can rest on the far edge of a screen, just outside its half-open frame.
    const auto hit = std::find_if(all.begin(), all.end(), [&](const platform::Screen &s) {
        return s.frame().insetBy(-1, -1).contains(location);
    });
    if (hit != all.end())
        return *hit;
    return all.isEmpty() ? platform::Screen() : all.first();
}

/// The screen under the pointer.
[[nodiscard]] inline platform::Screen mouseScreen()
{
    return screenAtLocation(platform::Screen::mouseLocation());
}

/// The largest backing scale factor of all screens, never below 1.0 (or the override), which every
/// theme picture and tab bitmap is rendered at.
[[nodiscard]] double maximumScaleFactor();
/// Replaces the screens' answer until reset with nothing, so that tools and tests can render for
/// a 2x screen anywhere.
void setMaximumScaleFactorOverride(std::optional<double> scale);

/// Whether the dock is hidden; this desktop has no dock, so never.
[[nodiscard]] inline bool dockIsHidden()
{
    return false;
}

} // namespace BrinkersExtension
