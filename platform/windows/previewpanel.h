// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preview panel: one window for the whole program that shows one file large, above the
// program's other windows. Pictures are read with QImageReader, plain text is shown as text, and
// anything else shows its icon and name. Files are read on a worker: the panel shows the icon and
// name at once and the contents once read, and keeps the icon when a read outlasts the time limit.

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace platform::PreviewPanel {

[[nodiscard]] bool isVisible();
/// The window level the panel takes when it shows (levels as windowlevel.h numbers them).
void setLevel(int level);
/// Shows `path` in the panel (made on first use), brought to the front. `sourceFrame` (Qt's
/// desktop coordinates, as a window's geometry) is where the item is on screen: the panel opens
/// over it, kept on that screen.
void preview(const QString &path, const std::optional<QRect> &sourceFrame = std::nullopt);
/// Hides the panel.
void orderOut();
/// The file shown (empty when hidden).
[[nodiscard]] QString currentPath();
/// What the panel shows for `path`: a picture, or a null image with `text` set for text files.
struct Content {
    QImage image;
    QString text;
};
/// The same, read on the calling thread.
[[nodiscard]] Content contentForPath(const QString &path);
/// What the panel shows now (nothing when hidden).
[[nodiscard]] Content shownContent();
/// Whether the file shown is still being read, within the time limit.
[[nodiscard]] bool isReading();

/// Milliseconds a read may take before the panel keeps showing the icon and name.
inline constexpr int kReadTimeLimitMs = 3000;
/// Tests: another time limit (0 restores it), and work done on the worker just before each read.
void setTimeLimitForTesting(int milliseconds);
void setBeforeReadForTesting(std::function<void(const QString &)> hook);
/// Waits at most `milliseconds` for the reads on the workers to end; false when some still run.
bool waitForReadsForTesting(int milliseconds = 20000);

} // namespace platform::PreviewPanel
