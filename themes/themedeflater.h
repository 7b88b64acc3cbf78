// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a folder of plain theme art (SVG, PNG, description property lists) into a theme bundle in
// the stored form: SVG and PNG compressed as zlib streams, property lists as XML with a generated
// sample picture for every character that has none, everything else copied.

#include <QImage>
#include <QString>

class QWidget;

namespace ThemeDeflater {

/// "<source>/<source name without extension>_deflated.bundle".
[[nodiscard]] QString defaultOutputPath(const QString &source);

/// Deflates the items directly inside `source` into `output` (the default path when empty), which
/// is made when missing. Items that cannot be handled are logged and skipped; an earlier output
/// folder inside the source is never copied into itself. False when the output folder cannot be
/// made or `source` is no folder.
bool deflateFolder(const QString &source, const QString &output = {});

/// Writes `image` as a PNG file at `path` (atomically); false, logged, on failure.
bool KTWritePNGImage(const QImage &image, const QString &path);

/// The developer action: asks for a theme folder and deflates it; nothing when cancelled.
void deflateWithOpenPanel(QWidget *parent = nullptr);

} // namespace ThemeDeflater
