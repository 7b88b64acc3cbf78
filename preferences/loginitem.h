// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Start at login through an XDG autostart entry for the launcher.

#include <QString>

namespace LoginItem {

/// The launcher identifier for an application identifier: each edition has its own launcher,
/// and anything unknown gets the main edition's.
[[nodiscard]] QString launcherIdentifierForBundleID(const QString &applicationIdentifier);

/// The launcher program beside the running executable.
[[nodiscard]] QString defaultLauncherPath();

/// $XDG_CONFIG_HOME/autostart/<launcherIdentifier>.desktop
[[nodiscard]] QString autostartEntryPath(const QString &launcherIdentifier);

/// A path as one argument of a desktop entry's Exec key (quoted and escaped).
[[nodiscard]] QString execArgument(const QString &path);

/// Writes (atomically) or removes the autostart entry that starts `launcherPath`.
/// False when the entry could not be written or removed; the reason is logged.
[[nodiscard]] bool setEnabled(const QString &launcherIdentifier, const QString &launcherPath, bool enabled);

/// Whether an autostart entry for the launcher exists.
[[nodiscard]] bool isEnabled(const QString &launcherIdentifier);

} // namespace LoginItem
