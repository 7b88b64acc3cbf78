// SPDX-License-Identifier: GPL-3.0-or-later
// The window services on X11: Shape input regions, restacking of our own windows, the desktop
// property, global pointer buttons, the compositing manager's selection, and surfaces: windows
// made, painted and given input here, with no Qt window behind them.
//
// Surfaces are drawn on a desk: one screen-sized window of ours per group of levels (ordinary and
// raised), which the window services stack as one. The X server recomputes the clipping of every
// sibling below a top-level window it maps, and traces the pointer through every top-level window:
// ten thousand tabs as top-level windows cost it twenty seconds, drawn on a desk they cost it
// milliseconds. Each tab is an input-only child of its desk, for the pointer and for tools that look
// for our windows; the desk is cut to the tabs' painted parts and takes input only where a tab
// does, and the server blends each tab's picture onto it (RENDER) in the tabs' order, so that tabs
// that overlap show through each other. A picture is a pixmap shared by every tab with the same pixels;
// a tab's opacity is in its pixels, since compositing managers fade top-level windows only.

#include "platform/windows/windowbackend.h"
#include "platform/windows/windowbackend_xcb_p.h"
#include "platform/windows/windowsurface_xcb_p.h"
#include "platform/windows/windowlevel.h"

#include "platform/display/xcbconnection.h"

#include <QAbstractNativeEventFilter>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QWindow>

#include <xcb/render.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

Q_DECLARE_LOGGING_CATEGORY(lcWindows)

namespace platform {

namespace {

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

// The runs of pixels that are not fully clear, row by row; rows alike are one rectangle.
std::vector<xcb_rectangle_t> paintedRectangles(const QImage &image)
{
    std::vector<xcb_rectangle_t> out;
    std::vector<std::pair<int, int>> previous;
    std::vector<size_t> open; // index in `out` of each run of the previous row
    for (int y = 0; y < image.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        std::vector<std::pair<int, int>> runs;
        for (int x = 0; x < image.width();) {
            if (qAlpha(row[x]) == 0) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < image.width() && qAlpha(row[x]) != 0)
                ++x;
            runs.emplace_back(start, x);
        }
        if (runs == previous) {
            for (const size_t i : open)
                ++out[i].height;
            continue;
        }
        open.clear();
        for (const auto &[start, end] : runs) {
            open.push_back(out.size());
            out.push_back({static_cast<int16_t>(start), static_cast<int16_t>(y), static_cast<uint16_t>(end - start), 1});
        }
        previous = std::move(runs);
    }
    return out;
}

class XcbWindowBackend final : public WindowBackend, public QAbstractNativeEventFilter, public XcbSurfaceHost
{
public:
    explicit XcbWindowBackend(const XcbConnection &x)
        : m_x(x)
        , m_c(x.connection())
        , m_root(x.root())
    {
        m_idBase = xcb_get_setup(m_c)->resource_id_base;
        m_idMask = xcb_get_setup(m_c)->resource_id_mask;
        m_desktopAtom = x.atom(XcbConnection::NetWmDesktop);
        m_currentDesktopAtom = x.atom(XcbConnection::NetCurrentDesktop);
        m_cmAtom = x.atom(XcbConnection::NetWmCmS);

        m_hasShape = x.extension(&xcb_shape_id) != nullptr;
        if (!m_hasShape)
            qCWarning(lcWindows) << "the X server has no SHAPE extension: clicks beside a tab do not reach the window below";

        if (const xcb_query_extension_reply_t *fixes = x.extension(&xcb_xfixes_id)) {
            (void)xcbReply(xcb_xfixes_query_version_reply, m_c, xcb_xfixes_query_version(m_c, 5, 0));
            m_fixesEvent = fixes->first_event;
            xcb_xfixes_select_selection_input(m_c, m_root, m_cmAtom,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                                  | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        }
        m_compositor = queryCompositor();

        // Learn when other windows are raised.
        m_x.addEventMask(m_root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE);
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
        if (XcbSurface *surface = m_surfaces.value(window)) {
            surface->setInputRegion(region);
            return;
        }
        const xcb_window_t id = nativeWindow(window);
        if (!m_hasShape || id == XCB_WINDOW_NONE)
            return;
        const std::vector<xcb_rectangle_t> rects = pixelRectangles(region, window->devicePixelRatio());
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                             static_cast<uint32_t>(rects.size()), rects.data());
    }

    void restack(const QList<QWindow *> &bottomToTop, bool aboveAll) override
    {
        // Surfaces go to the desk of the group and keep their order inside it; the desk stands
        // in the group's order where its first tab does.
        const Desk desk = aboveAll ? RaisedDesk : OrdinaryDesk;
        std::vector<xcb_window_t> ids;
        ids.reserve(static_cast<size_t>(bottomToTop.size()));
        std::vector<XcbSurface *> &deskOrder = m_deskOrder[desk];
        deskOrder.clear();
        bool deskPlaced = false;
        for (QWindow *window : bottomToTop) {
            if (XcbSurface *surface = m_surfaces.value(window)) {
                if (surface->wantedDesk != desk) {
                    surface->wantedDesk = desk;
                    scheduleSync();
                }
                deskOrder.push_back(surface);
                if (!surface->isMapped() || deskPlaced)
                    continue;
                deskPlaced = true;
                ids.push_back(m_desks[desk]);
                continue;
            }
            if (!window || !window->handle() || !window->isVisible())
                continue;
            ids.push_back(nativeWindow(window));
        }
        // A new order shows when it changes what overlaps: the desk is drawn again.
        if (deskOrder != m_deskDrawnOrder[desk]) {
            m_deskDrawnOrder[desk] = deskOrder;
            m_deskDirty[desk] = QRegion(QRect(QPoint(), m_deskSize));
            m_deskOrderDirty[desk] = true;
            scheduleSync();
        }
        m_ours[desk] = QSet<xcb_window_t>(ids.begin(), ids.end());
        if (ids.empty())
            return;
        // A modal window of ours (the font panel, an alert waiting for its answer) and our message
        // boxes and notices stay above the raised windows: under a note no one could read them.
        const xcb_window_t ceiling = aboveAll ? ceilingFrame() : xcb_window_t(XCB_WINDOW_NONE);
        // Only the windows out of place move: each configure comes back to Qt as an event it
        // answers with round trips, and a thousand tabs made in order need none.
        size_t first = inPlaceCount(m_root, ids, aboveAll, ceiling);
        if (first == ids.size())
            return;
        if (first == 0) {
            if (ceiling != XCB_WINDOW_NONE) {
                const uint32_t values[] = {ceiling, XCB_STACK_MODE_BELOW};
                xcb_configure_window(m_c, ids.front(), XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
            } else if (aboveAll) {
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
        if (!prepareSurfaces())
            return nullptr;
        auto surface = std::make_unique<XcbSurface>(*this, m_c, m_setup, m_desks[RaisedDesk], geometry, devicePixelRatio);
        m_surfaces.insert(surface->window(), surface.get());
        m_surfaceIds.insert(surface->id(), surface.get());
        m_deskMembers[RaisedDesk].insert(surface.get());
        return surface;
    }

    // What the surfaces ask of the backend.
    void forget(XcbSurface *gone) override
    {
        m_surfaces.remove(gone->window());
        m_surfaceIds.remove(gone->id());
        m_wantPictures.remove(gone);
        for (int d = 0; d < DeskCount; ++d) {
            if (m_deskMembers[d].remove(gone))
                changed(gone->desk, gone->nativeGeometry());
            std::erase(m_deskOrder[d], gone);
            std::erase(m_deskDrawnOrder[d], gone);
        }
        if (m_dragged == gone)
            m_dragged = nullptr;
    }
    void requestPicture(XcbSurface *surface) override
    {
        m_wantPictures.insert(surface);
        scheduleSync();
    }
    void pictureGiven(XcbSurface *surface) override { m_wantPictures.remove(surface); }
    // Something of the surface changed inside `area` of its desk (device pixels).
    void changed(Desk desk, const QRect &area) override
    {
        m_deskDirty[desk] += area;
        scheduleSync();
    }
    void scheduleSync()
    {
        if (m_syncQueued)
            return;
        m_syncQueued = true;
        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
    }
    // One picture on the server for every surface with the same pixels; the key names it.
    size_t acquirePicture(const QImage &pixels) override
    {
        const size_t key = qHashMulti(0, qHashBits(pixels.constBits(), static_cast<size_t>(pixels.sizeInBytes())),
                                      pixels.width(), pixels.height());
        auto it = m_pictures.find(key);
        if (it == m_pictures.end()) {
            Picture picture;
            picture.size = pixels.size();
            const xcb_pixmap_t pixmap = xcb_generate_id(m_c);
            xcb_create_pixmap(m_c, 32, pixmap, m_desks[0], static_cast<uint16_t>(pixels.width()),
                              static_cast<uint16_t>(pixels.height()));
            putImage(pixmap, pixels);
            picture.picture = xcb_generate_id(m_c);
            xcb_render_create_picture(m_c, picture.picture, pixmap, m_argb, 0, nullptr);
            // The picture keeps the pixmap on the server.
            xcb_free_pixmap(m_c, pixmap);
            picture.painted = paintedRectangles(pixels);
            it = m_pictures.insert(key, picture);
        }
        ++it->references;
        return key;
    }
    void releasePicture(size_t key) override
    {
        const auto it = m_pictures.find(key);
        if (it == m_pictures.end() || --it->references > 0)
            return;
        xcb_render_free_picture(m_c, it->picture);
        m_pictures.erase(it);
    }
    // The rectangles of the picture with any colour in them, in pixels.
    [[nodiscard]] const std::vector<xcb_rectangle_t> &painted(size_t key) const override
    {
        static const std::vector<xcb_rectangle_t> none;
        const auto it = m_pictures.constFind(key);
        return it == m_pictures.cend() ? none : it->painted;
    }

    bool hasCompositor() const override { return m_compositor; }

    Qt::MouseButtons pointerButtons() const override
    {
        const auto reply = xcbReply(xcb_query_pointer_reply, m_c, xcb_query_pointer(m_c, m_root));
        return reply ? buttonsFromState(reply->mask) : Qt::MouseButtons();
    }

    void flush() override { xcb_flush(m_c); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        const uint8_t type = event->response_type & ~0x80;
        if (!m_surfaces.isEmpty() && surfaceEvent(type, event))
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
            if (configure->event == m_root && !isOwn(configure->window) && hasStackedWindows())
                Q_EMIT foreignRestacked();
            else if (configure->window == m_root)
                resizeDesks(QSize(configure->width, configure->height));
        } else if (type == XCB_MAP_NOTIFY) {
            const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
            if (map->event == m_root && !isOwn(map->window) && hasStackedWindows())
                Q_EMIT foreignRestacked();
        }
        return false;
    }

private:
    [[nodiscard]] xcb_window_t nativeWindow(QWindow *window) const
    {
        if (const XcbSurface *surface = m_surfaces.value(window))
            return m_desks[surface->desk];
        return window && window->handle() ? static_cast<xcb_window_t>(window->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    }

    [[nodiscard]] std::optional<Desk> deskOf(xcb_window_t window) const
    {
        for (int d = 0; d < DeskCount; ++d) {
            if (m_desks[d] == window && window != XCB_WINDOW_NONE)
                return static_cast<Desk>(d);
        }
        return std::nullopt;
    }

    // Input on a surface goes to its owner; a desk is drawn again where it was exposed, and tells
    // the tab that a drag came to. True when the event was a surface's or a desk's.
    bool surfaceEvent(uint8_t type, const xcb_generic_event_t *event)
    {
        using Type = WindowSurface::PointerEvent::Type;
        WindowSurface::PointerEvent pointer;
        XcbSurface *surface = nullptr;
        QPoint at;
        switch (type) {
        case XCB_EXPOSE: {
            const auto *expose = reinterpret_cast<const xcb_expose_event_t *>(event);
            const std::optional<Desk> desk = deskOf(expose->window);
            if (desk)
                changed(*desk, QRect(expose->x, expose->y, expose->width, expose->height));
            return desk.has_value();
        }
        case XCB_ENTER_NOTIFY: {
            const auto *enter = reinterpret_cast<const xcb_enter_notify_event_t *>(event);
            surface = m_surfaceIds.value(enter->event);
            pointer.type = Type::Enter;
            at = QPoint(enter->event_x, enter->event_y);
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
            at = QPoint(button->event_x, button->event_y);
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
            at = QPoint(motion->event_x, motion->event_y);
            pointer.globalPosition = QPointF(motion->root_x, motion->root_y);
            pointer.buttons = buttonsFromState(motion->state);
            pointer.modifiers = modifiersFromState(motion->state);
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            // A drag comes to the desk: the tab under it is told, and becomes a window that takes it.
            const auto *message = reinterpret_cast<const xcb_client_message_event_t *>(event);
            const std::optional<Desk> desk = deskOf(message->window);
            if (!desk)
                return false;
            if (message->type != m_setup.dndPosition)
                return true;
            const uint32_t packed = message->data.data32[2];
            const QPoint root(static_cast<int>(packed >> 16), static_cast<int>(packed & 0xFFFF));
            const std::vector<XcbSurface *> &order = m_deskDrawnOrder[*desk];
            for (auto it = order.rbegin(); it != order.rend() && !surface; ++it) {
                if ((*it)->desk == *desk && (*it)->mappedOnServer && (*it)->nativeGeometry().contains(root))
                    surface = *it;
            }
            if (!surface || surface == m_dragged)
                return true;
            m_dragged = surface;
            pointer.type = Type::DragEnter;
            at = root - surface->nativeGeometry().topLeft();
            pointer.globalPosition = QPointF(root);
            break;
        }
        default:
            return false;
        }
        if (!surface)
            return false;
        deliver(surface, pointer, at);
        return true;
    }

    void deliver(XcbSurface *surface, WindowSurface::PointerEvent pointer, QPoint at)
    {
        pointer.position = surface->toQtPosition(QPointF(at));
        pointer.globalPosition = surface->toQtGlobal(pointer.globalPosition);
        if (surface->onPointer)
            surface->onPointer(pointer);
    }

    // Once, at the first surface: the 32-bit visual, a colormap, the desks and their RENDER format.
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
        m_setup.opacity = m_x.atom(XcbConnection::NetWmWindowOpacity);
        m_setup.windowType = m_x.atom(XcbConnection::NetWmWindowType);
        m_setup.utility = m_x.atom(XcbConnection::NetWmWindowTypeUtility);
        m_setup.pid = m_x.atom(XcbConnection::NetWmPid);
        m_setup.dndAware = m_x.atom(XcbConnection::XdndAware);
        m_setup.dndEnter = m_x.atom(XcbConnection::XdndEnter);
        m_setup.name = m_x.atom(XcbConnection::NetWmName);
        m_setup.utf8 = m_x.atom(XcbConnection::Utf8String);
        m_setup.dndPosition = m_x.atom(XcbConnection::XdndPosition);
        // The names Qt gives its windows: the application's, and the class pair of instance and class.
        m_setup.title = QGuiApplication::applicationDisplayName().toUtf8();
        QByteArray instance = qgetenv("RESOURCE_NAME");
        if (instance.isEmpty())
            instance = QFileInfo(QCoreApplication::applicationFilePath()).fileName().toLocal8Bit();
        m_setup.wmClass = instance + '\0' + QCoreApplication::applicationName().toLocal8Bit() + '\0';

        const auto root = xcbReply(xcb_get_geometry_reply, m_c, xcb_get_geometry(m_c, m_root));
        m_deskSize = root ? QSize(root->width, root->height) : QSize(1, 1);
        if (!prepareRender())
            return false;
        for (int d = 0; d < DeskCount; ++d) {
            xcb_window_t &desk = m_desks[d];
            desk = xcb_generate_id(m_c);
            const uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK
                                  | XCB_CW_COLORMAP;
            const uint32_t values[] = {0, 0, 1, XCB_EVENT_MASK_EXPOSURE, m_setup.colormap};
            xcb_create_window(m_c, 32, desk, m_root, 0, 0, static_cast<uint16_t>(m_deskSize.width()),
                              static_cast<uint16_t>(m_deskSize.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              m_setup.visual, mask, values);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, desk, m_setup.windowType, XCB_ATOM_ATOM, 32, 1,
                                &m_setup.utility);
            const uint32_t pid = static_cast<uint32_t>(getpid());
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, desk, m_setup.pid, XCB_ATOM_CARDINAL, 32, 1, &pid);
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, desk, m_setup.name, m_setup.utf8, 8,
                                static_cast<uint32_t>(m_setup.title.size()), m_setup.title.constData());
            // Files dragged over a tab announce themselves, so that it becomes a Qt window that takes them.
            const uint32_t dndVersion = 5;
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, desk, m_setup.dndAware, XCB_ATOM_ATOM, 32, 1, &dndVersion);
            // Nothing is shown and nothing taken until a tab is there.
            setDeskShape(desk, {}, {});
            m_deskPictures[d] = xcb_generate_id(m_c);
            xcb_render_create_picture(m_c, m_deskPictures[d], desk, m_argb, 0, nullptr);
        }
        m_setup.gc = xcb_generate_id(m_c);
        xcb_create_gc(m_c, m_setup.gc, m_desks[0], 0, nullptr);
        // The desks follow the size of the screen.
        m_x.addEventMask(m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        return true;
    }

    // The RENDER format of the 32-bit visual, which the desks and the pictures share. One round trip.
    bool prepareRender()
    {
        if (!m_x.extension(&xcb_render_id)) {
            qCInfo(lcWindows) << "the X server has no RENDER extension: tabs are made as Qt windows";
            return false;
        }
        (void)xcbReply(xcb_render_query_version_reply, m_c, xcb_render_query_version(m_c, 0, 11));
        const auto formats = xcbReply(xcb_render_query_pict_formats_reply, m_c, xcb_render_query_pict_formats(m_c));
        if (!formats)
            return false;
        for (xcb_render_pictscreen_iterator_t screen = xcb_render_query_pict_formats_screens_iterator(formats.get());
             screen.rem && !m_argb; xcb_render_pictscreen_next(&screen)) {
            for (xcb_render_pictdepth_iterator_t depth = xcb_render_pictscreen_depths_iterator(screen.data);
                 depth.rem && !m_argb; xcb_render_pictdepth_next(&depth)) {
                const xcb_render_pictvisual_t *visuals = xcb_render_pictdepth_visuals(depth.data);
                for (int i = 0; i < xcb_render_pictdepth_visuals_length(depth.data); ++i) {
                    if (visuals[i].visual == m_setup.visual)
                        m_argb = visuals[i].format;
                }
            }
        }
        if (!m_argb)
            qCInfo(lcWindows) << "RENDER has no format for the 32-bit visual: tabs are made as Qt windows";
        return m_argb != 0;
    }

public:
    // Puts the picture into `drawable` in bands of rows that each fit in one request.
    void putImage(xcb_drawable_t drawable, const QImage &image)
    {
        const int width = image.width();
        const int height = image.height();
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
            xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, m_setup.gc, static_cast<uint16_t>(width),
                          static_cast<uint16_t>(rows), 0, static_cast<int16_t>(y), 0, 32,
                          static_cast<uint32_t>(stride * static_cast<size_t>(rows)), data);
        }
    }

private:
    [[nodiscard]] bool hasStackedWindows() const { return !m_ours[0].isEmpty() || !m_ours[1].isEmpty(); }

    void setDeskShape(xcb_window_t desk, const std::vector<xcb_rectangle_t> &bounds,
                      const std::vector<xcb_rectangle_t> &input)
    {
        if (!m_hasShape)
            return;
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, desk, 0, 0,
                             static_cast<uint32_t>(bounds.size()), bounds.data());
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, desk, 0, 0,
                             static_cast<uint32_t>(input.size()), input.data());
    }

    void resizeDesks(QSize size)
    {
        if (!m_setupDone || m_setup.visual == 0 || size == m_deskSize)
            return;
        m_deskSize = size;
        for (const xcb_window_t desk : m_desks) {
            const uint32_t values[] = {static_cast<uint32_t>(size.width()), static_cast<uint32_t>(size.height())};
            xcb_configure_window(m_c, desk, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        }
        xcb_flush(m_c);
    }

    // Once a turn of the event loop, whatever changed: surfaces move between the desks; each desk
    // draws again what changed on it, in the surfaces' order, and takes the shape of its tabs.
    void sync()
    {
        m_syncQueued = false;
        for (int d = 0; d < DeskCount; ++d) {
            std::vector<XcbSurface *> moving;
            for (XcbSurface *surface : std::as_const(m_deskMembers[d])) {
                if (surface->wantedDesk != d)
                    moving.push_back(surface);
            }
            for (XcbSurface *surface : moving) {
                m_deskMembers[d].remove(surface);
                m_deskMembers[surface->wantedDesk].insert(surface);
                m_deskDirty[d] += surface->nativeGeometry();
                m_deskDirty[surface->wantedDesk] += surface->nativeGeometry();
                surface->desk = surface->wantedDesk;
                surface->reparentPending = true;
            }
        }
        // A surface shows nothing until its owner gives it a picture.
        for (XcbSurface *surface : std::exchange(m_wantPictures, {})) {
            if (surface->isMapped())
                surface->expose();
            else
                m_wantPictures.insert(surface); // asked for once it shows
        }
        for (int d = 0; d < DeskCount; ++d) {
            const Desk desk = static_cast<Desk>(d);
            std::vector<XcbSurface *> changes;
            bool anyMapped = false;
            for (XcbSurface *surface : std::as_const(m_deskMembers[d])) {
                if (surface->mappedOnServer != surface->isMapped() || surface->reparentPending)
                    changes.push_back(surface);
                anyMapped = anyMapped || surface->isMapped();
            }
            // Each window mapped on a shown desk costs the server a pass over its siblings: many at
            // once are mapped while the desk is not shown, and the desk is shown once after them.
            if (changes.size() > 32 && m_deskMapped[d]) {
                xcb_unmap_window(m_c, m_desks[d]);
                m_deskMapped[d] = false;
            }
            for (XcbSurface *surface : changes) {
                if (surface->reparentPending) {
                    surface->reparentPending = false;
                    const QRect &at = surface->nativeGeometry();
                    // A reparented window keeps its mapping.
                    xcb_reparent_window(m_c, surface->id(), m_desks[d], static_cast<int16_t>(at.x()),
                                        static_cast<int16_t>(at.y()));
                }
                if (surface->mappedOnServer != surface->isMapped()) {
                    surface->mappedOnServer = surface->isMapped();
                    if (surface->mappedOnServer)
                        xcb_map_window(m_c, surface->id());
                    else
                        xcb_unmap_window(m_c, surface->id());
                }
            }
            if (!changes.empty())
                m_deskOrderDirty[d] = true;
            if (m_deskOrderDirty[d])
                restackDesk(desk);
            if (!m_deskDirty[d].isEmpty()) {
                const QRegion dirty = std::exchange(m_deskDirty[d], QRegion()).intersected(QRect(QPoint(), m_deskSize));
                draw(desk, dirty);
                std::vector<xcb_rectangle_t> bounds;
                std::vector<xcb_rectangle_t> input;
                for (const XcbSurface *surface : std::as_const(m_deskMembers[d])) {
                    if (!surface->isMapped())
                        continue;
                    surface->appendBounds(bounds);
                    surface->appendInput(input);
                }
                setDeskShape(m_desks[d], bounds, input);
            }
            if (anyMapped != m_deskMapped[d]) {
                m_deskMapped[d] = anyMapped;
                if (anyMapped)
                    xcb_map_window(m_c, m_desks[d]);
                else
                    xcb_unmap_window(m_c, m_desks[d]);
            }
        }
        xcb_flush(m_c);
    }

    // The desk's tabs in their order, for the pointer: one round trip, and only those out of place move.
    void restackDesk(Desk desk)
    {
        m_deskOrderDirty[desk] = false;
        std::vector<xcb_window_t> ids;
        ids.reserve(m_deskDrawnOrder[desk].size());
        for (const XcbSurface *surface : m_deskDrawnOrder[desk]) {
            if (surface->desk == desk && surface->mappedOnServer)
                ids.push_back(surface->id());
        }
        if (ids.size() < 2)
            return;
        const size_t first = std::max<size_t>(1, inPlaceCount(m_desks[desk], ids, false));
        for (size_t i = first; i < ids.size(); ++i) {
            const uint32_t values[] = {ids[i - 1], XCB_STACK_MODE_ABOVE};
            xcb_configure_window(m_c, ids[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
        }
    }

    // Clears `dirty` and blends onto it, bottom to top, every shown surface that reaches into it.
    void draw(Desk desk, const QRegion &dirty)
    {
        if (dirty.isEmpty())
            return;
        std::vector<xcb_rectangle_t> rects = pixelRectangles(dirty, 1.0);
        const xcb_render_color_t clear = {0, 0, 0, 0};
        xcb_render_fill_rectangles(m_c, XCB_RENDER_PICT_OP_SRC, m_deskPictures[desk], clear,
                                   static_cast<uint32_t>(rects.size()), rects.data());
        // The blends are clipped to what is drawn again.
        xcb_render_set_picture_clip_rectangles(m_c, m_deskPictures[desk], 0, 0, static_cast<uint32_t>(rects.size()),
                                               rects.data());
        const QRect bounds = dirty.boundingRect();
        for (const XcbSurface *surface : m_deskDrawnOrder[desk]) {
            if (surface->desk != desk || !surface->isMapped() || !surface->picture())
                continue;
            const QRect at = surface->nativeGeometry().intersected(bounds);
            if (at.isEmpty() || !dirty.intersects(at))
                continue;
            const auto picture = m_pictures.constFind(*surface->picture());
            if (picture == m_pictures.cend())
                continue;
            const QPoint from = at.topLeft() - surface->nativeGeometry().topLeft();
            xcb_render_composite(m_c, XCB_RENDER_PICT_OP_OVER, picture->picture, XCB_NONE, m_deskPictures[desk],
                                 static_cast<int16_t>(from.x()), static_cast<int16_t>(from.y()), 0, 0,
                                 static_cast<int16_t>(at.x()), static_cast<int16_t>(at.y()),
                                 static_cast<uint16_t>(at.width()), static_cast<uint16_t>(at.height()));
        }
        const uint32_t none = XCB_NONE;
        xcb_render_change_picture(m_c, m_deskPictures[desk], XCB_RENDER_CP_CLIP_MASK, &none);
    }

    // Every window this connection made carries its resource-id base: our own restacking and
    // mapping never count as another program's.
    [[nodiscard]] bool isOwn(xcb_window_t window) const { return (window & ~m_idMask) == m_idBase; }

    // The root's child that holds `window` (the window manager's frame around it, or the window
    // itself). A round trip a level of the tree.
    [[nodiscard]] xcb_window_t topFrame(QWindow *window) const
    {
        xcb_window_t id = nativeWindow(window);
        // Window managers frame a client once, or twice with a decoration parent.
        for (int depth = 0; depth < 8 && id != XCB_WINDOW_NONE; ++depth) {
            const auto reply = xcbReply(xcb_query_tree_reply, m_c, xcb_query_tree(m_c, id));
            if (!reply)
                return XCB_WINDOW_NONE;
            if (reply->parent == m_root)
                return id;
            id = reply->parent;
        }
        return XCB_WINDOW_NONE;
    }

    // The lowest of the root's children holding a window that must stand above the raised ones:
    // the application's modal window, and the message boxes and notices kept above them; none
    // while none shows. Round trips only while one shows.
    [[nodiscard]] xcb_window_t ceilingFrame() const
    {
        QList<QWindow *> above;
        if (QWindow *modal = QGuiApplication::modalWindow())
            above.append(modal);
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            if (isKeptAboveRaisedWindows(window) && !above.contains(window))
                above.append(window);
        }
        QSet<xcb_window_t> frames;
        for (QWindow *window : std::as_const(above)) {
            if (!window->isVisible() || !window->handle() || m_surfaces.contains(window))
                continue;
            if (const xcb_window_t frame = topFrame(window); frame != XCB_WINDOW_NONE)
                frames.insert(frame);
        }
        if (frames.size() < 2)
            return frames.isEmpty() ? xcb_window_t(XCB_WINDOW_NONE) : *frames.cbegin();
        const auto reply = xcbReply(xcb_query_tree_reply, m_c, xcb_query_tree(m_c, m_root));
        if (!reply)
            return XCB_WINDOW_NONE;
        const xcb_window_t *children = xcb_query_tree_children(reply.get());
        const int count = xcb_query_tree_children_length(reply.get());
        for (int i = 0; i < count; ++i) {
            if (frames.contains(children[i]))
                return children[i];
        }
        return XCB_WINDOW_NONE;
    }

    // How many of `ids` (bottom to top) already stand in that order, each directly above the one
    // before, among the root's children; with `aboveAll` also with no other program's window above
    // the first of them, short of `ceiling` (when there is one), which must stand above them all.
    // Windows of ours not in `ids` are passed over: where they stand is of no concern here. One
    // round trip, however many windows.
    [[nodiscard]] size_t inPlaceCount(xcb_window_t parent, const std::vector<xcb_window_t> &ids, bool aboveAll,
                                      xcb_window_t ceiling = XCB_WINDOW_NONE) const
    {
        const auto reply = xcbReply(xcb_query_tree_reply, m_c, xcb_query_tree(m_c, parent));
        if (!reply)
            return 0;
        const xcb_window_t *children = xcb_query_tree_children(reply.get());
        const int count = xcb_query_tree_children_length(reply.get());
        const QSet<xcb_window_t> wanted(ids.begin(), ids.end());
        // The children that matter, bottom to top: ours in `ids`, and other programs' windows.
        std::vector<xcb_window_t> tree;
        tree.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            if (wanted.contains(children[i]) || !isOwn(children[i]) || children[i] == ceiling)
                tree.push_back(children[i]);
        }
        const auto start = std::find(tree.begin(), tree.end(), ids.front());
        if (start == tree.end())
            return 0;
        const auto top = ceiling == XCB_WINDOW_NONE ? tree.end() : std::find(start, tree.end(), ceiling);
        if (ceiling != XCB_WINDOW_NONE && top == tree.end())
            return 0;
        if (aboveAll && std::any_of(start, top, [&](xcb_window_t w) { return !wanted.contains(w); }))
            return 0;
        size_t n = 1;
        for (auto it = start + 1; it != top && n < ids.size() && *it == ids[n]; ++it)
            ++n;
        return n;
    }

    // Read once, then kept up to date from the root window's property changes.
    uint32_t currentDesktop()
    {
        if (!m_desktopKnown) {
            const auto reply = xcbReply(xcb_get_property_reply, m_c,
                                        xcb_get_property(m_c, 0, m_root, m_currentDesktopAtom, XCB_ATOM_CARDINAL, 0, 1));
            m_desktop = reply && xcb_get_property_value_length(reply.get()) == 4
                            ? *static_cast<uint32_t *>(xcb_get_property_value(reply.get()))
                            : 0;
            m_desktopKnown = true;
        }
        return m_desktop;
    }

    bool queryCompositor() const
    {
        if (m_cmAtom == XCB_ATOM_NONE)
            return false;
        const auto reply = xcbReply(xcb_get_selection_owner_reply, m_c, xcb_get_selection_owner(m_c, m_cmAtom));
        return reply && reply->owner != XCB_WINDOW_NONE;
    }

    const XcbConnection &m_x;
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
    QSet<xcb_window_t> m_ours[DeskCount];
    SurfaceSetup m_setup;
    bool m_setupDone = false;
    QHash<const QWindow *, XcbSurface *> m_surfaces;
    xcb_window_t m_desks[DeskCount] = {};
    QSize m_deskSize;
    bool m_deskMapped[DeskCount] = {};
    QRegion m_deskDirty[DeskCount];
    xcb_render_picture_t m_deskPictures[DeskCount] = {};
    xcb_render_pictformat_t m_argb = 0;
    QSet<XcbSurface *> m_deskMembers[DeskCount];
    std::vector<XcbSurface *> m_deskOrder[DeskCount];
    // The order the desk was last drawn in, bottom to top.
    std::vector<XcbSurface *> m_deskDrawnOrder[DeskCount];
    bool m_deskOrderDirty[DeskCount] = {};
    XcbSurface *m_dragged = nullptr;
    QHash<xcb_window_t, XcbSurface *> m_surfaceIds;
    bool m_syncQueued = false;
    QSet<XcbSurface *> m_wantPictures;
    struct Picture
    {
        xcb_render_picture_t picture = 0;
        QSize size;
        int references = 0;
        std::vector<xcb_rectangle_t> painted;
    };
    QHash<size_t, Picture> m_pictures;
};

} // namespace

std::unique_ptr<WindowBackend> makeXcbWindowBackend()
{
    return std::make_unique<XcbWindowBackend>(*XcbConnection::instance());
}

} // namespace platform
