// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading RTF: the dialect that note files use, and ordinary RTF from word processors.
//
// The reader is one pass over the bytes. It understands code pages (\ansicpg, \fcharset, \cpg, with
// double-byte code pages for \'hh pairs), \uN with its \ucN fallbacks, \binN, fonts and colours
// (plain and expanded colour tables), character and paragraph formatting, lists, links, the
// document's \info, background and view settings, and attachments. Destinations it does not know
// are skipped. Bad input (not RTF, truncated, nested past the limit, an oversized \bin or text) gives
// no document, a message, and one log line.
//
// Named for what it does: the reader's entry points, with the document and options they take.

#include "platform/text/attributedstring.h"
#include "platform/text/documentattributes.h"
#include "platform/text/textlimits.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace platform {

/// Text and document attributes read from a file.
struct RichTextDocument {
    AttributedString text;
    DocumentAttributes attributes;
};

struct RtfReadOptions {
    /// Finds the attachment named in an attachment group ({\NeXTGraphic NAME ...}). Without one, as
    /// for a plain RTF file, attachments are dropped. Answering nothing drops that attachment.
    std::function<std::optional<FileWrapper>(const QString &name)> attachmentResolver;
    TextLimits limits;
};

/// Reads RTF `data`. On failure answers nothing and sets `error` to a message naming the fault.
[[nodiscard]] std::optional<RichTextDocument> readRtf(const QByteArray &data, const RtfReadOptions &options = {},
                                                      QString *error = nullptr);

} // namespace platform
