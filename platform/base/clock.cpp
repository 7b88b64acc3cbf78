// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/base/clock.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <map>
#include <unordered_map>

namespace platform {

namespace {

// Every call waits on one QTimer armed for the earliest: Qt keeps its timers in a list whose
// removal is linear, so a timer each for thousands of tabs (each arming a delayed level update
// at start) made a start quadratic. Calls from a thread other than the clock's get a QTimer of
// their own in that thread, as before.
class RealClock final : public Clock
{
public:
    RealClock()
    {
        m_elapsed.start();
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { runDue(); });
    }

    double now() const override { return static_cast<double>(m_elapsed.nsecsElapsed()) / 1e9; }

    Token schedule(double delay, Callback callback) override
    {
        const Token token = m_next++;
        if (QThread::currentThread() != m_timer.thread())
            return scheduleElsewhere(token, delay, std::move(callback));
        const qint64 due = m_elapsed.nsecsElapsed() + static_cast<qint64>(std::max(0.0, delay) * 1e9);
        const auto it = m_queue.emplace(std::make_pair(due, token), std::move(callback)).first;
        m_due.emplace(token, due);
        if (it == m_queue.begin())
            arm();
        return token;
    }

    void cancel(Token token) override
    {
        if (const auto it = m_due.find(token); it != m_due.end()) {
            m_queue.erase(std::make_pair(it->second, token));
            m_due.erase(it);
            // The timer stays armed for a call that went: it finds nothing due and re-arms.
            return;
        }
        const auto it = m_elsewhere.find(token);
        if (it == m_elsewhere.end())
            return;
        it->second->stop();
        it->second->deleteLater();
        m_elsewhere.erase(it);
    }

    double timeUntilNextCall() const override
    {
        if (m_queue.empty())
            return std::numeric_limits<double>::infinity();
        return static_cast<double>(m_queue.begin()->first.first - m_elapsed.nsecsElapsed()) / 1e9;
    }

private:
    void arm()
    {
        if (m_queue.empty()) {
            m_timer.stop();
            return;
        }
        const qint64 wait = m_queue.begin()->first.first - m_elapsed.nsecsElapsed();
        // Rounded up: a timer that fires before the call is due would only arm itself again.
        m_timer.start(wait <= 0 ? 0 : static_cast<int>((wait + 999'999) / 1'000'000));
    }

    void runDue()
    {
        const qint64 now = m_elapsed.nsecsElapsed();
        // What the calls schedule waits for the next turn of the event loop, even with no delay.
        const Token last = m_next;
        while (!m_queue.empty()) {
            const auto first = m_queue.begin();
            if (first->first.first > now)
                break;
            auto node = m_queue.extract(first);
            if (node.key().second >= last) {
                m_queue.insert(std::move(node));
                break;
            }
            m_due.erase(node.key().second);
            // Armed for the rest first, so that a call that runs an event loop of its own (a menu,
            // a dialog) holds none of them back.
            arm();
            node.mapped()();
        }
        arm();
    }

    Token scheduleElsewhere(Token token, double delay, Callback callback)
    {
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [this, token, timer, cb = std::move(callback)] {
            m_elsewhere.erase(token);
            timer->deleteLater();
            cb();
        });
        m_elsewhere.emplace(token, timer);
        timer->start(std::max(0, static_cast<int>(delay * 1000.0 + 0.5)));
        return token;
    }

    QElapsedTimer m_elapsed;
    QTimer m_timer;
    Token m_next = 1;
    // Ordered by due time (ns on m_elapsed), then by the order of scheduling.
    std::map<std::pair<qint64, Token>, Callback> m_queue;
    std::unordered_map<Token, qint64> m_due;
    std::unordered_map<Token, QTimer *> m_elsewhere;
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

double VirtualClock::timeUntilNextCall() const
{
    return m_queue.empty() ? std::numeric_limits<double>::infinity() : m_queue.begin()->first.first - m_now;
}

void VirtualClock::advance(double seconds)
{
    const double end = m_now + std::max(0.0, seconds);
    // A small tolerance keeps sums of frame intervals from missing a call due at `end`.
    while (!m_queue.empty() && m_queue.begin()->first.first <= end + 1e-9) {
        auto node = m_queue.extract(m_queue.begin());
        m_now = std::max(m_now, node.key().first);
        node.mapped()();
    }
    m_now = end;
}

void Timer::start(double interval, Clock::Callback callback, bool repeating)
{
    stop();
    m_clock = &Clock::current();
    m_interval = repeating ? std::max(interval, 0.001) : std::max(interval, 0.0);
    m_repeating = repeating;
    m_callback = std::make_shared<Clock::Callback>(std::move(callback));
    arm();
}

void Timer::arm()
{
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
