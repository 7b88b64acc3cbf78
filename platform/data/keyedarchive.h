// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keyed archives: object graphs as binary property lists ($archiver, $top, $objects, UID references).
//
// A value tree goes in and comes out: QVariantMap for a dictionary, QVariantList for an array,
// QString, numbers, bool, QByteArray, a null QVariant for nil, and ArchivedObject for an object of a
// class of our own with its coded fields. Archives come from the clipboard and the defaults, so the
// reader trusts nothing: it caps size, depth and object count, refuses cycles and wrong types, and
// makes objects only of the classes the caller allows. Any fault gives nothing, never a partial tree.
//
// Named for the format: its reading and writing functions, with their value types.

#include <QByteArray>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace platform {

/// An object of one of our own classes, as coded: its class chain (most derived first) and fields.
/// In `fields`, numbers, booleans and data are stored in the object itself; strings, containers and
/// other objects are referenced.
struct ArchivedObject {
    QStringList classes;
    QVariantMap fields;

    [[nodiscard]] QString className() const { return classes.value(0); }
    friend bool operator==(const ArchivedObject &, const ArchivedObject &) = default;
};

/// The archive of `root`; nothing, with the reason in `error`, when the tree holds a value an archive
/// cannot (a map key that is not a string, an unknown type).
[[nodiscard]] std::optional<QByteArray> archivedData(const QVariant &root, QString *error = nullptr);

struct UnarchiveOptions {
    /// Class names of our own that may be made; any other class refuses the archive.
    QSet<QString> allowedClasses;
    qsizetype maxBytes = 8 * 1024 * 1024;
    int maxDepth = 32;
    /// Objects made in all (a shared object counts each time it is reached).
    qsizetype maxObjects = 200000;
};

/// The root value of an archive, or nothing with the reason in `error`.
[[nodiscard]] std::optional<QVariant> unarchivedValue(const QByteArray &data, const UnarchiveOptions &options,
                                                      QString *error = nullptr);

} // namespace platform

Q_DECLARE_METATYPE(platform::ArchivedObject)
