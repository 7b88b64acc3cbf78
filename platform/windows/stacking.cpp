// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/stacking.h"

#include "platform/windows/updatebatch.h"
#include "platform/windows/windowbackend.h"
#include "platform/windows/windowlevel.h"

#include <QWindow>

#include <algorithm>

namespace platform {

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
    for (Entry &e : m_entries) {
        if (e.window == window)
            return &e;
    }
    return nullptr;
}

const Stacking::Entry *Stacking::find(const QWindow *window) const
{
    return const_cast<Stacking *>(this)->find(window);
}

Stacking::Entry &Stacking::entry(QWindow *window)
{
    if (Entry *e = find(window))
        return *e;
    m_entries.removeIf([](const Entry &e) { return e.window.isNull(); });
    m_entries.append({window, CGWindowLevelForKey(WindowLevelKey::Normal), ++m_sequence, nullptr, Placement::Above});
    connect(window, &QObject::destroyed, this, [this, window] { remove(window); });
    return m_entries.last();
}

void Stacking::setLevel(QWindow *window, int level)
{
    if (!window)
        return;
    Entry &e = entry(window);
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
    Entry &e = entry(child);
    e.parent = parent;
    e.placement = placement;
    e.sequence = ++m_sequence;
    if (parent)
        (void)entry(parent);
    apply();
}

QWindow *Stacking::parent(const QWindow *child) const
{
    const Entry *e = find(child);
    return e ? e->parent.data() : nullptr;
}

void Stacking::remove(QWindow *window)
{
    UpdateBatch::forget(window);
    m_entries.removeIf([window](const Entry &e) { return e.window == window || e.window.isNull(); });
    for (Entry &e : m_entries) {
        if (e.parent == window)
            e.parent = nullptr;
    }
}

void Stacking::replace(QWindow *from, QWindow *to)
{
    Entry *e = find(from);
    if (!e || !to || find(to))
        return;
    e->window = to;
    connect(to, &QObject::destroyed, this, [this, to] { remove(to); });
    for (Entry &c : m_entries) {
        if (c.parent == from)
            c.parent = to;
    }
    recordWindowLevel(to, e->level);
    apply();
}

void Stacking::appendWithChildren(const Entry &e, QList<QWindow *> &out) const
{
    QList<const Entry *> children;
    for (const Entry &c : m_entries) {
        if (c.parent == e.window && c.window)
            children.append(&c);
    }
    std::sort(children.begin(), children.end(), [](const Entry *a, const Entry *b) { return a->sequence < b->sequence; });
    for (const Entry *c : children) {
        if (c->placement == Placement::Below)
            appendWithChildren(*c, out);
    }
    out.append(e.window.data());
    for (const Entry *c : children) {
        if (c->placement == Placement::Above)
            appendWithChildren(*c, out);
    }
}

QList<QWindow *> Stacking::order() const
{
    QList<const Entry *> roots;
    for (const Entry &e : m_entries) {
        if (e.window && !e.parent)
            roots.append(&e);
    }
    std::sort(roots.begin(), roots.end(), [](const Entry *a, const Entry *b) {
        return a->level != b->level ? a->level < b->level : a->sequence < b->sequence;
    });
    QList<QWindow *> out;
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
        QWindow *root = w;
        while (QWindow *p = parent(root))
            root = p;
        (level(root) > normalLevel ? raised : normal).append(w);
    }
    WindowBackend &backend = WindowBackend::instance();
    if (!normal.isEmpty())
        backend.restack(normal, false);
    if (!raised.isEmpty())
        backend.restack(raised, true);
}

} // namespace platform
