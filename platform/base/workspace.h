// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Opening URLs and files with the user's applications, and showing files in the file manager.
//
// Programs are started with an argument vector (never through a shell), so a URL or path from a
// note can never change the command that runs.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace platform::Workspace {

/// Starts a detached program: the executable's absolute path and its arguments. True when started.
using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
/// Asks the file manager to show items: the file URLs. True when the request was accepted.
using RevealCall = std::function<bool(const QStringList &fileUrls)>;

/// Opens the URL with the desktop's opener (xdg-open). False for a URL without a scheme, an invalid
/// URL, when the opener is missing, or when it cannot be started.
bool openURL(const QUrl &url);
/// Opens the file or folder at `path` (absolute, existing) with the desktop's opener.
bool openFile(const QString &path);
/// Shows the file at `path` selected in the file manager (org.freedesktop.FileManager1.ShowItems);
/// when that service is not there, opens the folder that holds it.
bool revealInFileManager(const QString &path);

/// Shows the file manager's properties window of `path` (org.freedesktop.FileManager1
/// ShowItemProperties); false when no file manager answers.
bool showFileProperties(const QString &path);
/// True for a folder that counts as one document (an application or document bundle): by its
/// extension, since folders here are never opaque.
[[nodiscard]] bool isFilePackageAtPath(const QString &path);
/// Plays the system's alert sound for a sound identifier (the display's bell).
void playSystemSound(int identifier);

/// Test hooks: replace how programs start and how the file manager is called (an empty function
/// restores the real one).
void setLauncherForTesting(Launcher launcher);
void setRevealCallForTesting(RevealCall call);
void setPropertiesCallForTesting(RevealCall call);
void setSoundForTesting(std::function<void(int identifier)> sound);
/// Test hook: the opener's path ("" restores the lookup of "xdg-open" on PATH).
void setOpenerForTesting(const QString &programPath);

} // namespace platform::Workspace
