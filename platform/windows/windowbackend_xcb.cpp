// SPDX-License-Identifier: GPL-3.0-or-later
// The window services on X11: Shape input regions, restacking of our own windows, the desktop
// property, global pointer buttons, the compositing manager's selection, and surfaces: windows
// made, painted and given input here, with no Qt window behind them.

#include "platform/windows/windowbackend.h"
#include "platform/windows/windowbackend_xcb_p.h"

#include <QAbstractNativeEventFilter>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QSet>
#include <QWindow>

#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace platform {

namespace {

xcb_atom_t internAtom(xcb_connection_t *c, const QByteArray &name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(name.size()), name.constData()), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::vector<xcb_rectangle_t> pixelRectangles(const QRegion &region, qreal dpr)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : region) {
        const QRect px(QPoint(qRound(r.x() * dpr), qRound(r.y() * dpr)),
                       QPoint(qRound((r.x() + r.width()) * dpr) - 1, qRound((r.y() + r.height()) * dpr) - 1));
        if (px.isEmpty())
            continue;
        rects.push_back({static_cast<int16_t>(px.x()), static_cast<int16_t>(px.y()),
                         static_cast<uint16_t>(px.width()), static_cast<uint16_t>(px.height())});
    }
    return rects;
}

Qt::MouseButtons buttonsFromState(uint16_t state)
{
    Qt::MouseButtons buttons;
    if (state & XCB_KEY_BUT_MASK_BUTTON_1)
        buttons |= Qt::LeftButton;
    if (state & XCB_KEY_BUT_MASK_BUTTON_2)
        buttons |= Qt::MiddleButton;
    if (state & XCB_KEY_BUT_MASK_BUTTON_3)
        buttons |= Qt::RightButton;
    return buttons;
}

// As Qt maps them: Mod1 is Alt, Mod4 (Super) is Meta.
Qt::KeyboardModifiers modifiersFromState(uint16_t state)
{
    Qt::KeyboardModifiers modifiers;
    if (state & XCB_KEY_BUT_MASK_SHIFT)
        modifiers |= Qt::ShiftModifier;
    if (state & XCB_KEY_BUT_MASK_CONTROL)
        modifiers |= Qt::ControlModifier;
    if (state & XCB_KEY_BUT_MASK_MOD_1)
        modifiers |= Qt::AltModifier;
    if (state & XCB_KEY_BUT_MASK_MOD_4)
        modifiers |= Qt::MetaModifier;
    return modifiers;
}

Qt::MouseButton buttonFromDetail(uint8_t detail)
{
    switch (detail) {
    case 1: return Qt::LeftButton;
    case 2: return Qt::MiddleButton;
    case 3: return Qt::RightButton;
    default: return Qt::NoButton;
    }
}

// What every surface shares: the 32-bit visual with its colormap, one graphics context, atoms.
struct SurfaceSetup
{
    xcb_visualid_t visual = 0;
    xcb_colormap_t colormap = 0;
    xcb_gcontext_t gc = 0;
    xcb_atom_t opacity = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t utility = XCB_ATOM_NONE;
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t dndAware = XCB_ATOM_NONE;
    xcb_atom_t dndEnter = XCB_ATOM_NONE;
    xcb_atom_t name = XCB_ATOM_NONE;
    xcb_atom_t utf8 = XCB_ATOM_NONE;
    QByteArray wmClass;
    QByteArray title;
};

class XcbWindowBackend;

// No round trip: the window, its properties, its picture and its mapping are requests that go
// out with the next flush.
class XcbSurface final : public WindowSurface
{
public:
    XcbSurface(xcb_connection_t *c, const SurfaceSetup &setup, xcb_window_t root, const QRect &geometry,
               std::function<void(XcbSurface *)> forget)
        : m_c(c)
        , m_setup(setup)
        , m_id(xcb_generate_id(c))
        , m_geometry(geometry)
        , m_stand(std::make_unique<QWindow>())
        , m_forget(std::move(forget))
    {
        m_stand->setObjectName(QStringLiteral("surface"));
        const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK
                              | XCB_CW_COLORMAP;
        const uint32_t values[] = {0, 0, 1,
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                                       | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_POINTER_MOTION
                                       | XCB_EVENT_MASK_EXPOSURE,
                                   setup.colormap};
        xcb_create_window(m_c, 32, m_id, root, static_cast<int16_t>(geometry.x()), static_cast<int16_t>(geometry.y()),
                          static_cast<uint16_t>(std::max(1, geometry.width())),
                          static_cast<uint16_t>(std::max(1, geometry.height())), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          setup.visual, mask, values);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(setup.wmClass.size()), setup.wmClass.constData());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, setup.name, setup.utf8, 8,
                            static_cast<uint32_t>(setup.title.size()), setup.title.constData());
        const uint32_t pid = static_cast<uint32_t>(getpid());
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, setup.pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, setup.windowType, XCB_ATOM_ATOM, 32, 1, &setup.utility);
        // Files dragged over the tab announce themselves, so that it becomes a Qt window that takes them.
        const uint32_t dndVersion = 5;
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, setup.dndAware, XCB_ATOM_ATOM, 32, 1, &dndVersion);
    }

    ~XcbSurface() override
    {
        m_forget(this);
        xcb_destroy_window(m_c, m_id);
    }

    [[nodiscard]] xcb_window_t id() const { return m_id; }
    QWindow *window() const override { return m_stand.get(); }

    void setGeometry(const QRect &geometry) override
    {
        if (geometry == m_geometry)
            return;
        m_geometry = geometry;
        const uint32_t values[] = {static_cast<uint32_t>(geometry.x()), static_cast<uint32_t>(geometry.y()),
                                   static_cast<uint32_t>(std::max(1, geometry.width())),
                                   static_cast<uint32_t>(std::max(1, geometry.height()))};
        xcb_configure_window(m_c, m_id,
                             XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                             values);
    }

    void setMapped(bool mapped) override
    {
        if (mapped == m_mapped)
            return;
        m_mapped = mapped;
        // Drawn once it is exposed: the server clears a window it maps.
        m_exposed = false;
        m_painted = false;
        if (mapped)
            xcb_map_window(m_c, m_id);
        else
            xcb_unmap_window(m_c, m_id);
    }

    bool isMapped() const override { return m_mapped; }

    void setOpacity(double opacity) override
    {
        if (opacity >= 1.0) {
            xcb_delete_property(m_c, m_id, m_setup.opacity);
            return;
        }
        const auto value = static_cast<uint32_t>(std::clamp(opacity, 0.0, 1.0) * 0xFFFFFFFFu);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, m_setup.opacity, XCB_ATOM_CARDINAL, 32, 1, &value);
    }

    void setShape(const QRegion &region) override
    {
        // Every change of the bounding shape exposes the window again.
        if (region == m_shape)
            return;
        m_shape = region;
        if (region.isEmpty()) {
            xcb_shape_mask(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, m_id, 0, 0, XCB_NONE);
            return;
        }
        const std::vector<xcb_rectangle_t> rects = pixelRectangles(region, 1.0);
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, m_id, 0, 0,
                             static_cast<uint32_t>(rects.size()), rects.data());
    }

    void setImage(const QImage &image) override
    {
        if (!m_exposed || !m_mapped)
            return; // it asks for the picture once exposed
        const QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                                  ? image
                                  : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A tab is asked to draw again more often than its picture changes: the same pixels are
        // not sent again.
        const size_t key = qHashBits(pixels.constBits(), static_cast<size_t>(pixels.sizeInBytes()), pixels.width());
        if (m_painted && key == m_paintedKey)
            return;
        paint(pixels);
        m_painted = true;
        m_paintedKey = key;
    }

    // Its pixels are gone: the next picture is sent whatever it is.
    void expose()
    {
        m_exposed = true;
        m_painted = false;
        if (onExposed)
            onExposed();
    }

private:
    // The picture in bands of rows that each fit in one request.
    void paint(const QImage &image)
    {
        const int width = std::min(image.width(), m_geometry.width());
        const int height = std::min(image.height(), m_geometry.height());
        if (width <= 0 || height <= 0)
            return;
        const auto stride = static_cast<size_t>(width) * 4;
        const size_t maxBytes = static_cast<size_t>(xcb_get_maximum_request_length(m_c)) * 4 - 64;
        const int rowsPerRequest = std::max(1, static_cast<int>(maxBytes / stride));
        std::vector<uint8_t> band;
        for (int y = 0; y < height; y += rowsPerRequest) {
            const int rows = std::min(rowsPerRequest, height - y);
            const uint8_t *data = image.constScanLine(y);
            if (static_cast<size_t>(image.bytesPerLine()) != stride) {
                band.resize(stride * static_cast<size_t>(rows));
                for (int r = 0; r < rows; ++r)
                    std::copy_n(image.constScanLine(y + r), stride, band.data() + stride * static_cast<size_t>(r));
                data = band.data();
            }
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_id, m_setup.gc, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, 32,
                          static_cast<uint32_t>(stride * static_cast<size_t>(rows)), data);
        }
    }

    xcb_connection_t *m_c;
    const SurfaceSetup &m_setup;
    xcb_window_t m_id;
    QRect m_geometry;
    QRegion m_shape;
    bool m_mapped = false;
    bool m_exposed = false;
    bool m_painted = false;
    size_t m_paintedKey = 0;
    std::unique_ptr<QWindow> m_stand;
    std::function<void(XcbSurface *)> m_forget;
};

class XcbWindowBackend final : public WindowBackend, public QAbstractNativeEventFilter
{
public:
    XcbWindowBackend(xcb_connection_t *connection, int screenNumber)
        : m_c(connection)
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_c));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_root = it.data ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
        m_idBase = xcb_get_setup(m_c)->resource_id_base;
        m_idMask = xcb_get_setup(m_c)->resource_id_mask;
        m_desktopAtom = internAtom(m_c, "_NET_WM_DESKTOP");
        m_currentDesktopAtom = internAtom(m_c, "_NET_CURRENT_DESKTOP");
        m_cmAtom = internAtom(m_c, "_NET_WM_CM_S" + QByteArray::number(screenNumber));

        const xcb_query_extension_reply_t *shape = xcb_get_extension_data(m_c, &xcb_shape_id);
        m_hasShape = shape && shape->present;
        if (!m_hasShape)
            qCWarning(lcWindows) << "the X server has no SHAPE extension: clicks beside a tab do not reach the window below";

        const xcb_query_extension_reply_t *fixes = xcb_get_extension_data(m_c, &xcb_xfixes_id);
        if (fixes && fixes->present) {
            std::free(xcb_xfixes_query_version_reply(m_c, xcb_xfixes_query_version(m_c, 5, 0), nullptr));
            m_fixesEvent = fixes->first_event;
            xcb_xfixes_select_selection_input(m_c, m_root, m_cmAtom,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
        m_compositor = queryCompositor();

        // Learn when other windows are raised; add to the events Qt already selected on the root.
        xcb_get_window_attributes_reply_t *attrs =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, m_root), nullptr);
        const uint32_t mask =
            (attrs ? attrs->your_event_mask : 0) | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attrs);
        xcb_change_window_attributes(m_c, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_c);
        qApp->installNativeEventFilter(this);
    }

    ~XcbWindowBackend() override
    {
        if (qApp)
            qApp->removeNativeEventFilter(this);
    }

    QString name() const override { return QStringLiteral("xcb"); }

    void setInputRegion(QWindow *window, const QRegion &region) override
    {
        const xcb_window_t id = nativeWindow(window);
        if (!m_hasShape || id == XCB_WINDOW_NONE)
            return;
        const std::vector<xcb_rectangle_t> rects =
            pixelRectangles(region, m_surfaces.contains(window) ? 1.0 : window->devicePixelRatio());
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             static_cast<uint32_t>(rects.size()), rects.data());
    }

    void restack(const QList<QWindow *> &bottomToTop, bool aboveAll) override
    {
        m_ours.clear();
        std::vector<xcb_window_t> ids;
        ids.reserve(static_cast<size_t>(bottomToTop.size()));
        for (QWindow *window : bottomToTop) {
            const XcbSurface *surface = m_surfaces.value(window);
            if (surface ? !surface->isMapped() : !window || !window->handle() || !window->isVisible())
                continue;
            const xcb_window_t id = nativeWindow(window);
            m_ours.insert(id);
            ids.push_back(id);
        }
        if (ids.empty())
            return;
        // Only the windows out of place move: each configure comes back to Qt as an event it
        // answers with round trips, and a thousand tabs made in order need none.
        size_t first = inPlaceCount(ids, aboveAll);
        if (first == ids.size())
            return;
        if (first == 0) {
            if (aboveAll) {
                const uint32_t values[] = {XCB_STACK_MODE_ABOVE};
                xcb_configure_window(m_c, ids.front(), XCB_CONFIG_WINDOW_STACK_MODE, values);
            }
            first = 1;
        }
        for (size_t i = first; i < ids.size(); ++i) {
            const uint32_t values[] = {ids[i - 1], XCB_STACK_MODE_ABOVE};
            xcb_configure_window(m_c, ids[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    }

    void setOnAllDesktops(QWindow *window, bool all) override
    {
        const xcb_window_t id = nativeWindow(window);
        if (id == XCB_WINDOW_NONE || m_desktopAtom == XCB_ATOM_NONE)
            return;
        const uint32_t desktop = all ? 0xFFFFFFFFu : currentDesktop();
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, id, m_desktopAtom, XCB_ATOM_CARDINAL, 32, 1, &desktop);
    }

    std::unique_ptr<WindowSurface> createSurface(const QRect &geometry, qreal devicePixelRatio) override
    {
        // Scaled screens keep Qt windows: Qt knows how their pixels map.
        if (devicePixelRatio != 1.0 || !prepareSurfaces())
            return nullptr;
        auto surface = std::make_unique<XcbSurface>(m_c, m_setup, m_root, geometry, [this](XcbSurface *gone) {
            m_surfaces.remove(gone->window());
            m_surfaceIds.remove(gone->id());
        });
        if (m_setup.gc == 0) {
            // A graphics context serves every drawable of its depth, whichever one it was made on.
            m_setup.gc = xcb_generate_id(m_c);
            xcb_create_gc(m_c, m_setup.gc, surface->id(), 0, nullptr);
        }
        m_surfaces.insert(surface->window(), surface.get());
        m_surfaceIds.insert(surface->id(), surface.get());
        return surface;
    }

    bool hasCompositor() const override { return m_compositor; }

    Qt::MouseButtons pointerButtons() const override
    {
        xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        const Qt::MouseButtons buttons = reply ? buttonsFromState(reply->mask) : Qt::MouseButtons();
        std::free(reply);
        return buttons;
    }

    void flush() override { xcb_flush(m_c); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (!m_surfaceIds.isEmpty() && surfaceEvent(type, event))
            return true;
        if (m_fixesEvent && type == m_fixesEvent + XCB_XFIXES_SELECTION_NOTIFY) {
            const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
            if (notify->selection == m_cmAtom) {
                const bool running = notify->owner != XCB_WINDOW_NONE;
                if (running != m_compositor) {
                    m_compositor = running;
                    qCInfo(lcWindows) << (running ? "a compositing manager started" : "the compositing manager stopped");
                    Q_EMIT compositorChanged(running);
                }
            }
        } else if (type == XCB_PROPERTY_NOTIFY) {
            const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
            if (property->window == m_root && property->atom == m_currentDesktopAtom)
                m_desktopKnown = false;
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
            if (configure->event == m_root && !isOwn(configure->window) && !m_ours.isEmpty())
                Q_EMIT foreignRestacked();
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (map->event == m_root && !isOwn(map->window) && !m_ours.isEmpty())
                Q_EMIT foreignRestacked();
        }
        return false;
    }

private:
    [[nodiscard]] xcb_window_t nativeWindow(QWindow *window) const
    {
        if (const XcbSurface *surface = m_surfaces.value(window))
            return surface->id();
        return window && window->handle() ? static_cast<xcb_window_t>(window->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    }

    // Input on a surface goes to its owner; true when the event was a surface's.
    bool surfaceEvent(uint8_t type, const xcb_generic_event_t *event)
    {
        using Type = WindowSurface::PointerEvent::Type;
        WindowSurface::PointerEvent pointer;
        XcbSurface *surface = nullptr;
        switch (type) {
        case XCB_EXPOSE: {
            const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(event);
            surface = m_surfaceIds.value(expose->window);
            if (surface && expose->count == 0) {
                // A map and the restacking after it expose a window twice: drawn once for both.
                m_exposedSurfaces.insert(expose->window);
                if (m_exposedSurfaces.size() == 1) {
                    QMetaObject::invokeMethod(this, [this] {
                        for (const xcb_window_t id : std::exchange(m_exposedSurfaces, {})) {
                            if (XcbSurface *exposed = m_surfaceIds.value(id))
                                exposed->expose();
                        }
                    }, Qt::QueuedConnection);
                }
            }
            return surface != nullptr;
        }
        case XCB_ENTER_NOTIFY: {
            const auto *enter = reinterpret_cast<const xcb_enter_notify_event_t *>(event);
            surface = m_surfaceIds.value(enter->event);
            pointer.type = Type::Enter;
            pointer.position = QPointF(enter->event_x, enter->event_y);
            pointer.globalPosition = QPointF(enter->root_x, enter->root_y);
            pointer.buttons = buttonsFromState(enter->state);
            pointer.modifiers = modifiersFromState(enter->state);
            break;
        }
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE: {
            const auto *button = reinterpret_cast<const xcb_button_press_event_t *>(event);
            surface = m_surfaceIds.value(button->event);
            pointer.button = buttonFromDetail(button->detail);
            if (!surface || pointer.button == Qt::NoButton)
                return surface != nullptr;
            pointer.type = type == XCB_BUTTON_PRESS ? Type::Press : Type::Release;
            pointer.position = QPointF(button->event_x, button->event_y);
            pointer.globalPosition = QPointF(button->root_x, button->root_y);
            // The state is the one before the event.
            pointer.buttons = buttonsFromState(button->state);
            pointer.buttons.setFlag(pointer.button, type == XCB_BUTTON_PRESS);
            pointer.modifiers = modifiersFromState(button->state);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto *motion = reinterpret_cast<const xcb_motion_notify_event_t *>(event);
            surface = m_surfaceIds.value(motion->event);
            pointer.type = Type::Move;
            pointer.position = QPointF(motion->event_x, motion->event_y);
            pointer.globalPosition = QPointF(motion->root_x, motion->root_y);
            pointer.buttons = buttonsFromState(motion->state);
            pointer.modifiers = modifiersFromState(motion->state);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            surface = m_surfaceIds.value(message->window);
            if (!surface || message->type != m_setup.dndEnter)
                return surface != nullptr;
            pointer.type = Type::DragEnter;
            break;
        }
        default:
            return false;
        }
        if (!surface)
            return false;
        if (surface->onPointer)
            surface->onPointer(pointer);
        return true;
    }

    // Once, at the first surface: the 32-bit visual, a colormap and the atoms, in one round trip.
    bool prepareSurfaces()
    {
        if (m_setupDone)
            return m_setup.visual != 0;
        m_setupDone = true;
        const xcb_setup_t *setup = xcb_get_setup(m_c);
        for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup); it.rem && !m_setup.visual; xcb_screen_next(&it)) {
            if (it.data->root != m_root)
                continue;
            for (xcb_depth_iterator_t d = xcb_screen_allowed_depths_iterator(it.data); d.rem && !m_setup.visual;
                 xcb_depth_next(&d)) {
                if (d.data->depth != 32)
                    continue;
                for (xcb_visualtype_iterator_t v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                    if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                        m_setup.visual = v.data->visual_id;
                        break;
                    }
                }
            }
        }
        if (!m_setup.visual) {
            qCInfo(lcWindows) << "the X server has no 32-bit visual: tabs are made as Qt windows";
            return false;
        }
        m_setup.colormap = xcb_generate_id(m_c);
        xcb_create_colormap(m_c, XCB_COLORMAP_ALLOC_NONE, m_setup.colormap, m_root, m_setup.visual);
        const QByteArray names[] = {"_NET_WM_WINDOW_OPACITY", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY",
                                    "_NET_WM_PID", "XdndAware", "XdndEnter", "_NET_WM_NAME", "UTF8_STRING"};
        xcb_intern_atom_cookie_t cookies[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i)
            cookies[i] = xcb_intern_atom(m_c, 0, static_cast<uint16_t>(names[i].size()), names[i].constData());
        xcb_atom_t atoms[std::size(names)];
        for (size_t i = 0; i < std::size(names); ++i) {
            xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_c, cookies[i], nullptr);
            atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
            std::free(reply);
        }
        m_setup.opacity = atoms[0];
        m_setup.windowType = atoms[1];
        m_setup.utility = atoms[2];
        m_setup.pid = atoms[3];
        m_setup.dndAware = atoms[4];
        m_setup.dndEnter = atoms[5];
        m_setup.name = atoms[6];
        m_setup.utf8 = atoms[7];
        // The names Qt gives its windows: the application's, and the class pair of instance and class.
        m_setup.title = QGuiApplication::applicationDisplayName().toUtf8();
        QByteArray instance = qgetenv("RESOURCE_NAME");
        if (instance.isEmpty())
            instance = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
        m_setup.wmClass = instance + '\0' + QCoreApplication::applicationName().toLocal8Bit() + '\0';
        return true;
    }

    // Every window this connection made carries its resource-id base: our own restacking and
    // mapping never count as another program's.
    [[nodiscard]] bool isOwn(xcb_window_t window) const { return (window & ~m_idMask) == m_idBase; }

    // How many of `ids` (bottom to top) already stand in that order, each directly above the one
    // before, among the root's children; with `aboveAll` also with no other program's window above
    // the first of them. Windows of ours not in `ids` are passed over: where they stand is of no
    // concern here. One round trip, however many windows.
    [[nodiscard]] size_t inPlaceCount(const std::vector<xcb_window_t> &ids, bool aboveAll) const
    {
        xcb_query_tree_reply_t *reply = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!reply)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(reply);
        const int count = xcb_query_tree_children_length(reply);
        const QSet<xcb_window_t> wanted(ids.begin(), ids.end());
        // The children that matter, bottom to top: ours in `ids`, and other programs' windows.
        std::vector<xcb_window_t> tree;
        tree.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            if (wanted.contains(children[i]) || !isOwn(children[i]))
                tree.push_back(children[i]);
        }
        std::free(reply);
        const auto start = std::find(tree.begin(), tree.end(), ids.front());
        if (start == tree.end())
            return 0;
        if (aboveAll && std::any_of(start, tree.end(), [&](xcb_window_t w) { return !wanted.contains(w); }))
            return 0;
        size_t n = 1;
        for (auto it = start + 1; it != tree.end() && n < ids.size() && *it == ids[n]; ++it)
            ++n;
        return n;
    }

    // Read once, then kept up to date from the root window's property changes.
    uint32_t currentDesktop()
    {
        if (!m_desktopKnown) {
            xcb_get_property_reply_t *reply = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, m_root, m_currentDesktopAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            m_desktop = reply && xcb_get_property_value_length(reply) == 4
                            ? *static_cast<uint32_t *>(xcb_get_property_value(reply))
                            : 0;
            std::free(reply);
            m_desktopKnown = true;
        }
        return m_desktop;
    }

    bool queryCompositor() const
    {
        if (m_cmAtom == XCB_ATOM_NONE)
            return false;
        xcb_get_selection_owner_reply_t *reply =
            xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, m_cmAtom), nullptr);
        const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
        std::free(reply);
        return owned;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_desktopAtom = XCB_ATOM_NONE;
    xcb_atom_t m_currentDesktopAtom = XCB_ATOM_NONE;
    xcb_atom_t m_cmAtom = XCB_ATOM_NONE;
    uint8_t m_fixesEvent = 0;
    bool m_hasShape = false;
    bool m_compositor = false;
    bool m_desktopKnown = false;
    uint32_t m_desktop = 0;
    uint32_t m_idBase = 0;
    uint32_t m_idMask = 0;
    QSet<xcb_window_t> m_ours;
    SurfaceSetup m_setup;
    bool m_setupDone = false;
    QHash<const QWindow *, XcbSurface *> m_surfaces;
    QHash<xcb_window_t, XcbSurface *> m_surfaceIds;
    QSet<xcb_window_t> m_exposedSurfaces;
};

} // namespace

std::unique_ptr<WindowBackend> makeXcbWindowBackend()
{
    auto *x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return nullptr;
    int screen = 0;
    char *host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    return std::make_unique<XcbWindowBackend>(connection, screen);
}

} // namespace platform
