// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings the note windows read at the moment of use: the user's transparency of notes and
// tabs, and the window level of a resting tab. Read from the shared settings unless replaced (the
// application gives the preferences' level rule, which knows the dock; tests give fixed values).

#include "edges/ktanchor.h"

#include <functional>

struct KTEdgeWindowPreferences
{
    /// The transparency of an unfolded note (false) or of a folded tab (true), 0 to 1.
    std::function<double(bool collapsed)> transparency;
    /// The level of a resting tab on that edge.
    std::function<qint64(KTAnchor anchor)> windowLevelForAnchor;

    [[nodiscard]] static KTEdgeWindowPreferences &shared();

    [[nodiscard]] double transparencyFor(bool collapsed) const;
    [[nodiscard]] qint64 levelFor(KTAnchor anchor) const;
    /// The level of a tab under the pointer, being built or brought to the front: above the menu bar.
    [[nodiscard]] static int raisedLevel();
    /// The level of the hover preview: above the raised tab it points at.
    [[nodiscard]] static int previewLevel() { return raisedLevel() + 1; }
    /// The level of an unfolded note on that edge. Floating tabs are above other programs already;
    /// an unfolded one goes above raised tabs and previews, which the pointer brings up as it passes
    /// over the tabs beside it. At the normal level a note stays among the other programs' windows.
    [[nodiscard]] qint64 unfoldedLevelFor(KTAnchor anchor) const;
};
