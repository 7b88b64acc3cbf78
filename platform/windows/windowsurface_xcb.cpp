// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/windowsurface_xcb_p.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <xcb/shape.h>

#include <algorithm>

namespace platform {

// Turns each surface's geometry, input region and image into device pixels, and tells the backend
// which area of the desk must be drawn again. The X window takes input only; its pixels go to the
// backend as a shared picture held by key. A surface asks for pixels with requestPicture() and
// gets them through setImage(), which swaps the key. Changes are reported only while the surface
// is mapped, apart from mapping and unmapping themselves.
std::vector<xcb_rectangle_t> pixelRectangles(const QRegion &region, qreal dpr)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : region) {
        // Edges are rounded rather than widths, so neighbours stay flush: at ratio 1.5, two
        // rectangles of width 1 at x 0 and 1 cover pixels 0 to 1 and pixel 2. The -1 is needed
        // because QRect's second corner is inclusive.
        const QRect px(QPoint(qRound(r.x() * dpr), qRound(r.y() * dpr)),
                       QPoint(qRound((r.x() + r.width()) * dpr) - 1, qRound((r.y() + r.height()) * dpr) - 1));
        if (px.isEmpty())
            continue;
        rects.push_back({static_cast<int16_t>(px.x()), static_cast<int16_t>(px.y()),
                         static_cast<uint16_t>(px.width()), static_cast<uint16_t>(px.height())});
    }
    return rects;
}

namespace {

// Where a rectangle of Qt's global coordinates lies on the display: Qt keeps a scaled screen's
// top left corner where it is and scales what lies beyond it.
QPointF screenOrigin(const QRect &geometry)
{
    // The centre picks the screen, so a surface hanging over an edge scales from the screen
    // holding its middle.
    const QScreen *screen = QGuiApplication::screenAt(geometry.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? QPointF(screen->geometry().topLeft()) : QPointF();
}

QRect nativeRect(const QRect &geometry, QPointF origin, qreal dpr)
{
    // With the origin at 1920 and ratio 2, x 2020 lies 100 beyond the corner and lands on 1920 +
    // 200 = 2120.
    const QPointF topLeft = origin + (QPointF(geometry.topLeft()) - origin) * dpr;
    // At least one pixel each way, since X refuses a window of zero width or height.
    return {QPoint(qRound(topLeft.x()), qRound(topLeft.y())),
            QSize(std::max(1, qRound(geometry.width() * dpr)), std::max(1, qRound(geometry.height() * dpr)))};
}

} // namespace

// m_native is computed from m_dpr and m_origin, so those must stay declared before it in the
// class. A ratio of zero or less counts as 1.
XcbSurface::XcbSurface(XcbSurfaceHost &backend, xcb_connection_t *c, const SurfaceSetup &setup, xcb_window_t desk,
                       const QRect &geometry, qreal devicePixelRatio)
    : m_backend(backend)
    , m_c(c)
    , m_id(xcb_generate_id(c))
    , m_dpr(devicePixelRatio > 0 ? devicePixelRatio : 1.0)
    , m_geometry(geometry)
    , m_origin(screenOrigin(geometry))
    , m_native(nativeRect(geometry, m_origin, m_dpr))
    , m_stand(std::make_unique<QWindow>())
{
    m_stand->setObjectName(QStringLiteral("surface"));
    const uint32_t mask = XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK;
    // X reads the values in the order of the mask bits: override-redirect first, which keeps the
    // window manager out, then the events.
    const uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE
                                      | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_POINTER_MOTION};
    // An input-only window must have depth 0 and border width 0, or the server rejects it.
    xcb_create_window(m_c, 0, m_id, desk, static_cast<int16_t>(m_native.x()), static_cast<int16_t>(m_native.y()),
                      static_cast<uint16_t>(m_native.width()), static_cast<uint16_t>(m_native.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, mask, values);
    // Named as Qt names its windows, so that tools find the tabs by class.
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(setup.wmClass.size()), setup.wmClass.constData());
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, m_id, setup.name, setup.utf8, 8,
                        static_cast<uint32_t>(setup.title.size()), setup.title.constData());
}

XcbSurface::~XcbSurface()
{
    // The backend drops its pointer first, while the picture and window id are still valid.
    m_backend.forget(this);
    if (m_picture)
        m_backend.releasePicture(*m_picture);
    xcb_destroy_window(m_c, m_id);
}

void XcbSurface::setGeometry(const QRect &geometry)
{
    if (geometry == m_geometry)
        return;
    m_geometry = geometry;
    m_origin = screenOrigin(geometry);
    const QRect native = nativeRect(geometry, m_origin, m_dpr);
    // A changed geometry can still round to the same pixels; then the server needs no request.
    if (native == m_native)
        return;
    // Reported twice, before and after m_native changes: the old place has to be uncovered and the
    // new one drawn.
    if (m_mapped)
        m_backend.changed(desk, m_native);
    m_native = native;
    const uint32_t values[] = {static_cast<uint32_t>(native.x()), static_cast<uint32_t>(native.y()),
                               static_cast<uint32_t>(native.width()), static_cast<uint32_t>(native.height())};
    xcb_configure_window(m_c, m_id,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    if (m_mapped)
        m_backend.changed(desk, m_native);
}

// Sends no map request itself; it records the wish and reports the area to the backend.
void XcbSurface::setMapped(bool mapped)
{
    if (mapped == m_mapped)
        return;
    m_mapped = mapped;
    // A picture kept from an earlier mapping is used again, so only a surface without one asks.
    if (mapped && !m_picture)
        m_backend.requestPicture(this);
    m_backend.changed(desk, m_native);
}

void XcbSurface::setOpacity(double opacity)
{
    // Clamped before comparing, so 1.5 on an opaque surface counts as no change.
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    // A surface neither mapped nor holding a picture asks for nothing now; its first mapping will.
    m_opacity = opacity;
    // The pixels carry it: the owner draws them again.
    if (m_picture || m_mapped)
        m_backend.requestPicture(this);
}

void XcbSurface::setShape(const QRegion &region)
{
    // The picture's painted part is the shape already: a clear pixel shows what lies below.
    m_shape = region;
}

void XcbSurface::setInputRegion(const QRegion &region)
{
    // An unset m_input differs from every region, so even an empty first region is sent.
    if (m_input == region)
        return;
    m_input = region;
    const std::vector<xcb_rectangle_t> rects = pixelRectangles(region, m_dpr);
    // Replaces the whole input shape. An empty region sends zero rectangles, leaving the window
    // with no input at all, unlike a region never set.
    xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, m_id, 0, 0,
                         static_cast<uint32_t>(rects.size()), rects.data());
    if (m_mapped)
        m_backend.changed(desk, m_native);
}

void XcbSurface::appendBounds(std::vector<xcb_rectangle_t> &out) const
{
    if (!m_picture)
        return;
    // Painted rectangles are relative to the picture. Each is copied before it is moved to the
    // desk position, because surfaces with equal pixels share the list.
    for (xcb_rectangle_t r : m_backend.painted(*m_picture)) {
        r.x = static_cast<int16_t>(r.x + m_native.x());
        r.y = static_cast<int16_t>(r.y + m_native.y());
        out.push_back(r);
    }
}

void XcbSurface::appendInput(std::vector<xcb_rectangle_t> &out) const
{
    const QRect whole(QPoint(), m_geometry.size());
    // Clipped to the surface, so a region larger than it claims no input outside; with no region
    // set, the whole surface takes input.
    const QRegion own = m_input ? m_input->intersected(whole) : QRegion(whole);
    for (xcb_rectangle_t r : pixelRectangles(own, m_dpr)) {
        r.x = static_cast<int16_t>(r.x + m_native.x());
        r.y = static_cast<int16_t>(r.y + m_native.y());
        out.push_back(r);
    }
}

void XcbSurface::setImage(const QImage &image)
{
    m_backend.pictureGiven(this);
    // One pixel format for all, so the backend is always handed the same layout.
    QImage pixels = image.format() == QImage::Format_ARGB32_Premultiplied
                        ? image
                        : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Cuts off what exceeds the window, such as column 101 of a window 100 pixels wide; a smaller
    // image is left as it is.
    if (pixels.width() > m_native.width() || pixels.height() > m_native.height())
        pixels = pixels.copy(0, 0, std::min(pixels.width(), m_native.width()), std::min(pixels.height(), m_native.height()));
    // Device pixels from here on: faded at another ratio, a scaled screen's picture would be
    // drawn into a corner of itself.
    pixels.setDevicePixelRatio(1.0);
    if (m_opacity < 1.0) {
        // Fading draws onto a clear image of the same size, which scales colour and alpha together
        // as the premultiplied format requires.
        QImage faded(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(m_opacity);
        painter.drawImage(0, 0, pixels);
        painter.end();
        pixels = faded;
    }
    // A tab is asked to draw again more often than its picture changes: the same pixels are
    // not sent again, and tabs that look alike share them.
    const size_t key = m_backend.acquirePicture(pixels);
    // The old key is released only after the new one is acquired, so a picture given again never
    // loses its last holder in between. When both keys are equal, this gives back the extra hold.
    if (m_picture)
        m_backend.releasePicture(*m_picture);
    // Must be read before m_picture is overwritten. With no earlier picture it is false, so a
    // first picture is always reported if mapped.
    const bool same = m_picture == key;
    m_picture = key;
    if (!same && m_mapped)
        m_backend.changed(desk, m_native);
}

void XcbSurface::expose()
{
    if (onExposed)
        onExposed();
}

} // namespace platform
