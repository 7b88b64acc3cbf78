// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/updatebatch.h"

#include <QList>

#include <tuple>

namespace platform {

namespace {
struct Pending
{
    const void *owner;
    int slot;
    std::function<void()> change;
};
int g_depth = 0;
QList<Pending> &pending()
{
    static QList<Pending> list;
    return list;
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
    while (!pending().isEmpty()) {
        Pending next = pending().takeFirst();
        next.change();
    }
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
    for (Pending &p : pending()) {
        if (p.owner == owner && p.slot == slot) {
            p.change = std::move(change);
            return;
        }
    }
    pending().append({owner, slot, std::move(change)});
}

void UpdateBatch::forget(const void *owner)
{
    pending().removeIf([owner](const Pending &p) { return p.owner == owner; });
}

} // namespace platform
