// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/documents/attachmentcellconverter.h"

#include "platform/text/rtfd.h"

// Wraps the platform's RTFD writer in one shared, stateless object and turns an unusable package
// into an empty result.
AttachmentCellConverter &AttachmentCellConverter::sharedAttachmentCellConverter()
{
    static AttachmentCellConverter converter;
    return converter;
}

std::optional<platform::FileWrapper>
AttachmentCellConverter::convertAttributedStringToRTFDFileWrapper(const platform::AttributedString &text,
                                                                  const platform::DocumentAttributes &attributes) const
{
    platform::DocumentAttributes packageAttributes = attributes;
    packageAttributes.documentType = platform::DocumentType::RTFD;
    platform::FileWrapper package = platform::rtfdFileWrapper(text, packageAttributes);
    // A package without its main text file could not be opened as a note, so it counts as a
    // failure and the caller reports the error.
    if (!package.isDirectory() || !package.child(QString::fromLatin1(platform::RtfdTextFileName)))
        return std::nullopt;
    return package;
}
