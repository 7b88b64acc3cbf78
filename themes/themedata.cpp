// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/themedata.h"

#include "appsupport/nsdataextension.h"
#include "platform/base/fileio.h"
#include "themes/themeslog.h"
#include "platform/data/propertylist.h"

#include <QFile>

#include <algorithm>

namespace ThemeData {

// Reads and writes theme data as zlib streams and property lists, leaving the work to shared
// helpers and setting the limits. Reading a list from a file goes through the capped read and then
// the parser, both under the same byte limit. Failure is reported as nullopt, except by deflate.
std::optional<QByteArray> inflate(const QByteArray &data, qsizetype cap)
{
    // An empty picture file is no zlib stream, whatever the helper makes of empty data.
    if (data.isEmpty())
        return std::nullopt;
    auto out = NSDataExtension::inflate(data, cap);
    if (!out)
        qCWarning(lcThemes) << "A zlib stream is damaged or inflates past" << cap << "bytes";
    return out;
}

QByteArray deflate(const QByteArray &data)
{
    // A failed compression becomes an empty array, so callers must test for empty.
    return NSDataExtension::deflate(data).value_or(QByteArray());
}

std::optional<QVariant> readPropertyList(const QByteArray &data, QString *error)
{
    platform::PlistReadOptions options;
    options.maxBytes = kMaxPropertyListBytes;
    options.maxDepth = 64;
    return platform::readPropertyList(data, error, options);
}

std::optional<QVariant> readPropertyListFile(const QString &path, QString *error)
{
    auto bytes = readFileCapped(path, kMaxPropertyListBytes);
    if (!bytes) {
        // The capped read gives no reason for failing, so a general one is set here, if the caller
        // wants it.
        if (error)
            *error = QStringLiteral("cannot read the file or it is too large");
        return std::nullopt;
    }
    return readPropertyList(*bytes, error);
}

std::optional<QByteArray> xmlPropertyList(const QVariant &value)
{
    return platform::writePropertyList(value, platform::PlistFormat::Xml);
}

std::optional<QByteArray> readFileCapped(const QString &path, qsizetype cap)
{
    return platform::readRegularFile(path, cap);
}

} // namespace ThemeData
