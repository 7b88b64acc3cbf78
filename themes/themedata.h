// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stored forms of theme bundles: zlib streams and property lists. Bundles come from users and
// synced folders, so every read here is capped and type checked.

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <optional>

namespace ThemeData {

/// Largest inflated picture; a bundle is a handful of small pictures.
inline constexpr qsizetype kMaxInflatedBytes = qsizetype(32) << 20;
/// Largest description file read at all.
inline constexpr qsizetype kMaxPropertyListBytes = qsizetype(4) << 20;
/// Largest stored (compressed) picture file read at all.
inline constexpr qsizetype kMaxPictureFileBytes = qsizetype(32) << 20;

/// One complete zlib stream inflated; nothing when it is damaged, truncated or grows past `cap`.
[[nodiscard]] std::optional<QByteArray> inflate(const QByteArray &data, qsizetype cap = kMaxInflatedBytes);
/// `data` as one zlib stream (the form the reader inflates).
[[nodiscard]] QByteArray deflate(const QByteArray &data);

/// A property list (XML or binary) as QVariant: QVariantMap, QVariantList, QString, QByteArray,
/// qint64, double, bool, QDateTime. Nothing, with `error` set, when it does not parse.
[[nodiscard]] std::optional<QVariant> readPropertyList(const QByteArray &data, QString *error = nullptr);
/// The property list file at `path`, refusing files larger than kMaxPropertyListBytes.
[[nodiscard]] std::optional<QVariant> readPropertyListFile(const QString &path, QString *error = nullptr);
/// `value` as an XML property list; nothing when it holds a type a property list cannot carry.
[[nodiscard]] std::optional<QByteArray> xmlPropertyList(const QVariant &value);

/// The whole file, or nothing when it cannot be read or is larger than `cap`.
[[nodiscard]] std::optional<QByteArray> readFileCapped(const QString &path, qsizetype cap);

} // namespace ThemeData
