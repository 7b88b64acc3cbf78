// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folders the application keeps its data in.
//
// The Application Support folder is the XDG data home ($XDG_DATA_HOME, default ~/.local/share).
// The Trash is the freedesktop home trash, which lies in the data home ("<data home>/Trash"), not
// directly in the home folder.

#include <QString>
#include <QStringList>

namespace platform::StandardPaths {

/// The Application Support folders: the XDG data home (empty only through the test hook below).
[[nodiscard]] QStringList applicationSupportDirectories();
/// The user's Trash folders: "<data home>/Trash".
[[nodiscard]] QStringList trashDirectories();
/// The folder for temporary files ($TMPDIR or /tmp), without a trailing slash.
[[nodiscard]] QString temporaryDirectory();
/// The XDG data home ($XDG_DATA_HOME when absolute, else ~/.local/share).
[[nodiscard]] QString dataHome();
/// The XDG config home ($XDG_CONFIG_HOME when absolute, else ~/.config).
[[nodiscard]] QString configHome();

/// Where a file dialog opens: the folder last chosen in one while the program runs, when it still
/// exists; else the home folder (never the working directory the program was started in).
[[nodiscard]] QString dialogStartFolder();
/// Records what was chosen in a file dialog: a folder itself, a file by the folder that holds it.
void rememberDialogChoice(const QString &path);

/// Test hook: make applicationSupportDirectories() and/or trashDirectories() answer an empty list,
/// as a system without those folders would.
void setEmptyForTesting(bool applicationSupport, bool trash);

} // namespace platform::StandardPaths
