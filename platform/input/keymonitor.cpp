// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/input/keymonitor.h"

#include "platform/base/log.h"
#include "platform/input/rawinput.h"

#include <QList>

namespace platform {

namespace {

QList<KeyMonitor *> &liveMonitors()
{
    static QList<KeyMonitor *> monitors;
    return monitors;
}

void updateListening()
{
    static bool warned = false;
    if (!warned && !RawInput::available() && !RawInput::unavailableReason().isEmpty()) {
        warned = true;
        qCWarning(lcPlatform).noquote()
            << RawInput::unavailableReason() + QStringLiteral(": key presses elsewhere cannot close the preview");
    }
    RawInput::setListening(RawInput::KeyPresses, !liveMonitors().isEmpty());
}

} // namespace

KeyMonitor::KeyMonitor(std::function<void()> onKeyDown)
    : m_onKeyDown(std::move(onKeyDown))
{
    liveMonitors().append(this);
    updateListening();
}

KeyMonitor::~KeyMonitor()
{
    liveMonitors().removeOne(this);
    updateListening();
}

int KeyMonitor::activeCount()
{
    return int(liveMonitors().size());
}

void KeyMonitor::keyDownInOtherApplication()
{
    // A handler may destroy monitors, its own among them: each is called only while it lives.
    const QList<KeyMonitor *> monitors = liveMonitors();
    for (KeyMonitor *monitor : monitors) {
        if (liveMonitors().contains(monitor) && monitor->m_onKeyDown) {
            const std::function<void()> handler = monitor->m_onKeyDown;
            handler();
        }
    }
}

} // namespace platform
