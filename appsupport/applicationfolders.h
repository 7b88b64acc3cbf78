// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The folders the application keeps its files in, named after the bundle name so that editions with
// different names keep separate data. Paths only: nothing is created or cached.

#include <QString>

/// "<Application Support>/<bundle name>": the default notes folder.
[[nodiscard]] QString defaultDocumentsFolderPath();
/// "<Application Support>/<bundle name> Folders": the folder items.
[[nodiscard]] QString defaultSkpFolderPath();
/// "<Application Support>/<bundle name> Custom Themes".
[[nodiscard]] QString customThemesFolderPath();
/// The user's home folder.
[[nodiscard]] QString userHomeFolderPath();
