// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file label number (0 none, 1 to 7 a colour), kept where other systems keep it: bits 1 to 3
// of byte 9 of the 32-byte "com.apple.FinderInfo" attribute. The rest of that attribute is left
// exactly as it was.

#include "platform/base/color.h"
#include "platform/files/extendedattributes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

/// The label number of the file at `path`: 0 when it has no label information; nothing when the
/// attribute cannot be read or is damaged (logged).
[[nodiscard]] std::optional<int> labelNumber(const QString &path, XattrError *error = nullptr);
/// Sets the label number (0 to 7); a damaged attribute is never overwritten.
[[nodiscard]] bool setLabelNumber(const QString &path, int label, XattrError *error = nullptr);

/// The names of the eight labels, indexed by label number ("None" first).
[[nodiscard]] QStringList fileLabels();
/// The colours of the eight labels, indexed by label number (white for none).
[[nodiscard]] QList<Color> fileLabelColors();

} // namespace platform
