// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Property lists (XML and binary) as QVariant trees.
//
// A dictionary is a QVariantMap, an array a QVariantList, a string a QString, data a QByteArray, a
// date a QDateTime (UTC), a boolean a bool, an integer a qint64, a real a double. A keyed archive's
// object reference (UID) reads as a PlistUid. Property lists come from files, xattrs and synced
// folders, so reading is capped in size and nesting and never trusts a type: use the typed
// accessors at the bottom to take values out.
//
// Named for the format: its reading and writing functions, with their value types.

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

enum class PlistFormat {
    Xml,
    Binary,
};

/// A keyed archive's object reference.
struct PlistUid {
    quint64 value = 0;
    friend bool operator==(const PlistUid &, const PlistUid &) = default;
};

struct PlistReadOptions {
    /// Larger input is refused before parsing.
    qsizetype maxBytes = 16 * 1024 * 1024;
    /// Deeper nesting of arrays and dictionaries is refused (the root counts as depth 1).
    int maxDepth = 128;
    /// A binary list may refer to one object from many places, and each place gets its own copy:
    /// a list that would expand to more objects, or more bytes of strings and data, is refused
    /// before it is expanded (an object counts each time it is referred to).
    qsizetype maxExpandedObjects = 1 << 18;
    qsizetype maxExpandedBytes = 16 * 1024 * 1024;
};

/// Reads an XML or binary property list (the format is detected). Nothing, with the reason in
/// `error`, for input that is too big, too deep, malformed, or not a property list.
[[nodiscard]] std::optional<QVariant> readPropertyList(const QByteArray &data, QString *error = nullptr,
                                                       const PlistReadOptions &options = {},
                                                       PlistFormat *format = nullptr);
/// Reads the property list in the file at `path` (a file larger than the cap is not read).
[[nodiscard]] std::optional<QVariant> readPropertyListFile(const QString &path, QString *error = nullptr,
                                                           const PlistReadOptions &options = {},
                                                           PlistFormat *format = nullptr);
/// The property list of `value` in `format`. Nothing, with the reason in `error`, when the tree holds
/// a value a property list cannot (a null QVariant, a map key that is not a string, an unknown type).
/// Integral QVariant types and float are accepted and written as integers and reals.
[[nodiscard]] std::optional<QByteArray> writePropertyList(const QVariant &value, PlistFormat format,
                                                          QString *error = nullptr);
/// Writes the property list atomically to `path` (written beside, then renamed into place).
[[nodiscard]] bool writePropertyListFile(const QString &path, const QVariant &value, PlistFormat format,
                                         QString *error = nullptr);

// Typed accessors: the value of `key` when it has that type, nothing otherwise (absent key, other
// type). plistInteger accepts an integer only; plistDouble accepts a real or an integer.
[[nodiscard]] std::optional<QString> plistString(const QVariantMap &map, const QString &key);
[[nodiscard]] std::optional<bool> plistBool(const QVariantMap &map, const QString &key);
[[nodiscard]] std::optional<qint64> plistInteger(const QVariantMap &map, const QString &key);
[[nodiscard]] std::optional<double> plistDouble(const QVariantMap &map, const QString &key);
[[nodiscard]] std::optional<QByteArray> plistData(const QVariantMap &map, const QString &key);
[[nodiscard]] std::optional<QDateTime> plistDate(const QVariantMap &map, const QString &key);
[[nodiscard]] std::optional<QVariantList> plistArray(const QVariantMap &map, const QString &key);
[[nodiscard]] std::optional<QVariantMap> plistDict(const QVariantMap &map, const QString &key);
[[nodiscard]] std::optional<PlistUid> plistUid(const QVariantMap &map, const QString &key);
/// The strings of an array value; nothing when the value is not an array or holds a non-string.
[[nodiscard]] std::optional<QStringList> plistStringArray(const QVariantMap &map, const QString &key);

// The same checks on a value itself (an array element, a root).
[[nodiscard]] std::optional<QString> plistString(const QVariant &value);
[[nodiscard]] std::optional<bool> plistBool(const QVariant &value);
[[nodiscard]] std::optional<qint64> plistInteger(const QVariant &value);
[[nodiscard]] std::optional<double> plistDouble(const QVariant &value);
[[nodiscard]] std::optional<QByteArray> plistData(const QVariant &value);
[[nodiscard]] std::optional<QDateTime> plistDate(const QVariant &value);
[[nodiscard]] std::optional<QVariantList> plistArray(const QVariant &value);
[[nodiscard]] std::optional<QVariantMap> plistDict(const QVariant &value);
[[nodiscard]] std::optional<PlistUid> plistUid(const QVariant &value);

} // namespace platform

Q_DECLARE_METATYPE(platform::PlistUid)
