// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/windowbackend.h"

#include "platform/display/windowsystem.h"
#include "platform/windows/windowbackend_xcb_p.h"

#include <QImage>
#include <QLoggingCategory>
#include <QWindow>

#include <memory>

// Chooses one backend on first use and keeps it for the rest of the process: xcb on X11, otherwise
// one that only stores what it is asked. The recording backend hands ownership of its surfaces to
// the caller and keeps plain pointers to them; each surface reports its own end through a
// callback, which takes it off the list. Records about windows sit in short lists searched from
// the front.
Q_LOGGING_CATEGORY(lcWindows, "skiffpane.windows")

namespace platform {

WindowBackend::~WindowBackend() = default;

WindowSurface::~WindowSurface() = default;

// The answer of a backend that does not override this.
std::unique_ptr<WindowSurface> WindowBackend::createSurface(const QRect &, qreal)
{
    return nullptr;
}

namespace {
std::unique_ptr<WindowBackend> makeBackend()
{
    if (WindowSystem::backend() == WindowSystem::Backend::X11)
        return makeXcbWindowBackend();
    return std::make_unique<RecordingWindowBackend>();
}
} // namespace

WindowBackend &WindowBackend::instance()
{
    static std::unique_ptr<WindowBackend> backend = makeBackend();
    return *backend;
}

// Makes the backend if none exists yet, so the platform must be settled before the first call.
RecordingWindowBackend *recordingWindowBackend()
{
    return qobject_cast<RecordingWindowBackend *>(&WindowBackend::instance());
}

RecordingSurface::RecordingSurface(const QRect &geometry, std::function<void(RecordingSurface *)> gone)
    : m_stand(std::make_unique<QWindow>())
    , m_image(std::make_unique<QImage>())
    , m_gone(std::move(gone))
    , m_geometry(geometry)
{
}

RecordingSurface::~RecordingSurface()
{
    // The callback reaches into the backend that made the surface, so the backend must outlive it.
    m_gone(this);
}

void RecordingSurface::setMapped(bool mapped)
{
    // Stored before the callback runs, so the owner sees the surface as mapped while it supplies
    // the picture. Mapping a mapped surface exposes it again.
    m_mapped = mapped;
    if (mapped && onExposed)
        onExposed();
}

void RecordingSurface::setImage(const QImage &image)
{
    *m_image = image;
    ++m_paints;
}

const QImage &RecordingSurface::image() const
{
    return *m_image;
}

void RecordingSurface::deliver(const PointerEvent &event)
{
    if (onPointer)
        onPointer(event);
}

std::unique_ptr<WindowSurface> RecordingWindowBackend::createSurface(const QRect &geometry, qreal)
{
    if (!m_makesSurfaces)
        return nullptr;
    auto surface = std::make_unique<RecordingSurface>(geometry, [this](RecordingSurface *gone) { m_surfaces.removeAll(gone); });
    m_surfaces.append(surface.get());
    return surface;
}

void RecordingWindowBackend::setInputRegion(QWindow *window, const QRegion &region)
{
    for (auto &entry : m_regions) {
        if (entry.first == window) {
            entry.second = region;
            return;
        }
    }
    m_regions.append({window, region});
    // The destroyed window is only compared as a pointer here, to drop what the three lists hold
    // about it.
    QObject::connect(window, &QObject::destroyed, this, [this, window] {
        m_regions.removeIf([window](const auto &e) { return e.first == window; });
        m_desktops.removeIf([window](const auto &e) { return e.first == window; });
        m_stacking.removeAll(window);
    });
}

std::optional<QRegion> RecordingWindowBackend::inputRegion(const QWindow *window) const
{
    for (const auto &entry : m_regions) {
        if (entry.first == window)
            return entry.second;
    }
    // No value means no region was ever given, which differs from a stored empty region, where the
    // window takes no input.
    return std::nullopt;
}

// Only the latest call is kept. When Stacking sends an ordinary and then a raised group, the list
// holds the raised one and the count has grown by two.
void RecordingWindowBackend::restack(const QList<QWindow *> &bottomToTop, bool aboveAll)
{
    m_stacking = bottomToTop;
    m_aboveAll = aboveAll;
    ++m_restacks;
}

void RecordingWindowBackend::setOnAllDesktops(QWindow *window, bool all)
{
    for (auto &entry : m_desktops) {
        if (entry.first == window) {
            entry.second = all;
            return;
        }
    }
    m_desktops.append({window, all});
}

std::optional<bool> RecordingWindowBackend::onAllDesktops(const QWindow *window) const
{
    for (const auto &entry : m_desktops) {
        if (entry.first == window)
            return entry.second;
    }
    return std::nullopt;
}

void RecordingWindowBackend::setCompositor(bool running)
{
    // Listeners hear of real changes only; repeating the current state emits nothing.
    if (m_compositor == running)
        return;
    m_compositor = running;
    Q_EMIT compositorChanged(running);
}

void RecordingWindowBackend::reset()
{
    m_regions.clear();
    m_desktops.clear();
    m_stacking.clear();
    m_aboveAll = false;
    m_restacks = 0;
    m_flushes = 0;
    m_buttons = {};
    m_makesSurfaces = false;
    // Goes through the setter so that listeners learn of it if the compositor was off. The list of
    // surfaces is left alone, because it tracks those still alive and they leave it themselves.
    setCompositor(true);
}

} // namespace platform
