// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Keeps every unfolded note above the folded tabs of its own edge. Tabs that rest among other
// programs' windows ("float on top" off) are raised above all of them while the pointer is on one,
// while it moves and while it is being built; an unfolded note beside them rises above them and
// their previews meanwhile, and takes its resting level again once none is raised. With floating
// tabs the unfolded level is above raised tabs already and nothing changes.

#include "edges/ktanchor.h"

#include <QHash>
#include <QObject>

#include <optional>

class HeaderWindow;

class EdgeLevels : public QObject
{
    Q_OBJECT
public:
    [[nodiscard]] static EdgeLevels &shared();

    /// What a note's tab is now: on `edge`, raised above the normal level while folded, or
    /// unfolded and at rest with `openLevel` as its own level (none while it moves or is folded).
    /// Sets the levels of the edge's unfolded notes to match.
    void update(HeaderWindow *tab, KTAnchor edge, bool raisedFolded, std::optional<int> openLevel);
    /// The tab goes away (also done when it is destroyed).
    void forget(HeaderWindow *tab);

    /// The level an unfolded note takes while a tab of its edge is raised: above the tab's preview.
    [[nodiscard]] static int aboveRaisedLevel();

private:
    EdgeLevels() = default;
    void track(HeaderWindow *tab);
    void relevel(KTAnchor edge);

    struct Open
    {
        KTAnchor edge = 0;
        int level = 0;
    };
    // Folded tabs raised, by their edge, and how many each edge has: a look-up per change, however
    // many tabs rest (at start every tab is raised for a moment).
    QHash<const HeaderWindow *, KTAnchor> m_raised;
    QHash<KTAnchor, int> m_raisedOnEdge;
    // Unfolded notes at rest: a handful.
    QHash<HeaderWindow *, Open> m_open;
    QHash<const HeaderWindow *, QMetaObject::Connection> m_tracked;
};
