// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whether a compositing manager draws the screen. Without one, translucent pixels of our windows
// come out black, so windows cut themselves to their painted shape instead.

#include <QMetaObject>

#include <functional>

class QObject;

namespace platform::Compositor {

[[nodiscard]] bool isRunning();
/// Calls `changed` whenever a compositing manager starts or stops, while `context` lives.
QMetaObject::Connection onChange(QObject *context, std::function<void(bool running)> changed);

} // namespace platform::Compositor
