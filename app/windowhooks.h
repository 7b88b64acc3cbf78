// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The hooks through which documents get their windows: the document's window controller, the
// content an edge window hosts (the note editor or a folder's popup), the tab's context menu and
// delete gesture, the hover preview, the snapshot window the folds are drawn in, and the level a
// resting tab takes from the preferences. Installed together while the object lives and removed
// in reverse order, so no window outlives what it was made from.

class PreferenceController;

class WindowHooks
{
public:
    explicit WindowHooks(PreferenceController &preferences);
    ~WindowHooks();
    WindowHooks(const WindowHooks &) = delete;
    WindowHooks &operator=(const WindowHooks &) = delete;
};
