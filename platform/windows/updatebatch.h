// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Changes that must reach the screen together (several windows moved, a window restacked with its
// children): while a batch is open, window frames and stacking are only recorded; the outermost
// batch's end applies them in order, and they reach the window system together when the event
// loop next waits. Batches nest.

#include <functional>

namespace platform {

class UpdateBatch
{
public:
    UpdateBatch();
    ~UpdateBatch();
    UpdateBatch(const UpdateBatch &) = delete;
    UpdateBatch &operator=(const UpdateBatch &) = delete;

    /// How many batches are open.
    [[nodiscard]] static int depth();

    /// Runs `change` now when no batch is open, else at the end of the outermost one. A later change
    /// with the same `owner` and `slot` replaces the one waiting.
    static void apply(const void *owner, int slot, std::function<void()> change);
    /// Forgets what `owner` left waiting (it is going away).
    static void forget(const void *owner);
};

} // namespace platform
