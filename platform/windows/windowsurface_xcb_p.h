// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The surfaces of the X11 window backend: input-only windows on the backend's desks, each
// drawing its picture there.

#include "platform/windows/windowbackend.h"

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QWindow>

#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The device-pixel rectangles of `region` at `dpr`.
std::vector<xcb_rectangle_t> pixelRectangles(const QRegion &region, qreal dpr);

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
    xcb_atom_t dndPosition = XCB_ATOM_NONE;
    xcb_atom_t name = XCB_ATOM_NONE;
    xcb_atom_t utf8 = XCB_ATOM_NONE;
    QByteArray wmClass;
    QByteArray title;
};

// The desks: tabs at the ordinary level, and tabs kept above every other window.
enum Desk : uint8_t { OrdinaryDesk, RaisedDesk, DeskCount };

class XcbSurface;

// What a surface asks of the backend that draws it.
class XcbSurfaceHost
{
public:
    virtual void forget(XcbSurface *gone) = 0;
    virtual void requestPicture(XcbSurface *surface) = 0;
    virtual void pictureGiven(XcbSurface *surface) = 0;
    // Something of the surface changed inside `area` of its desk (device pixels).
    virtual void changed(Desk desk, const QRect &area) = 0;
    // One picture on the server for every surface with the same pixels; the key names it.
    virtual size_t acquirePicture(const QImage &pixels) = 0;
    virtual void releasePicture(size_t key) = 0;
    // The rectangles of the picture with any colour in them, in pixels.
    [[nodiscard]] virtual const std::vector<xcb_rectangle_t> &painted(size_t key) const = 0;

protected:
    ~XcbSurfaceHost() = default;
};

// An input-only window on its desk, which draws its picture; no round trip: what changes goes out
// with the backend's next sync.
class XcbSurface final : public WindowSurface
{
public:
    XcbSurface(XcbSurfaceHost &backend, xcb_connection_t *c, const SurfaceSetup &setup, xcb_window_t desk,
               const QRect &geometry, qreal devicePixelRatio);
    ~XcbSurface() override;

    [[nodiscard]] xcb_window_t id() const { return m_id; }
    QWindow *window() const override { return m_stand.get(); }
    qreal devicePixelRatio() const override { return m_dpr; }

    void setGeometry(const QRect &geometry) override;
    void setMapped(bool mapped) override;
    bool isMapped() const override { return m_mapped; }
    void setOpacity(double opacity) override;
    void setShape(const QRegion &region) override;
    void setImage(const QImage &image) override;

    void setInputRegion(const QRegion &region);
    // Where the surface is in device pixels of the display (the desk's coordinates), and how
    // those map to Qt's device-independent ones.
    [[nodiscard]] const QRect &nativeGeometry() const { return m_native; }
    [[nodiscard]] QPointF toQtGlobal(QPointF native) const { return m_origin + (native - m_origin) / m_dpr; }
    [[nodiscard]] QPointF toQtPosition(QPointF native) const { return native / m_dpr; }
    [[nodiscard]] std::optional<size_t> picture() const { return m_picture; }
    // The parts of the desk it covers and takes input in (device pixels, desk coordinates).
    void appendBounds(std::vector<xcb_rectangle_t> &out) const;
    void appendInput(std::vector<xcb_rectangle_t> &out) const;

    // The desk it is to be drawn on (the backend's sync moves it there).
    Desk wantedDesk = RaisedDesk;
    Desk desk = RaisedDesk;
    bool mappedOnServer = false;
    bool reparentPending = false;

    void expose();

private:
    XcbSurfaceHost &m_backend;
    xcb_connection_t *m_c;
    xcb_window_t m_id;
    qreal m_dpr;
    QRect m_geometry;
    QPointF m_origin;
    QRect m_native;
    QRegion m_shape;
    std::optional<QRegion> m_input;
    double m_opacity = 1.0;
    bool m_mapped = false;
    std::optional<size_t> m_picture;
    std::unique_ptr<QWindow> m_stand;
};

} // namespace platform
