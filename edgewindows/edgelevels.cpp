// SPDX-License-Identifier: GPL-3.0-or-later
#include "edgewindows/edgelevels.h"

#include "edgewindows/edgewindowpreferences.h"
#include "edgewindows/headerwindow.h"

#include <algorithm>

// Records which folded tabs are raised and which notes are open, and sets the open notes' levels
// from that. update() replaces a tab's entries and then relevels the edges concerned; forget()
// drops them when the tab goes. The count per edge must change together with the raised entry,
// since relevel() looks only at the count.
EdgeLevels &EdgeLevels::shared()
{
    static EdgeLevels *levels = new EdgeLevels; // outlives every tab
    return *levels;
}

int EdgeLevels::aboveRaisedLevel()
{
    return KTEdgeWindowPreferences::previewLevel() + 1;
}

void EdgeLevels::track(HeaderWindow *tab)
{
    if (m_tracked.contains(tab))
        return;
    m_tracked.insert(tab, connect(tab, &QObject::destroyed, this, [this, tab] { forget(tab); }));
}

void EdgeLevels::update(HeaderWindow *tab, KTAnchor edge, bool raisedFolded, std::optional<int> openLevel)
{
    if (!tab)
        return;
    // The edges whose notes may change: the one the tab was on and the one it is on now.
    std::optional<KTAnchor> before;
    if (const auto it = m_raised.constFind(tab); it != m_raised.cend())
        before = *it;
    // Repeating a state skips both this block and the next, so a tab is counted once however often
    // it reports.
    if (before && (!raisedFolded || *before != edge)) {
        m_raised.remove(tab);
        if (--m_raisedOnEdge[*before] <= 0)
            m_raisedOnEdge.remove(*before);
    }
    if (raisedFolded && before != edge) {
        m_raised.insert(tab, edge);
        ++m_raisedOnEdge[edge];
    }
    if (openLevel)
        m_open.insert(tab, {edge, *openLevel});
    else
        m_open.remove(tab);
    if (raisedFolded || openLevel)
        track(tab);
    else if (!m_raised.contains(tab) && !m_open.contains(tab))
        disconnect(m_tracked.take(tab));
    // The tab may have been the last one raised on its old edge, whose open notes then sink back.
    if (before && *before != edge)
        relevel(*before);
    relevel(edge);
}

void EdgeLevels::forget(HeaderWindow *tab)
{
    disconnect(m_tracked.take(tab));
    m_open.remove(tab); // before the others are levelled: the tab may be half destroyed
    if (const auto it = m_raised.constFind(tab); it != m_raised.cend()) {
        const KTAnchor edge = *it;
        m_raised.erase(it);
        if (--m_raisedOnEdge[edge] <= 0)
            m_raisedOnEdge.remove(edge);
        relevel(edge);
    }
}

void EdgeLevels::relevel(KTAnchor edge)
{
    if (m_open.isEmpty())
        return;
    const bool raised = m_raisedOnEdge.value(edge) > 0;
    for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
        if (it->edge != edge)
            continue;
        // A note resting at Normal rises to main menu + 6, as raised tabs use + 4 and previews +
        // 5; the higher of the two levels wins.
        const int level = raised ? std::max(it->level, aboveRaisedLevel()) : it->level;
        if (it.key()->level() != level)
            it.key()->setLevel(level);
    }
}
