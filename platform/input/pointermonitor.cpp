// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/pointermonitor.h"

#include "platform/base/log.h"
#include "platform/input/rawinput.h"

#include <QList>

namespace platform {

namespace {

QList<PointerMonitor *> &liveMonitors()
{
    static QList<PointerMonitor *> monitors;
    return monitors;
}

/// Without raw events (an X server without XInput 2) the monitors poll.
bool polls()
{
    static const bool poll = [] {
        if (RawInput::available() || RawInput::unavailableReason().isEmpty())
            return false;
        qCWarning(lcPlatform).noquote()
            << RawInput::unavailableReason() + QStringLiteral(": the pointer is polled while it is watched");
        return true;
    }();
    return poll;
}

} // namespace

PointerMonitor::PointerMonitor(std::function<void()> onChange)
    : m_onChange(std::move(onChange))
{
    liveMonitors().append(this);
    if (polls())
        m_check.start(kInterval, [this] { check(); }, true);
    else
        RawInput::setListening(RawInput::PointerChanges, true);
}

PointerMonitor::~PointerMonitor()
{
    liveMonitors().removeOne(this);
    if (liveMonitors().isEmpty())
        RawInput::setListening(RawInput::PointerChanges, false);
}

int PointerMonitor::activeCount()
{
    return int(liveMonitors().size());
}

void PointerMonitor::pointerChanged()
{
    // Starting a timer calls nothing, so no monitor can go while this runs.
    for (PointerMonitor *monitor : liveMonitors())
        monitor->eventArrived();
}

void PointerMonitor::eventArrived()
{
    if (!m_check.isActive())
        m_check.start(kInterval, [this] { check(); });
}

void PointerMonitor::check()
{
    // The handler may destroy this monitor: it runs from a copy, and nothing here touches the
    // monitor after it.
    if (m_onChange) {
        const std::function<void()> handler = m_onChange;
        handler();
    }
}

} // namespace platform
