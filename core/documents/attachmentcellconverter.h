// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Turns a note's text into the package it is stored as. Picture cells of the editor are stored as
// their plain attachments; texts here hold only plain attachments, which pass through unchanged.

#include "platform/text/attributedstring.h"
#include "platform/text/documentattributes.h"
#include "platform/text/filewrapper.h"

#include <optional>

class AttachmentCellConverter
{
public:
    /// The one converter, made on first use.
    [[nodiscard]] static AttachmentCellConverter &sharedAttachmentCellConverter();

    /// The RTFD package of a copy of `text` with every picture cell stored as its plain attachment.
    [[nodiscard]] std::optional<platform::FileWrapper>
    convertAttributedStringToRTFDFileWrapper(const platform::AttributedString &text,
                                             const platform::DocumentAttributes &attributes) const;
};
