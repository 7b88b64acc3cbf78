// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The applications that can open a file, from the freedesktop desktop entries and the MIME
// associations (mimeapps.list), and starting one of them on a file. An application starts from the
// argument vector its Exec line gives, with the file put in for its field codes: never through a
// shell, so nothing in a file name can become a command.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace platform {

struct DesktopApplication {
    /// The desktop file id ("org.example.Editor.desktop").
    QString id;
    /// The file the entry was read from.
    QString path;
    QString name;
    QString exec;
    QString icon;
    QStringList mimeTypes;
};

namespace DesktopEntry {

/// Reads the [Desktop Entry] group of an application entry; nothing for a missing or unreadable
/// file, another type, a hidden entry or one without Exec.
[[nodiscard]] std::optional<DesktopApplication> read(const QString &path, const QString &id = {});

/// The argument vector of `exec` for opening `filePath`: quoting and escapes resolved, %f and %F
/// give the path, %u and %U its file URL, %c the name, %k the entry's file, %i "--icon" and the
/// icon, %% a percent sign; deprecated codes are dropped. A line without a file code gets the path
/// appended. Nothing (with the reason in `error`) for a malformed line.
[[nodiscard]] std::optional<QStringList> execArguments(const QString &exec, const QString &filePath,
                                                       const DesktopApplication &app = {}, QString *error = nullptr);

struct FileApplications {
    std::optional<DesktopApplication> defaultApplication;
    /// Every other application that declares the file's type (or one it derives from), or is
    /// added for it, in a stable order; the default is not repeated.
    QList<DesktopApplication> others;
};

/// The applications for `filePath`, read from $XDG_DATA_HOME, $XDG_DATA_DIRS and $XDG_CONFIG_HOME,
/// $XDG_CONFIG_DIRS as they are now.
[[nodiscard]] FileApplications applicationsForFile(const QString &filePath);

/// Starts a program detached: answers false when it cannot start. Tests replace it.
using Launcher = std::function<bool(const QString &program, const QStringList &arguments)>;
void setLauncherForTesting(Launcher launcher);

/// Opens `filePath` with `app`; false (with the reason in `error`) when its Exec line is malformed
/// or the program does not start.
bool open(const DesktopApplication &app, const QString &filePath, QString *error = nullptr);

} // namespace DesktopEntry

} // namespace platform
