// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/statusicon.h"

#include "platform/data/bundle.h"
#include "platform/graphics/image.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>

namespace {

// Renders the tray icon from SVG bytes on demand. make() picks the bytes and hands them to an icon
// engine, whose paint() and pixmap() both end in scaledPixmap(). That asks pictureRect() for the
// square to fill and decodes the SVG at that size. The engine keeps just the bytes and the mini
// flag, so each request decodes afresh.
constexpr double kMiniScale = 0.68;

class VectorIconEngine : public QIconEngine
{
public:
    VectorIconEngine(QByteArray svg, bool mini)
        : m_svg(std::move(svg))
        , m_mini(mini)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        // A 22 x 22 rect on a screen of ratio 1.5 asks for 33 x 33 pixels, which then cover the
        // same 22 points.
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        QPixmap pix = scaledPixmap((QSizeF(rect.size()) * dpr).toSize(), mode, state, dpr);
        painter->drawPixmap(rect, pix);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // `size` is in device pixels here: the picture is rendered at exactly that size, never
        // scaled from a smaller bitmap.
        const QSize &pixels = size;
        QImage canvas(pixels, QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        const QRect target = StatusIcon::pictureRect(pixels, m_mini);
        if (!target.isEmpty()) {
            QString error;
            const QImage picture = platform::decodeImage(m_svg, "svg", &error, target.size());
            QPainter painter(&canvas);
            if (mode == QIcon::Disabled)
                painter.setOpacity(0.45);
            painter.drawImage(target.topLeft(), picture);
        }
        QPixmap pixmap = QPixmap::fromImage(canvas);
        // Set after the drawing, so the painter above works in plain pixels and `target` needs no
        // conversion.
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QSize actualSize(const QSize &size, QIcon::Mode, QIcon::State) override { return size; }
    // Trays that are sent pictures rather than asking for them pick from these sizes.
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    }
    // QByteArray shares its data, so a clone does not duplicate the SVG.
    QIconEngine *clone() const override { return new VectorIconEngine(m_svg, m_mini); }
    QString key() const override { return QStringLiteral("skiffpane-status"); }

private:
    QByteArray m_svg;
    bool m_mini;
};

} // namespace

namespace StatusIcon {

QRect pictureRect(const QSize &slot, bool mini)
{
    const int side = std::min(slot.width(), slot.height());
    // Rounded to the nearest pixel: a mini slot of 22 gives 14.96, so 15, placed at (22 - 15) / 2
    // = 3, with the odd pixel left over at the right and bottom.
    const int picture = mini ? std::max(1, int(side * kMiniScale + 0.5)) : side;
    return {(slot.width() - picture) / 2, (slot.height() - picture) / 2, picture, picture};
}

QIcon make(bool mini, QByteArray svg)
{
    if (svg.isEmpty()) {
        QFile file(platform::Bundle::main().pathForResource(QStringLiteral("skiffpane"), QStringLiteral("svg")));
        if (file.open(QIODevice::ReadOnly))
            svg = file.readAll();
    }
    if (svg.isEmpty())
        return {};
    // QIcon takes ownership of the engine.
    return QIcon(new VectorIconEngine(std::move(svg), mini));
}

} // namespace StatusIcon
