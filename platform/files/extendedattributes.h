// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Extended attributes of files, following symbolic links. Names are given without the "user."
// namespace that Linux requires for them ("com.apple.FinderInfo" is stored as
// "user.com.apple.FinderInfo"), so the bytes other systems read under the bare name stay the same.
//
// Named for what it does: functions, with the error type they report.

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform {

struct XattrError {
    enum Kind {
        None,
        Absent,       ///< the file has no attribute of that name
        Unsupported,  ///< the file system keeps no user attributes
        NoFile,       ///< the file does not exist
        Denied,       ///< no permission
        TooLarge,     ///< the value exceeds what the file system or the reader accepts
        Other,
    };
    Kind kind = None;
    int errnoValue = 0;
    QString message;
};

/// The largest attribute value read or written (the Linux limit for one value).
inline constexpr qsizetype kMaxXattrSize = 64 * 1024;

/// The value of attribute `name` of the file at `path`; nothing when absent or unreadable.
[[nodiscard]] std::optional<QByteArray> getXattr(const QString &path, const QString &name, XattrError *error = nullptr);
/// Sets attribute `name` to `value` as a whole; false (with the reason in `error`) on failure.
[[nodiscard]] bool setXattr(const QString &path, const QString &name, const QByteArray &value,
                            XattrError *error = nullptr);
/// Removes attribute `name`; removing an absent attribute succeeds.
[[nodiscard]] bool removeXattr(const QString &path, const QString &name, XattrError *error = nullptr);
/// True when the file system of `path` accepts user attributes (probed by a harmless write and removal).
[[nodiscard]] bool xattrsSupported(const QString &path);

} // namespace platform
