// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The context menu of a text note, built afresh on every request: Trash (or Close for a note from
// outside the notes folder), reveal, rename, fold, Open With, print, the background colour and
// the theme pickers. The windows' side of each action (the rename popover, the fold, the poof)
// arrives as hooks that the application connects to the note's edge-window controller.

#include "editor/ktrenameviewcontroller.h"
#include "platform/base/desktopentry.h"

#include <QPointer>
#include <QString>

#include <functional>

class KTDocument;
class KTTextViewWindowController;
class QMenu;
class QWidget;

struct KTNoteMenuHooks {
    /// Empty: the file is shown in the file manager.
    std::function<void()> reveal;
    /// Shows the rename popover (whose delegate is a KTNoteRenamer).
    std::function<void()> rename;
    std::function<void()> expand;
    std::function<void()> collapse;
    /// Takes the note's windows down (the end of Close); the file is handled here.
    std::function<void()> takeDownWindows;
    /// Makes the windows invisible and plays the disappearing-item animation over them; `ended`
    /// runs once when it is over. Empty: Close goes on at once.
    std::function<void(std::function<void()> ended)> poof;
    std::function<void()> customizeThemes;
    /// Empty: the note saves, then prints through the print panel.
    std::function<void()> print;
    /// Shows an error to the user; empty: a message box.
    std::function<void(const QString &message, const QString &detail)> showError;
};

namespace KTNoteContextMenu {

/// The full menu for the controller's note, titled "Contextual Menu", owned by the caller.
[[nodiscard]] QMenu *contextualMenu(KTTextViewWindowController &controller, const KTNoteMenuHooks &hooks,
                                    QWidget *parent = nullptr);
/// The colour item alone (no note document controller).
[[nodiscard]] QMenu *basicContextualMenu(KTTextViewWindowController &controller, QWidget *parent = nullptr);
/// Fills an "Open With" submenu for `filePath`: the default application, then (after one
/// separator) the others; each item opens the file with its application.
void fillOpenWith(QMenu &submenu, const QString &filePath, const KTNoteMenuHooks &hooks);

/// "Move to Trash": the note leaves for the Trash once its save is done; a failure is shown and
/// the note stays.
void moveToTrash(KTDocument &document, const KTNoteMenuHooks &hooks);
/// The delete gesture on the tab: the menu's first item, "Move to Trash" for a note in the notes
/// folder and "Close" for one from elsewhere (whose file is never trashed).
void deleteNote(KTDocument &document, const KTNoteMenuHooks &hooks);
/// "Close" for a note from outside the notes folder: after the poof the windows go, the file is
/// written only if edited, and stays where it is.
void closeTemporaryDocument(KTDocument &document, const KTNoteMenuHooks &hooks);

} // namespace KTNoteContextMenu

/// The rename popover's delegate: renames the note's file and, only once that worked, retitles the
/// tab; a failed move is shown and changes nothing.
class KTNoteRenamer : public KTRenameDelegate
{
public:
    KTNoteRenamer(KTDocument *document, KTNoteMenuHooks hooks) : m_document(document), m_hooks(std::move(hooks)) {}
    void renameTo(const QString &name) override;
    void renameCancelled() override;
    /// After a rename or a cancel: the popover closes (and the tab is laid out anew after a rename).
    std::function<void(bool renamed)> finished;

private:
    QPointer<KTDocument> m_document;
    KTNoteMenuHooks m_hooks;
};
