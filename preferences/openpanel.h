// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An open panel for choosing one existing file, as a sheet on a window.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

/// What an open panel is asked to show.
struct OpenPanelRequest {
    QString message;
    QString prompt;
    QString directory;
    /// The window the panel is a sheet on.
    QPointer<QWidget> parent;
    /// Which files can be chosen; folders can always be opened. Every file when empty.
    std::function<bool(const QUrl &)> shouldEnableURL;
};

/// Runs an open panel and calls `done` with the chosen file, or nothing on cancel.
using OpenPanelRunner =
    std::function<void(const OpenPanelRequest &, std::function<void(std::optional<QString>)> done)>;

namespace OpenPanel {

/// Opens a non-native file dialog, window-modal on the request's parent (application-modal
/// without one), that cannot create folders; returns at once and calls `done` when it closes.
void run(const OpenPanelRequest &request, std::function<void(std::optional<QString>)> done);

} // namespace OpenPanel
