// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Time for everything that waits or moves: a clock and timers on it (the timed animations of
// platform/layers run on them too).
// The real clock runs on the event loop; a virtual clock lets tests step time by hand, so that
// rests, watches and animations run in an instant and in a fixed order.
//
// Timers are owned values: destroying one stops it, so an object that owns its timers cannot be
// called back after it is gone.

#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace platform {

class Clock
{
public:
    using Callback = std::function<void()>;
    using Token = std::uint64_t;

    virtual ~Clock();

    /// The clock in use: the real one unless a test installed another.
    [[nodiscard]] static Clock &current();
    /// Installs `clock` (nothing: the real clock again). The caller keeps ownership.
    static void setCurrent(Clock *clock);

    /// Seconds since an arbitrary, fixed start.
    [[nodiscard]] virtual double now() const = 0;
    /// Calls `callback` once after `delay` seconds (0: on the next turn of the event loop).
    virtual Token schedule(double delay, Callback callback) = 0;
    /// Drops a scheduled call; nothing for one that ran or was cancelled.
    virtual void cancel(Token token) = 0;
    /// Seconds until the earliest call scheduled on this thread falls due (0 or less: one is due
    /// now; infinity: none). Work done in steps asks it so as to give way to the frames of an
    /// animation.
    [[nodiscard]] virtual double timeUntilNextCall() const = 0;
};

/// Time that moves only when told: advance() runs every call that falls due, in time order.
class VirtualClock : public Clock
{
public:
    VirtualClock();
    ~VirtualClock() override;

    [[nodiscard]] double now() const override { return m_now; }
    Token schedule(double delay, Callback callback) override;
    void cancel(Token token) override;
    [[nodiscard]] double timeUntilNextCall() const override;

    /// Moves time on by `seconds`, running what falls due on the way (also what those calls schedule).
    void advance(double seconds);
    /// Runs what is due now (calls scheduled with delay 0).
    void runPending() { advance(0); }
    [[nodiscard]] std::size_t pendingCount() const { return m_queue.size(); }

private:
    double m_now = 1000.0;
    Token m_next = 1;
    // Ordered by due time, then by the order of scheduling.
    std::multimap<std::pair<double, Token>, Callback> m_queue;
};

/// A one-shot or repeating timer on the current clock; stopped when destroyed.
class Timer
{
public:
    Timer() = default;
    ~Timer() { stop(); }
    Timer(const Timer &) = delete;
    Timer &operator=(const Timer &) = delete;

    /// (Re)starts the timer: `callback` runs after `interval` seconds, and then every `interval`
    /// seconds when `repeating`. Intervals below 1 ms count as 1 ms for a repeating timer.
    void start(double interval, Clock::Callback callback, bool repeating = false);
    void stop();
    [[nodiscard]] bool isActive() const { return m_token != 0; }
    [[nodiscard]] double interval() const { return m_interval; }

private:
    void arm();

    Clock *m_clock = nullptr;
    Clock::Token m_token = 0;
    double m_interval = 0;
    bool m_repeating = false;
    // Shared so that a callback that restarts or stops this timer keeps itself alive while it runs.
    std::shared_ptr<Clock::Callback> m_callback;
};

} // namespace platform
