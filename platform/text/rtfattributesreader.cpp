// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/rtfattributesreader.h"

#include "platform/text/rtfreaderstate.h"

#include <algorithm>

namespace platform {

std::optional<DocumentAttributes> readRtfAttributes(const QByteArray &data, const TextLimits &limits, QString *error)
{
    RtfReadOptions options;
    options.limits = limits;
    // The caps on text length and runs count what the text would hold. Every character of the text
    // costs the file at least one byte (a double-byte pair at most two characters for its two)
    // and every run at least one character, so a file under a quarter of the smaller cap cannot
    // reach either and its text need not be counted. A larger file is read in full, as readRtf()
    // reads it, for the same verdict.
    const bool textless = data.size() < std::min(limits.maxTextLength, limits.maxRuns) / 4;
    rtf::Reader reader(data, options, textless);
    std::optional<RichTextDocument> doc = reader.read(error);
    if (!doc)
        return std::nullopt;
    return std::move(doc->attributes);
}

} // namespace platform
