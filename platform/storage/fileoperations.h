// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Moving and copying items (files and package folders) between folders that may lie on different
// file systems (a synced folder is often a mount of its own).
//
// A copy keeps what the item carries besides its bytes: modes, the user extended attributes (tags,
// labels, note ids) and modification dates, a folder's date set after its contents, so that a copy
// compares equal by date to its original. Symbolic links and special files inside a folder are left
// out: items from synced folders are outside input and a link could point anywhere. Nothing is ever
// written over an existing item except by replaceItemWithCopy, which swaps the new item in at once.

#include <QDateTime>
#include <QString>

namespace platform::FileOperations {

/// Moves the item at `from` to `to`, which must not exist. Across file systems the item is copied
/// beside `to` under a hidden name, put in place, and the original removed. False, with the reason
/// in `error`, when the item stayed where it was.
bool moveItem(const QString &from, const QString &to, QString *error = nullptr);
/// Copies the item at `from` to `to`, which must not exist (written beside, then put in place).
bool copyItem(const QString &from, const QString &to, QString *error = nullptr);
/// Puts a copy of `from` at `to`, replacing what is there in one step; the old item stays when the
/// copy cannot be made.
bool replaceItemWithCopy(const QString &from, const QString &to, QString *error = nullptr);
/// Removes a file, or a folder with everything in it; a link itself, never what it points to.
bool removeItem(const QString &path, QString *error = nullptr);
/// The modification date of the item itself (a link's own date); invalid when there is none.
[[nodiscard]] QDateTime modificationDate(const QString &path);

} // namespace platform::FileOperations
