// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user-tags attribute as stored: a binary property list holding an array of "name\nN" strings.
// Entries are kept as they were read, so that a change of one tag rewrites every other entry
// exactly as another program stored it, whether or not this program understood it.

#include <QString>
#include <QVariantList>

#include <optional>

namespace UserTagsAttribute {

/// The attribute's name, without the "user." namespace the platform layer adds.
inline const QString kName = QStringLiteral("com.apple.metadata:_kMDItemUserTags");

struct Contents {
    enum Status {
        Ok,         ///< read and understood (also an absent attribute: no entries)
        Damaged,    ///< present but not an array property list
        Unreadable, ///< the attribute could not be read (no file, no xattr support, ...)
    };
    Status status = Ok;
    QVariantList entries;
    QString message;

    [[nodiscard]] bool understood() const { return status == Ok; }
};

/// The attribute's entries; a damaged or unreadable one is logged and has none.
[[nodiscard]] Contents read(const QString &path);
/// Writes `entries` as the whole attribute (a binary property list); logs "Err" on failure.
bool write(const QString &path, const QVariantList &entries);

/// The tag name of an entry stored as "name\nN"; nothing for any other entry.
[[nodiscard]] std::optional<QString> tagName(const QVariant &entry);
/// The name an entry stands for: its text up to the first line feed (also for a bare name).
[[nodiscard]] std::optional<QString> looseName(const QVariant &entry);

} // namespace UserTagsAttribute
