// SPDX-License-Identifier: GPL-3.0-or-later
// Any input: the reader answers a document or an error, and the attributes-only read answers the
// same verdict, message and attributes. A document it answers writes out as RTF that reads back to
// the same text and runs.

#include "platform/text/rtfattributesreader.h"
#include "platform/text/rtfreader.h"
#include "platform/text/rtfwriter.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("skiffpane.platform.text.warning=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform;
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    RtfReadOptions options;
    // Small caps keep each run fast; the code paths are the same.
    options.limits.maxTextLength = 1 << 20;
    options.limits.maxBinaryBytes = 1 << 16;
    QString error, attributesError;
    auto doc = readRtf(bytes, options, &error);
    const auto attributes = readRtfAttributes(bytes, options.limits, &attributesError);
    if (doc.has_value() != attributes.has_value() || error != attributesError
        || (doc && !(doc->attributes == *attributes)))
        std::abort();
    if (!doc)
        return 0;
    const QByteArray written = writeRtf(doc->text, doc->attributes);
    auto again = readRtf(written);
    if (!again || again->text.string() != doc->text.string() || !(again->text == doc->text)
        || again->attributes.comment != doc->attributes.comment)
        std::abort();
    return 0;
}
