// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class KTDocumentController;
class PreferenceController;

/// Hands the preference panes what they ask of the rest of the program: the documents folder and
/// its moves, the synced storage, the tab size and the granted-folders window.
void connectPreferencePanes(PreferenceController &preferences, KTDocumentController &documents);
