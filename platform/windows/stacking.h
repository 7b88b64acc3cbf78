// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stacking order of our own windows. Each window has a level (the numbers of windowlevel.h);
// within a level the window ordered front last is on top. A child window sits directly above or
// below its parent, whatever its own level. Windows above the normal level are kept above every
// ordinary window: when another program raises a window, they are raised again.

#include <QHash>
#include <QList>
#include <QObject>

class QWindow;

namespace platform {

class Stacking : public QObject
{
    Q_OBJECT
public:
    enum class Placement { Below, Above };

    [[nodiscard]] static Stacking &instance();

    /// Sets the level; a window not known yet joins at the top of that level.
    void setLevel(QWindow *window, int level);
    [[nodiscard]] int level(const QWindow *window) const;
    /// Puts the window on top of its level (or of its parent's children on that side).
    void raise(QWindow *window);
    /// Makes `child` a child of `parent` on the side given; a null parent makes it stand alone.
    void setParent(QWindow *child, QWindow *parent, Placement placement);
    [[nodiscard]] QWindow *parent(const QWindow *child) const;
    /// Forgets the window (and makes its children stand alone).
    void remove(QWindow *window);
    /// `to` takes the place of `from`: its level, its place in the order, its children.
    void replace(QWindow *from, QWindow *to);

    /// Every known window, bottom to top.
    [[nodiscard]] QList<QWindow *> order() const;
    /// Sends the order to the window system on the next turn of the event loop (once, however
    /// often it is asked for before).
    void apply();
    /// Sends the order now.
    void applyNow();

private:
    Stacking();
    // Keyed by the window: lookup, removal and a change of parent cost the same with ten thousand
    // tabs as with ten. A window leaves when it is destroyed, so the keys are never stale.
    struct Entry
    {
        QWindow *window = nullptr;
        int level = 0;
        quint64 sequence = 0;
        QWindow *parent = nullptr;
        Placement placement = Placement::Above;
        QList<QWindow *> children;
    };
    Entry *find(const QWindow *window);
    const Entry *find(const QWindow *window) const;
    Entry &entry(QWindow *window);
    void detachFromParent(Entry &e);
    [[nodiscard]] const Entry *root(const Entry &e) const;
    void appendWithChildren(const Entry &e, QList<QWindow *> &out) const;

    QHash<const QWindow *, Entry> m_entries;
    quint64 m_sequence = 0;
    bool m_reapplyQueued = false;
    bool m_applyQueued = false;
};

} // namespace platform
