// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading only what an RTF file says about itself: whether it reads, and its document attributes,
// without building its text. For a caller that keeps the file's bytes and reads the text later.
//
// Named for what it does: the reader's attributes-only entry point.

#include "platform/text/documentattributes.h"
#include "platform/text/textlimits.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

/// The verdict, message and attributes that readRtf() gives for `data` read as a plain RTF file
/// (attachments dropped), without its text. On failure answers nothing and sets `error`.
[[nodiscard]] std::optional<DocumentAttributes> readRtfAttributes(const QByteArray &data, const TextLimits &limits = {},
                                                                  QString *error = nullptr);

} // namespace platform
