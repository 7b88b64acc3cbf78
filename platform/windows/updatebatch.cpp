// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/updatebatch.h"

#include <QHash>
#include <QList>

#include <deque>
#include <utility>

namespace platform {

namespace {
// The changes waiting, in the order they came, found by owner and slot in constant time: a start
// that makes ten thousand tabs in one batch must not search the list for each of them. A change
// run or forgotten leaves an empty place that the end of the batch passes over.
struct Pending
{
    const void *owner;
    int slot;
    std::function<void()> change;
};
struct Queue
{
    std::deque<Pending> changes;
    size_t taken = 0; // how many of the front have run
    QHash<std::pair<const void *, int>, size_t> byKey; // index from the start of the batch
    QHash<const void *, QList<int>> slotsByOwner;
};
int g_depth = 0;
Queue &queue()
{
    static Queue q;
    return q;
}
} // namespace

UpdateBatch::UpdateBatch()
{
    ++g_depth;
}

UpdateBatch::~UpdateBatch()
{
    if (--g_depth > 0)
        return;
    // Changes may open batches of their own and add more; run until none is left.
    ++g_depth;
    Queue &q = queue();
    while (!q.changes.empty()) {
        Pending next = std::move(q.changes.front());
        q.changes.pop_front();
        ++q.taken;
        if (!next.change)
            continue; // forgotten
        q.byKey.remove({next.owner, next.slot});
        if (auto owner = q.slotsByOwner.find(next.owner); owner != q.slotsByOwner.end()) {
            owner->removeOne(next.slot);
            if (owner->isEmpty())
                q.slotsByOwner.erase(owner);
        }
        next.change();
    }
    q.taken = 0;
    --g_depth;
    // No flush here: the requests go out together when the event loop next waits, which is soon
    // enough for them to appear together, and a start that makes a thousand tabs writes once.
}

int UpdateBatch::depth()
{
    return g_depth;
}

void UpdateBatch::apply(const void *owner, int slot, std::function<void()> change)
{
    if (g_depth == 0) {
        change();
        return;
    }
    Queue &q = queue();
    const std::pair<const void *, int> key(owner, slot);
    if (const auto it = q.byKey.constFind(key); it != q.byKey.cend()) {
        q.changes[*it - q.taken].change = std::move(change);
        return;
    }
    q.byKey.insert(key, q.taken + q.changes.size());
    q.slotsByOwner[owner].append(slot);
    q.changes.push_back({owner, slot, std::move(change)});
}

void UpdateBatch::forget(const void *owner)
{
    Queue &q = queue();
    const auto owned = q.slotsByOwner.find(owner);
    if (owned == q.slotsByOwner.end())
        return;
    for (const int slot : *owned) {
        const auto it = q.byKey.find({owner, slot});
        if (it == q.byKey.end())
            continue;
        q.changes[*it - q.taken].change = nullptr;
        q.byKey.erase(it);
    }
    q.slotsByOwner.erase(owned);
}

} // namespace platform
