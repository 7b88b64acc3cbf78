// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole-buffer zlib streams and zero-terminated byte runs.
//
// Theme images are stored as zlib streams, and theme bundles come from imports and synced folders:
// inflating is capped so a small hostile stream cannot exhaust memory. All functions are pure and
// thread-safe (the theme loader calls them from worker threads).

#include <QByteArray>
#include <QtGlobal>

#include <limits>
#include <optional>

namespace NSDataExtension {

/// The location of a range that was not found.
inline constexpr qint64 NotFound = std::numeric_limits<qint64>::max();

/// The most bytes inflate() produces unless told otherwise (64 MiB).
inline constexpr qsizetype kDefaultInflateCap = 64 * 1024 * 1024;

/// A run of bytes: its start and length; location NotFound when there is none.
struct ByteRange {
    qint64 location = NotFound;
    qint64 length = 0;
    friend bool operator==(const ByteRange &, const ByteRange &) = default;
};

/// The decompressed bytes of the zlib stream (two-byte header, Adler-32 trailer) in `data`; bytes
/// after the stream's end are ignored. Empty data is given back as it is (shared, not copied).
/// Nothing for corrupt, truncated, raw-deflate or gzip input, a one-byte input, or output that would
/// grow past `maxOutput` bytes.
[[nodiscard]] std::optional<QByteArray> inflate(const QByteArray &data, qsizetype maxOutput = kDefaultInflateCap);

/// `data` compressed into one zlib stream at the default level. Empty data is given back as it is.
/// Nothing only when zlib fails.
[[nodiscard]] std::optional<QByteArray> deflate(const QByteArray &data);

/// The bytes from `start` up to, not including, the next zero byte. NotFound when `start` is
/// negative, not below the length (taken as a 32-bit count), or no zero byte follows.
[[nodiscard]] ByteRange rangeOfNullTerminatedBytesFrom(const QByteArray &data, qint32 start);

} // namespace NSDataExtension
