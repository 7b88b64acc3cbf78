// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The screen edge a tab sits on, and the shadow margin of content windows.
// Header-only so that the model and the themes can use it without linking the edge-window library.

#include "platform/base/geometry.h"

#include <QtGlobal>

#include <limits>

/// The edge of a tab: 0 bottom, 1 top, 2 left, 3 right; KTAnchorNone when a location lies on no edge.
/// Stored in note files, so the values never change.
using KTAnchor = qint64;

inline constexpr KTAnchor KTAnchorBottom = 0;
inline constexpr KTAnchor KTAnchorTop = 1;
inline constexpr KTAnchor KTAnchorLeft = 2;
inline constexpr KTAnchor KTAnchorRight = 3;
inline constexpr KTAnchor KTAnchorNone = std::numeric_limits<qint64>::max();

/// True for the bottom and top edges, whose notes unfold vertically; false for every other value.
[[nodiscard]] constexpr bool KTIsVerticalAnchor(KTAnchor anchor)
{
    // Unsigned on purpose: negative values are not vertical.
    return static_cast<quint64>(anchor) < 2;
}

/// The margin between a content window's frame and its content, on every side.
inline constexpr double KTShadowMargin = 10.0;

/// `rect` inset by the shadow margin on every side; not clamped, so a small rectangle turns negative.
[[nodiscard]] constexpr platform::Rect KTShadowInsetRect(const platform::Rect &rect)
{
    return {rect.x() + KTShadowMargin, rect.y() + KTShadowMargin, rect.width() - 2 * KTShadowMargin,
            rect.height() - 2 * KTShadowMargin};
}
