// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tells when a key goes down in another program, for as long as a monitor lives. On X11 it listens
// to the raw key presses of the whole display (XInput 2 on the root window), and only while at
// least one monitor exists, so no key press is seen outside those moments. It never reads which key
// it was: the handler hears only that one went down. Presses while one of our own windows has the
// keyboard are ignored, since they are not another program's.
//
// Off X11 (tests, the offscreen platform) nothing listens; keyDownInOtherApplication() stands in for
// a press.

#include <functional>

namespace platform {

class KeyMonitor
{
public:
    /// Starts watching; `onKeyDown` runs on the main thread for each press. It may destroy this
    /// monitor (or others).
    explicit KeyMonitor(std::function<void()> onKeyDown);
    ~KeyMonitor();
    KeyMonitor(const KeyMonitor &) = delete;
    KeyMonitor &operator=(const KeyMonitor &) = delete;

    /// Monitors alive in this process.
    [[nodiscard]] static int activeCount();
    /// Calls every live monitor's handler, as a key press in another program does.
    static void keyDownInOtherApplication();

private:
    std::function<void()> m_onKeyDown;
};

} // namespace platform
