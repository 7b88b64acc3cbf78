// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <unordered_map>

namespace platform {

namespace {

// Runs callbacks after a delay in seconds, either on Qt timers or on a queue that moves when
// `advance` is called. `Clock::current` picks the clock set by `setCurrent`, or the real one when
// that is null. `Timer` builds one-shot and repeating timers on top of `schedule` and `cancel`,
// using token 0 for "nothing pending".
class RealClock final : public Clock
{
public:
    RealClock() { m_elapsed.start(); }

    double now() const override { return static_cast<double>(m_elapsed.nsecsElapsed()) / 1e9; }

    Token schedule(double delay, Callback callback) override
    {
        const Token token = m_next++;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, token, timer, cb = std::move(callback)] {
            // The entry goes before the callback runs, so cancelling this token from inside it
            // does nothing. Deletion is deferred because the running closure belongs to the
            // timer's connection.
            m_timers.erase(token);
            timer->deleteLater();
            cb();
        });
        m_timers.emplace(token, timer);
        // Rounds to the nearest millisecond: 0.0166 s becomes 17 ms.
        timer->start(std::max(0, static_cast<int>(delay * 1000.0 + 0.5)));
        return token;
    }

    void cancel(Token token) override
    {
        const auto it = m_timers.find(token);
        if (it == m_timers.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        m_timers.erase(it);
    }

private:
    QElapsedTimer m_elapsed;
    Token m_next = 1;
    std::unordered_map<Token, QTimer *> m_timers;
};

Clock *g_current = nullptr;

RealClock &realClock()
{
    static RealClock *clock = new RealClock; // lives to the end of the process: timers may outlive main()
    return *clock;
}

} // namespace

Clock::~Clock() = default;

Clock &Clock::current()
{
    return g_current ? *g_current : realClock();
}

void Clock::setCurrent(Clock *clock)
{
    g_current = clock;
}

VirtualClock::VirtualClock() = default;
VirtualClock::~VirtualClock() = default;

Clock::Token VirtualClock::schedule(double delay, Callback callback)
{
    const Token token = m_next++;
    // The token breaks ties, so calls due at the same time run in the order they were scheduled.
    m_queue.emplace(std::make_pair(m_now + std::max(0.0, delay), token), std::move(callback));
    return token;
}

void VirtualClock::cancel(Token token)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->first.second == token) {
            m_queue.erase(it);
            return;
        }
    }
}

void VirtualClock::advance(double seconds)
{
    const double end = m_now + std::max(0.0, seconds);
    // A small tolerance keeps sums of frame intervals from missing a call due at `end`.
    while (!m_queue.empty() && m_queue.begin()->first.first <= end + 1e-9) {
        // Taking the entry out first lets the callback schedule or cancel others freely; new calls
        // due by `end` still run in this loop.
        auto node = m_queue.extract(m_queue.begin());
        m_now = std::max(m_now, node.key().first);
        node.mapped()();
    }
    m_now = end;
}

void Timer::start(double interval, Clock::Callback callback, bool repeating)
{
    stop();
    // Remembered so that `stop` cancels on the clock that issued the token, even if the current
    // clock changes.
    m_clock = &Clock::current();
    // A repeating interval of 0 would keep `VirtualClock::advance` from ever reaching its end.
    m_interval = repeating ? std::max(interval, 0.001) : std::max(interval, 0.0);
    m_repeating = repeating;
    m_callback = std::make_shared<Clock::Callback>(std::move(callback));
    arm();
}

void Timer::arm()
{
    // Rearming before the call lets the callback stop the timer, and `keep` holds the callback
    // alive if it restarts it.
    m_token = m_clock->schedule(m_interval, [this, keep = m_callback] {
        m_token = 0;
        if (m_repeating)
            arm();
        (*keep)();
    });
}

void Timer::stop()
{
    if (m_token && m_clock)
        m_clock->cancel(m_token);
    m_token = 0;
}

} // namespace platform
