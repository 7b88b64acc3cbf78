// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tells when the pointer moved or a mouse button changed anywhere on the display, for as long as a
// monitor lives. On X11 it listens to the raw pointer events of the whole display (XInput 2 on the
// root window), only while at least one monitor exists; where the server has no XInput 2 it polls
// instead, every interval, and logs once why. Where the pointer is and which buttons are held, the
// handler reads for itself.
//
// A burst of events runs the handler once: the first event starts a single-shot timer of one
// interval (on platform::Clock) and the handler runs when it ends, so a pointer in constant motion
// is checked about once an interval and a resting one starts nothing.
//
// Off X11 (tests, the offscreen platform) nothing listens; pointerChanged() stands in for an event.

#include "platform/base/clock.h"

#include <functional>

namespace platform {

class PointerMonitor
{
public:
    /// The coalescing interval, and the poll's where there are no raw events.
    static constexpr double kInterval = 0.05;

    /// Starts watching; `onChange` runs on the main thread once per burst of events. It may destroy
    /// this monitor (or others).
    explicit PointerMonitor(std::function<void()> onChange);
    ~PointerMonitor();
    PointerMonitor(const PointerMonitor &) = delete;
    PointerMonitor &operator=(const PointerMonitor &) = delete;

    /// Runs the handler one interval from now, as an event would: for a pointer that may already
    /// be where the handler looks, before any event came (a watch that has just begun).
    void checkSoon() { eventArrived(); }

    /// Whether a handler call is due: an event arrived and the interval has not ended yet (or the
    /// poll runs).
    [[nodiscard]] bool isCheckPending() const { return m_check.isActive(); }

    /// Monitors alive in this process.
    [[nodiscard]] static int activeCount();
    /// Tells every live monitor of an event, as the pointer moving or a button changing does.
    static void pointerChanged();

private:
    void eventArrived();
    void check();

    std::function<void()> m_onChange;
    Timer m_check;
};

} // namespace platform
