// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Thumbnails of files, made on any thread: pictures are read scaled down by Qt's image readers;
// other files take the thumbnail the desktop's thumbnailers left in the freedesktop thumbnail
// cache ($XDG_CACHE_HOME/thumbnails), when it is there and still matches the file's date.
// Nothing here touches QPixmap or QIcon, which live on the GUI thread only.

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace platform::Thumbnailer {

/// Files larger than this are not decoded for a thumbnail.
inline constexpr qint64 kMaxPictureBytes = 64 * 1024 * 1024;

/// A thumbnail of the file at `path` that fits in `maxPixels` (aspect kept); nothing when there is
/// none (not a picture and no cached thumbnail, or unreadable).
[[nodiscard]] std::optional<QImage> thumbnail(const QString &path, QSize maxPixels);

} // namespace platform::Thumbnailer
