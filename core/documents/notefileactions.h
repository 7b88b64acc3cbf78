// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The file actions of a note: a new name, the Trash, closing a note that lies outside the notes
// folder. Each reports failure instead of carrying on as if it had worked: a failed rename leaves
// the title alone, a failed trash keeps the note open.

#include <QString>

#include <functional>

class KTDocument;

namespace KTNoteFileActions {

enum class RenameOutcome {
    Renamed,
    /// The name, made safe, is the file's name already: nothing was done.
    Unchanged,
    /// Empty or blank: it would make a hidden file no listing shows.
    Refused,
    /// The move failed; the file and the document are as they were.
    Failed,
};

struct RenameResult {
    RenameOutcome outcome = RenameOutcome::Failed;
    /// The file's path afterwards.
    QString path;
    /// Why the move failed (Failed only).
    QString error;
};

/// The path a note file at `currentPath` gets for the typed `name`: the name made safe, the
/// extension kept, made free in the same folder (the file's own path counts as free).
[[nodiscard]] QString renamedPath(const QString &currentPath, const QString &name);

/// Moves the note's file to the name `name` (never over another file), dates it now and points the
/// document at it, recording that date so the folder's rescan takes the move for our own. The
/// document is not saved here.
RenameResult renameNoteFile(KTDocument &document, const QString &name);

/// Moves `path` (a file or a package) to the user's Trash; false with the reason in `error`.
/// Tests replace the move.
bool moveToTrash(const QString &path, QString *error = nullptr);
void setTrashForTesting(std::function<bool(const QString &path, QString *error)> trash);

/// Saves the note, then, once that save is over, moves its file to the Trash and closes it without
/// saving again. When the save or the move fails, the note stays open and `done` gets false and
/// the reason (the caller alerts); `done` may be empty.
void moveNoteToTrash(KTDocument &document, const std::function<void(bool trashed, const QString &error)> &done = {});

/// True when `path` lies inside `folder`, by whole components of the resolved paths ("Notes
/// Archive/x.rtf" is not inside "Notes").
[[nodiscard]] bool isInsideFolder(const QString &path, const QString &folder);

} // namespace KTNoteFileActions
