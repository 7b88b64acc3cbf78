// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/display/windowsystem.h"

#include "platform/base/log.h"
#include "platform/display/windowsystem_p.h"

#include <QGuiApplication>

#include <array>
#include <optional>

namespace platform::WindowSystem {

namespace {
// Settles once which backend the process uses and remembers, for each capability asked about,
// whether it is there and why not. The public questions go through answer(), which asks backend()
// and, only on X11, the X11 unit. Both hold back until qGuiApp exists, so an early call gets the
// recording backend or a plain "unavailable" without fixing that answer for later calls.
Backend choose()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return Backend::Recording;
    if (detail::x11Connected())
        return Backend::X11;
    qCWarning(lcPlatform) << "no X connection on the xcb platform; window regions, stacking and shortcuts are not applied";
    return Backend::Recording;
}

struct Answer
{
    bool available = false;
    QString reason;
};

// FullscreenWatch is the last enumerator, with value 4, so there are 5 slots; an enumerator added
// after it has to take its place here, or at() throws.
constexpr size_t kCapabilities = static_cast<size_t>(Capability::FullscreenWatch) + 1;

const Answer &answer(Capability capability)
{
    static const Answer none;
    if (!qGuiApp)
        return none;
    static std::array<std::optional<Answer>, kCapabilities> answers;
    std::optional<Answer> &slot = answers.at(static_cast<size_t>(capability));
    // An empty slot means "not asked yet", so a negative answer is kept as well.
    if (!slot) {
        Answer found;
        if (backend() == Backend::X11)
            found.available = detail::x11HasCapability(capability, &found.reason);
        slot = found;
    }
    return *slot;
}
} // namespace

Backend backend()
{
    // Nothing is known before the application object: asked then, the answer is not kept.
    if (!qGuiApp)
        return Backend::Recording;
    static const Backend chosen = choose();
    return chosen;
}

bool hasCapability(Capability capability)
{
    return answer(capability).available;
}

QString unavailableReason(Capability capability)
{
    return answer(capability).reason;
}

} // namespace platform::WindowSystem
