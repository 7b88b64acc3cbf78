// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The theme section of a note's menu: the recents picker, one item per switched-on collection with
// its picker in a submenu, and "More Themes..." for the collections past the limit.

class QMenu;
class QObject;
class ThemeManager;

namespace ThemePickerMenu {

inline constexpr int pickerWidth = 220;
inline constexpr int recentsFrameHeight = 64;
inline constexpr int collectionFrameHeight = 200;

/// How many collections get items of their own: 6 when there are exactly 8, else 7 (the eighth
/// would only move into "More Themes..." alone).
[[nodiscard]] int topLevelLimit(int collectionCount);

/// Appends the section to `menu`; the pickers report to `delegate` (a ThemePickerDelegate).
void addThemeItems(QMenu &menu, ThemeManager &manager, QObject *delegate);

} // namespace ThemePickerMenu
