// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the menus and the delete gesture of a tab do through its edge windows: the note's and the
// folder item's menu hooks (rename popover, fold, the poof and the windows' end), the menu a tab
// shows, and the delete gesture, which runs the first item of that menu.

#include "editor/ktnotecontextmenu.h"
#include "folderpopup/levels/ktfolderwindowcontroller.h"
#include "platform/windows/edgewindow.h"

#include <QPointer>

#include <functional>

class KTEdgeWindowController;
class QMenu;

namespace EdgeWindowHooks {

[[nodiscard]] KTNoteMenuHooks noteMenuHooks(KTEdgeWindowController &edge);
[[nodiscard]] KTFolderMenuHooks folderMenuHooks(KTEdgeWindowController &edge);
/// The tab's menu: the folder item's or the text note's (owned by the caller); none for others.
[[nodiscard]] QMenu *contextMenu(KTEdgeWindowController &edge);
/// The delete gesture: Move to Trash or Close for a text note, Close for a folder item.
void deleteFromTab(KTEdgeWindowController &edge);
/// Makes the tab and content windows invisible and plays the disappearing-item animation over the
/// content window while unfolded, else over the tab; `ended` runs once it is over. Answers the
/// animation's window while it plays.
QPointer<platform::EdgeWindow> poofWindows(KTEdgeWindowController &edge, std::function<void()> ended);

} // namespace EdgeWindowHooks
