// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Writing RTF in the dialect of note files, so that a file written here opens unchanged on the other
// platforms that share a notes folder.
//
// The shape: the header ({\rtf1\ansi\ansicpg1252\cocoartf2822 ...), the font table in first-use
// order with each font's own name, the colour table (first entry empty) and the expanded colour
// table, list tables when lists occur, the information group with the comment, the page
// background, page and view settings, then one \pard line per change of paragraph style and the
// runs. Paragraphs end with "\" and a line break; Latin-1 letters (U+00A0..U+00FF) are written as
// \'hh in code page 1252, other non-ASCII characters as \uc0\uN (two for characters above U+FFFF).
//
// Named for what it does: the writer's entry points, with their options.

#include "platform/text/attributedstring.h"
#include "platform/text/documentattributes.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace platform {

struct RtfWriteOptions {
    /// The file name under which an attachment is stored beside the text (its RTFD package name).
    /// Without one, or when it answers an empty name, the attachment is left out, as plain RTF does.
    std::function<QString(const TextAttachment &attachment, qsizetype index)> attachmentFileName;
};

/// The RTF form of `text` with the document attributes `attributes` (its document type is not
/// written: a package is the RTFD writer's business).
[[nodiscard]] QByteArray writeRtf(const AttributedString &text, const DocumentAttributes &attributes = {},
                                  const RtfWriteOptions &options = {});

} // namespace platform
