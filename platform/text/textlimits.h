// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Caps on untrusted rich text. Note files come from synced folders, so every reader bounds what a
// file can make it allocate or recurse into; going past a cap is an error, never a crash.

#include <QtGlobal>

namespace platform {

struct TextLimits {
    /// Deepest nesting of RTF groups.
    int maxGroupDepth = 1024;
    /// Largest RTF file (or TXT.rtf inside a package) read at all.
    qsizetype maxRtfBytes = qsizetype(1) << 30;
    /// Largest \binN payload; it must also fit in what is left of the input.
    qsizetype maxBinaryBytes = qsizetype(64) << 20;
    /// Most UTF-16 code units in the text of one document.
    qsizetype maxTextLength = qsizetype(256) << 20;
    /// Most attribute runs in one document.
    qsizetype maxRuns = qsizetype(16) << 20;
    /// Most entries in a font, colour or list table.
    int maxTableEntries = 32768;
    /// Largest single attachment file in an RTFD package.
    qsizetype maxAttachmentBytes = qsizetype(256) << 20;
    /// Largest total of attachment bytes in one package.
    qsizetype maxPackageBytes = qsizetype(1) << 30;
    /// Most attachments in one document; a document with more is refused.
    int maxAttachments = 1 << 20;
    /// Deepest folder nesting and most entries read into a file wrapper.
    int maxDirectoryDepth = 32;
    int maxDirectoryEntries = 100000;
};

} // namespace platform
