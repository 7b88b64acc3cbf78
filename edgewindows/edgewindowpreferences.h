// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The settings the note windows read at the moment of use: the user's transparency of notes and
// tabs, and the window level of a resting tab. Read from the shared settings unless replaced (the
// application gives the preferences' level rule, which knows the dock; tests give fixed values).

#include "edgewindows/base/ktanchor.h"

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
};
