// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/compositor.h"

#include "platform/windows/windowbackend.h"

namespace platform::Compositor {

// Passes the query and the change signal through from the single window backend; connecting
// reports later changes only, so callers read the present state with `isRunning`.
bool isRunning()
{
    return WindowBackend::instance().hasCompositor();
}

QMetaObject::Connection onChange(QObject *context, std::function<void(bool)> changed)
{
    return QObject::connect(&WindowBackend::instance(), &WindowBackend::compositorChanged, context,
                            [changed = std::move(changed)](bool running) { changed(running); });
}

} // namespace platform::Compositor
