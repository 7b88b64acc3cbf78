// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/themedata.h"

#include "core/base/nsdataextension.h"
#include "themes/themeslog.h"
#include "platform/data/propertylist.h"

#include <QFile>

#include <algorithm>

namespace ThemeData {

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const qint64 size = file.size();
    if (size > cap)
        return std::nullopt;
    // Sized by the file, as read(n) reserves n bytes up front; a file that grew meanwhile is read
    // on, still within the cap.
    QByteArray data = file.read(std::min<qint64>(size, cap) + 1);
    if (data.size() > size)
        data += file.read(cap + 1 - data.size());
    if (data.size() > cap)
        return std::nullopt;
    return data;
}

} // namespace ThemeData
