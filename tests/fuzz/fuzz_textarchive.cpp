// SPDX-License-Identifier: GPL-3.0-or-later
// Any input: the text-archive reader answers a text or nothing. A text it answers archives again and
// reads back to the same characters.

#include "framework/attributedstringserialization.h"

#include <QGuiApplication>
#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("skiffpane.*.warning=false"));
    // Fonts need a GUI application.
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto text = Serialization::attributedStringFromData(bytes);
    if (!text)
        return 0;
    const auto again = Serialization::attributedStringFromData(Serialization::serializedRepresentation(*text));
    if (!again || again->string() != text->string())
        std::abort();
    return 0;
}
