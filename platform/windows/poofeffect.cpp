// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/windows/poofeffect.h"

#include "platform/base/clock.h"
#include "platform/windows/compositor.h"
#include "platform/windows/edgewindow.h"
#include "platform/windows/windowlevel.h"

#include <QApplication>
#include <QBitmap>
#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace platform::PoofEffect {

namespace {

// Where the puffs of one frame sit around the centre, as angles in turns, and how big each is
// relative to the others: uneven, so the cloud does not look stamped.
struct Puff {
    double angle;
    double size;
};
// Neighbours are 0.12 to 0.16 of a turn apart, counting the step from the last back to the first,
// so the ring closes without a gap.
constexpr std::array<Puff, 7> kPuffs{{{0.00, 1.00}, {0.15, 0.80}, {0.31, 0.95}, {0.45, 0.75},
                                      {0.60, 0.90}, {0.74, 0.85}, {0.88, 0.70}}};

// Plays the animation and then deletes itself, so nobody else owns it. The constructor shows frame
// 0; with 0.3 seconds for 5 frames the timer steps every 0.06 seconds, four steps show frames 1 to
// 4, and the fifth ends it.
class PoofWindow final : public EdgeWindow
{
public:
    PoofWindow(const Rect &square, std::function<void()> completion)
        : EdgeWindow(square)
        , m_completion(std::move(completion))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setInputShape(QRegion());
        setLevel(CGWindowLevelForKey(WindowLevelKey::PopUpMenu));
        // Drawn before the window is ordered in, so its picture and opaque shape are ready when it
        // appears.
        showFrame(0);
        orderFront();
        m_timer.start(kDuration / kFrameCount, [this] { step(); }, true);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Source mode overwrites the old pixels with clear ones; blending a transparent colour
        // over them would change nothing.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(rect(), m_image);
    }

private:
    void showFrame(int index)
    {
        const int side = std::max(1, std::min(width(), height()));
        // The ratio is rounded up, so at 1.5 a side of 100 points is drawn with 200 pixels and
        // scaled down when painted.
        m_image = frameImage(index, side * int(std::ceil(devicePixelRatioF())));
        // Without a compositor the clear pixels would show black: the window keeps to the smoke.
        if (!Compositor::isRunning()) {
            // The shape is in window points, while the image is in device pixels, so it is brought
            // to the window's size first.
            const QImage scaled = m_image.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
            setOpaqueShape(QRegion(QBitmap::fromImage(scaled.createAlphaMask())));
        }
        update();
    }

    void step()
    {
        if (++m_frame < kFrameCount) {
            showFrame(m_frame);
            return;
        }
        m_timer.stop();
        orderOut();
        // Deferred because this runs from the callback of m_timer, a member that would be
        // destroyed along with the window.
        deleteLater();
        // Once only, even if a late tick arrived.
        if (std::function<void()> completion = std::exchange(m_completion, {}))
            completion();
    }

    std::function<void()> m_completion;
    Timer m_timer;
    QImage m_image;
    int m_frame = 0;
};

} // namespace

// A frame of 40 by 300 gives 100, and one of 200 by 150 gives 150.
double sideFor(const Rect &frame)
{
    return std::min(std::max(frame.width(), 100.0), std::max(frame.height(), 100.0));
}

// May reach past a small frame: over one 40 points wide, a side of 100 sticks out 30 points left
// and right.
Rect squareFor(const Rect &frame)
{
    const double side = sideFor(frame);
    return {frame.midX() - side / 2, frame.midY() - side / 2, side, side};
}

QImage frameImage(int index, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A side of 0 or less gives a null image, which no painter can open.
    if (side <= 0)
        return image;
    // Progress from 0 to 1: the five frames get 0, 0.25, 0.5, 0.75 and 1. An index out of range
    // takes the nearest frame, and the lower bound of 1 avoids dividing by zero if there were a
    // single frame.
    const double t = double(std::clamp(index, 0, kFrameCount - 1)) / std::max(1, kFrameCount - 1);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(side / 2.0, side / 2.0);
    // The cloud spreads outward while each puff swells, thins and fades.
    const double spread = side * (0.10 + 0.22 * t);
    const double radius = side * (0.16 + 0.08 * t);
    const double opacity = 1.0 - 0.85 * t;
    for (const Puff &puff : kPuffs) {
        // The whole ring turns by 0.05 of a turn, or 18 degrees, over the animation.
        const double a = 2 * std::numbers::pi * (puff.angle + 0.05 * t);
        // Bigger puffs sit a little further out: size 1.00 at 1.1 times the spread, size 0.70 at
        // 1.01 times.
        const QPointF at = centre + QPointF(std::cos(a), std::sin(a)) * spread * (0.8 + 0.3 * puff.size);
        const double r = radius * puff.size;
        // The gradient's centre is moved up and to the left, so each puff looks lit from there.
        QRadialGradient gradient(at - QPointF(r * 0.3, r * 0.3), r * 1.3);
        gradient.setColorAt(0.0, QColor(250, 250, 250, int(255 * opacity)));
        gradient.setColorAt(0.6, QColor(205, 205, 210, int(235 * opacity)));
        gradient.setColorAt(1.0, QColor(150, 150, 158, int(200 * opacity)));
        painter.setBrush(gradient);
        painter.drawEllipse(at, r, r);
    }
    // A lighter core holds the cloud together in the first frames.
    if (t < 0.6) {
        QRadialGradient core(centre, radius * 1.2);
        // Its alpha falls to nothing at 0.6, so only the first three frames have a core, at 220,
        // 128 and 36.
        core.setColorAt(0.0, QColor(255, 255, 255, int(220 * (1 - t / 0.6))));
        core.setColorAt(1.0, QColor(255, 255, 255, 0));
        painter.setBrush(core);
        painter.drawEllipse(centre, radius * 1.2, radius * 1.2);
    }
    return image;
}

QPointer<EdgeWindow> show(const Rect &frame, std::function<void()> completion)
{
    // Widgets need a QApplication: the cast gives null for a plainer application object as well as
    // for none.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        if (completion)
            completion();
        return nullptr;
    }
    return new PoofWindow(squareFor(frame), std::move(completion));
}

} // namespace platform::PoofEffect
