// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class AppDelegate;
class KTDocumentController;
class KTEdgeDocumentController;
class PreferenceController;

/// Hands the preference panes what they ask of the rest of the program: the documents folder and
/// its moves, the synced storage, the tab size and the granted-folders window.
void connectPreferencePanes(PreferenceController &preferences, KTDocumentController &documents);

/// Once the delegate exists: the edge choosers, the shortcut codec and grabs of the recorders, and
/// the open notes and folder items following the settings the panes change.
void connectPreferencePanes(PreferenceController &preferences, KTEdgeDocumentController &documents,
                            AppDelegate &delegate);
