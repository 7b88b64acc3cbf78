// SPDX-License-Identifier: GPL-3.0-or-later
#include "appsupport/usertagsattribute.h"

#include "appsupport/tagslog.h"
#include "platform/files/extendedattributes.h"
#include "platform/data/propertylist.h"

namespace UserTagsAttribute {

// Sorts the outcome into three states that callers test with understood() before they rewrite the
// attribute. On every failure `entries` stays empty, so code that only lists tags can loop over it
// without looking at the status.
Contents read(const QString &path)
{
    Contents contents;
    platform::XattrError error;
    const std::optional<QByteArray> value = platform::getXattr(path, kName, &error);
    if (!value) {
        // An untagged file is an ordinary case: the default Ok status stands and nothing is
        // logged.
        if (error.kind == platform::XattrError::Absent)
            return contents;
        contents.status = Contents::Unreadable;
        contents.message = error.message;
        qCWarning(lcTags) << "Cannot read the tags of" << path << ":" << error.message;
        return contents;
    }
    QString parseError;
    platform::PlistReadOptions options;
    options.maxBytes = platform::kMaxXattrSize;
    const std::optional<QVariant> plist = platform::readPropertyList(*value, &parseError, options);
    if (!plist || plist->typeId() != QMetaType::QVariantList) {
        contents.status = Contents::Damaged;
        contents.message = plist ? QStringLiteral("the tags are not an array") : parseError;
        qCWarning(lcTags) << "Ignoring the damaged tags of" << path << ":" << contents.message;
        return contents;
    }
    // The elements are not checked here. One that is not a string stays in the list, so that a
    // rewrite keeps it; tagName() and looseName() pass over it.
    contents.entries = plist->toList();
    return contents;
}

bool write(const QString &path, const QVariantList &entries)
{
    // The list is converted before the file is touched, so a failed conversion leaves the stored
    // attribute as it was.
    QString error;
    const std::optional<QByteArray> data =
        platform::writePropertyList(QVariant(entries), platform::PlistFormat::Binary, &error);
    if (!data) {
        qCWarning(lcTags) << "Err" << path << error;
        return false;
    }
    platform::XattrError xattrError;
    if (!platform::setXattr(path, kName, *data, &xattrError)) {
        qCWarning(lcTags) << "Err" << xattrError.message;
        return false;
    }
    return true;
}

std::optional<QString> tagName(const QVariant &entry)
{
    if (entry.typeId() != QMetaType::QString)
        return std::nullopt;
    // "Work\n6" gives "Work". "Work" has one part and "a\nb\n1" three, so both are refused. The
    // part after the line feed is not checked: "Work\n" passes too.
    const QStringList parts = entry.toString().split(QLatin1Char('\n'));
    if (parts.size() != 2)
        return std::nullopt;
    return parts.first();
}

std::optional<QString> looseName(const QVariant &entry)
{
    if (entry.typeId() != QMetaType::QString)
        return std::nullopt;
    const QString text = entry.toString();
    // Without a line feed indexOf() gives -1, and left() returns the whole string for a negative
    // length.
    return text.left(text.indexOf(QLatin1Char('\n')));
}

} // namespace UserTagsAttribute
