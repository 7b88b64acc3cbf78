// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/stacking.h"

#include "platform/windows/updatebatch.h"
#include "platform/windows/windowbackend.h"
#include "platform/windows/windowlevel.h"

#include <QWindow>

#include <algorithm>
#include <utility>

namespace platform {

// Keeps our windows as trees of entries and flattens them into one bottom-to-top list for the
// window backend. A change edits an entry, usually gives it a fresh number from a shared counter
// so that it counts as the newest, and queues one apply for the next turn of the event loop. The
// apply sorts the entries, splits them into ordinary and raised windows and restacks each group.
// Restacking by other programs leads to the same step through a queue flag of its own.
Stacking &Stacking::instance()
{
    static Stacking *stacking = new Stacking; // outlives every window
    return *stacking;
}

Stacking::Stacking()
{
    connect(&WindowBackend::instance(), &WindowBackend::foreignRestacked, this, [this] {
        // Coalesced: a window manager restacks in bursts.
        if (m_reapplyQueued)
            return;
        m_reapplyQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_reapplyQueued = false;
            applyNow();
            WindowBackend::instance().flush();
        }, Qt::QueuedConnection);
    });
}

Stacking::Entry *Stacking::find(const QWindow *window)
{
    const auto it = m_entries.find(window);
    return it == m_entries.end() ? nullptr : &*it;
}

const Stacking::Entry *Stacking::find(const QWindow *window) const
{
    const auto it = m_entries.constFind(window);
    return it == m_entries.cend() ? nullptr : &*it;
}

Stacking::Entry &Stacking::entry(QWindow *window)
{
    if (Entry *e = find(window))
        return *e;
    // The signal comes from the QObject destructor, when the QWindow part is already gone, so the
    // pointer may serve only as a key from there on.
    connect(window, &QObject::destroyed, this, [this, window] { remove(window); });
    Entry &e = m_entries[window];
    e.window = window;
    e.level = CGWindowLevelForKey(WindowLevelKey::Normal);
    e.sequence = ++m_sequence;
    return e;
}

void Stacking::detachFromParent(Entry &e)
{
    if (!e.parent)
        return;
    if (Entry *p = find(e.parent))
        p->children.removeOne(e.window);
    e.parent = nullptr;
}

// Climbs to the topmost known ancestor, whose level decides for the whole tree; a window without a
// parent is its own root.
const Stacking::Entry *Stacking::root(const Entry &e) const
{
    const Entry *r = &e;
    while (r->parent) {
        const Entry *p = find(r->parent);
        if (!p)
            break;
        r = p;
    }
    return r;
}

void Stacking::setLevel(QWindow *window, int level)
{
    if (!window)
        return;
    Entry &e = entry(window);
    // Asking for the level a window already has keeps its place; only a real change moves it to
    // the top of the new level.
    if (e.level == level)
        return;
    e.level = level;
    e.sequence = ++m_sequence;
    recordWindowLevel(window, level);
    apply();
}

int Stacking::level(const QWindow *window) const
{
    const Entry *e = find(window);
    return e ? e->level : CGWindowLevelForKey(WindowLevelKey::Normal);
}

void Stacking::raise(QWindow *window)
{
    if (!window)
        return;
    entry(window).sequence = ++m_sequence;
    apply();
}

void Stacking::setParent(QWindow *child, QWindow *parent, Placement placement)
{
    if (!child || child == parent)
        return;
    if (parent)
        (void)entry(parent); // before the child's entry is held: adding may move the entries
    Entry &e = entry(child);
    if (e.parent != parent) {
        detachFromParent(e);
        if (parent) {
            e.parent = parent;
            // The lookup cannot fail, since the parent was given an entry above.
            find(parent)->children.append(child);
        }
    }
    e.placement = placement;
    // Renewed even when the parent stays the same, so repeating the call brings the child to the
    // top of its siblings on that side.
    e.sequence = ++m_sequence;
    apply();
}

QWindow *Stacking::parent(const QWindow *child) const
{
    const Entry *e = find(child);
    return e ? e->parent : nullptr;
}

void Stacking::remove(QWindow *window)
{
    // Done before the lookup, so that waiting changes are dropped for a window without an entry
    // too.
    UpdateBatch::forget(window);
    const auto it = m_entries.find(window);
    if (it == m_entries.end())
        return;
    detachFromParent(*it);
    // Taken out first, because erasing the entry destroys its list.
    const QList<QWindow *> children = std::exchange(it->children, {});
    m_entries.erase(it);
    // Each child becomes a root and counts by its own level again, so a normal-level child of a
    // raised parent joins the ordinary group at the next apply. None is queued here.
    for (QWindow *child : children) {
        if (Entry *c = find(child))
            c->parent = nullptr;
    }
}

void Stacking::replace(QWindow *from, QWindow *to)
{
    const auto it = m_entries.find(from);
    if (it == m_entries.end() || !to || find(to))
        return;
    // Moved out before the new key goes in, since inserting may move the entries. The sequence
    // number travels along, which keeps the place in the order.
    Entry moved = std::move(*it);
    m_entries.erase(it);
    // The old window may live on. If it is added again later, entry() makes a new connection, and
    // this one would then be a second.
    disconnect(from, &QObject::destroyed, this, nullptr);
    moved.window = to;
    connect(to, &QObject::destroyed, this, [this, to] { remove(to); });
    for (QWindow *child : moved.children) {
        if (Entry *c = find(child))
            c->parent = to;
    }
    if (moved.parent) {
        if (Entry *p = find(moved.parent))
            std::replace(p->children.begin(), p->children.end(), from, to);
    }
    const int level = moved.level;
    m_entries.insert(to, std::move(moved));
    recordWindowLevel(to, level);
    apply();
}

// Writes a whole subtree: the children below, the window, then the children above, each with its
// own subtree. With children numbered 6 and 7 below and 5 above, the result is 6, 7, the window,
// 5. The children's own levels play no part.
void Stacking::appendWithChildren(const Entry &e, QList<QWindow *> &out) const
{
    QList<const Entry *> children;
    children.reserve(e.children.size());
    for (QWindow *child : e.children) {
        if (const Entry *c = find(child))
            children.append(c);
    }
    std::sort(children.begin(), children.end(), [](const Entry *a, const Entry *b) { return a->sequence < b->sequence; });
    for (const Entry *c : children) {
        if (c->placement == Placement::Below)
            appendWithChildren(*c, out);
    }
    out.append(e.window);
    for (const Entry *c : children) {
        if (c->placement == Placement::Above)
            appendWithChildren(*c, out);
    }
}

QList<QWindow *> Stacking::order() const
{
    QList<const Entry *> roots;
    roots.reserve(m_entries.size());
    for (const Entry &e : m_entries) {
        if (!e.parent)
            roots.append(&e);
    }
    std::sort(roots.begin(), roots.end(), [](const Entry *a, const Entry *b) {
        // Level first, then age: roots with level and sequence 0/9, 3/2 and 0/4 come out as 0/4,
        // 0/9, 3/2.
        return a->level != b->level ? a->level < b->level : a->sequence < b->sequence;
    });
    QList<QWindow *> out;
    out.reserve(m_entries.size());
    for (const Entry *r : roots)
        appendWithChildren(*r, out);
    return out;
}

void Stacking::apply()
{
    // Once per event-loop turn: a thousand tabs made at start restack once, not a thousand times.
    if (m_applyQueued)
        return;
    m_applyQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before the work, so that a request made while it runs queues another turn
        // instead of being lost.
        m_applyQueued = false;
        applyNow();
        WindowBackend::instance().flush();
    }, Qt::QueuedConnection);
}

void Stacking::applyNow()
{
    const QList<QWindow *> all = order();
    // Ordinary-level windows keep their place among other programs' windows; raised ones go on top.
    QList<QWindow *> normal;
    QList<QWindow *> raised;
    const int normalLevel = CGWindowLevelForKey(WindowLevelKey::Normal);
    for (QWindow *w : all) {
        // The root's level decides, not the window's own, so a child is never split from its
        // parent's group. Both lists keep the order they had in the full one.
        const Entry *e = find(w);
        (root(*e)->level > normalLevel ? raised : normal).append(w);
    }
    WindowBackend &backend = WindowBackend::instance();
    if (!normal.isEmpty())
        backend.restack(normal, false);
    // Sent after the ordinary group, so that the raised windows end up above it.
    if (!raised.isEmpty())
        backend.restack(raised, true);
}

} // namespace platform
