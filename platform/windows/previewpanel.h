// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The preview panel: one window for the whole program that shows one file large, above the
// program's other windows. Pictures are read with QImageReader, plain text is shown as text, and
// anything else shows its icon and name.

#include <QImage>
#include <QRect>
#include <QString>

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
[[nodiscard]] Content contentForPath(const QString &path);

} // namespace platform::PreviewPanel
