// SPDX-License-Identifier: GPL-3.0-or-later
// fold-frames [--runs N] [--size WxH] [--duration S] [--dump DIR] [--no-shadow] [--trace] [--steps] [--direct]
//             [--edge bottom|top|left|right] [--scale 1|2]: renders the whole unfold of a
// note (500 x 700 points by default) frame by frame, as a 60 Hz display shows it, into the frame
// of its snapshot window at scale 1 and 2, for each edge, the way the on-screen layer view draws.
// Every frame is complete: what the last frame drew cleared, the fold's panels warped and shaded,
// the tab, the drop shadow, and the copy of the whole picture into the window. Prints the
// median and worst frame time, and how many frames of a 60 Hz unfold would be dropped (frames
// that take longer than 1/60 s). --dump writes the frames of the first run as PNG files.

#include "edgewindows/ktfoldlayer.h"
#include "platform/graphics/graphicscontext.h"
#include "platform/layers/layerrenderer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

using platform::Rect;
using platform::Size;

namespace {

// A note picture with text-like rows, so that the warp moves real detail.
QImage notePicture(Size size, double scale)
{
    QImage image = platform::createBitmap(size, scale);
    image.fill(QColor(255, 246, 190));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int y = 24; y < int(size.height) - 12; y += 18)
        for (int x = 16; x < int(size.width) - 40; x += 37)
            p.fillRect(QRectF(x, y, 28 - (x * 7 + y) % 11, 9), QColor(60, 60, 70));
    p.setPen(QPen(QColor(200, 170, 60), 2));
    p.drawRect(QRectF(1, 1, size.width - 2, size.height - 2));
    return image;
}

// CPU time of this thread: on a machine busy with other work it shows what a frame costs when the
// frame is not preempted.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Result {
    double median = 0;
    double worst = 0;
    double cpuMedian = 0;
    double cpuWorst = 0;
    int dropped = 0;
    int frames = 0;
    // Mean milliseconds per frame: panels, shading and tab, shadow, turning back, clearing, blit.
    std::array<double, 6> steps{};
};

Result unfold(KTAnchor anchor, Size note, double scale, double duration, int runs, const QString &dump, bool shadow,
              bool trace, bool steps, bool direct)
{
    // The snapshot window: the note plus room for the tab and the shadow on every side.
    constexpr double kMargin = 70;
    const Size window{note.width + 2 * kMargin, note.height + 2 * kMargin};
    platform::Layer root;
    root.setFrame(Rect(0, 0, window.width, window.height));
    auto fold = std::make_unique<OrigamiLayer>();
    OrigamiLayer *layer = fold.get();
    layer->setAnchor(anchor);
    layer->setFrame(Rect(kMargin, kMargin, note.width, note.height));
    const UIImage picture(platform::Image(notePicture(note, scale), note));
    layer->setImage(picture);
    const double along = KTIsVerticalAnchor(anchor) ? note.height : note.width;
    layer->setNumberOfFolds(std::max(2u, unsigned(along / 150)));
    layer->setShadowColor(platform::Color::deviceRGB(0, 0, 0, 1));
    layer->setShadowRadius(4);
    layer->setShadowOpacity(shadow ? 0.4f : 0.0f);
    layer->setShadowOffset({0, 5});
    layer->updateImage(picture, scale);
    layer->setGeometryFlipped(true);
    root.addSublayer(std::move(fold));
    auto tab = std::make_unique<platform::Layer>();
    const bool vertical = KTIsVerticalAnchor(anchor);
    tab->setBounds(vertical ? Rect(0, 0, 120, 30) : Rect(0, 0, 30, 120));
    QImage tabImage = platform::createBitmap(tab->bounds().size, scale);
    tabImage.fill(QColor(230, 120, 60));
    tab->setContents(tabImage);
    layer->setHeaderDescender(4);
    layer->setHeaderOffset(std::floor(((vertical ? note.width : note.height) - 120) / 2));
    layer->setHeaderLayer(std::move(tab));
    layer->setProgress(0);

    const int frameCount = std::max(1, int(std::lround(duration * 60)));
    std::vector<double> times;
    std::vector<double> cpu;
    // The path of the on-screen view: the tree drawn into the view's own picture, which is then
    // copied into the window's cleared backing store.
    platform::LayerFrameBuffer buffer;
    QImage backing = platform::createBitmap(window, scale);
    double blitMs = 0;
    platform::LayerRenderTimings timings;
    if (steps)
        platform::setLayerRenderTimings(&timings);
    // Readied before the animation starts, as the snapshot window does when it is placed.
    if (!direct)
        layer->withCostliestFrame([&] { buffer.prepare(root, window, scale, 0.0); });
    platform::LayerRenderTimings last;
    double lastBlit = 0;
    for (int run = 0; run < runs; ++run) {
        for (int f = 0; f <= frameCount; ++f) {
            QElapsedTimer timer;
            timer.start();
            const double cpuStart = threadCpuMs();
            // The unfold's eased value drives the visible extent.
            const double t = double(f) / frameCount;
            layer->setHeight(along * t * t);
            const QRect all(0, 0, int(std::ceil(window.width)), int(std::ceil(window.height)));
            if (direct) {
                // Straight into the window's painter, whose device is not a plain picture.
                QPainter painter(&backing);
                painter.setClipRect(all);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.fillRect(all, Qt::transparent);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                platform::renderLayer(root, painter, window.height, 0.0);
            } else {
                buffer.render(root, window, scale, 0.0);
                QElapsedTimer blit;
                blit.start();
                QPainter painter(&backing);
                buffer.draw(painter, all);
                blitMs += double(blit.nsecsElapsed()) / 1e6;
            }
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
            cpu.push_back(threadCpuMs() - cpuStart);
            if (trace) {
                std::printf("  run %d frame %2d: %.2f ms (cpu %.2f ms)", run, f, times.back(), cpu.back());
                if (steps)
                    std::printf(": panels %.2f, shading %.2f, shadow %.2f, turning back %.2f, clearing %.2f, blit %.2f",
                                timings.pictures - last.pictures, timings.overlays - last.overlays,
                                timings.shadows - last.shadows, timings.transposing - last.transposing,
                                timings.clearing - last.clearing, blitMs - lastBlit);
                std::printf("\n");
            }
            last = timings;
            lastBlit = blitMs;
            if (run == 0 && !dump.isEmpty())
                backing.save(QStringLiteral("%1/fold-%2-x%3-%4.png").arg(dump).arg(anchor).arg(scale).arg(f, 2, 10, QLatin1Char('0')));
        }
    }
    platform::setLayerRenderTimings(nullptr);
    Result r;
    r.frames = int(times.size());
    const double n = double(times.size());
    r.steps = {timings.pictures / n, timings.overlays / n, timings.shadows / n, timings.transposing / n,
               timings.clearing / n, blitMs / n};
    r.dropped = int(std::count_if(times.begin(), times.end(), [](double ms) { return ms > 1000.0 / 60; })) / runs;
    std::sort(times.begin(), times.end());
    r.median = times[times.size() / 2];
    r.worst = times.back();
    std::sort(cpu.begin(), cpu.end());
    r.cpuMedian = cpu[cpu.size() / 2];
    r.cpuWorst = cpu.back();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int runs = 20;
    Size note{500, 700};
    double duration = 0.3;
    QString dump;
    QString onlyEdge;
    double onlyScale = 0;
    QStringList args = app.arguments();
    // --no-shadow leaves the drop shadow out, to show what it costs.
    const bool shadow = !args.removeAll(QStringLiteral("--no-shadow"));
    // --trace prints every frame's time.
    const bool trace = args.removeAll(QStringLiteral("--trace"));
    // --steps prints where the time of a mean frame goes.
    const bool steps = args.removeAll(QStringLiteral("--steps"));
    // --direct draws into the window's painter itself, as the view did before it kept a picture:
    // QPainter's general paths, for comparison.
    const bool direct = args.removeAll(QStringLiteral("--direct"));
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = std::max(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--size")) {
            const QStringList wh = args[i + 1].split(QLatin1Char('x'));
            if (wh.size() == 2)
                note = {wh[0].toDouble(), wh[1].toDouble()};
        } else if (args[i] == QLatin1String("--edge"))
            onlyEdge = args[i + 1];
        else if (args[i] == QLatin1String("--scale"))
            onlyScale = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--duration"))
            duration = args[i + 1].toDouble();
        else if (args[i] == QLatin1String("--dump")) {
            dump = args[i + 1];
            QDir().mkpath(dump);
        }
    }
    std::printf("unfold of a %gx%g note in %g s at 60 Hz, %d runs; frame = clear + panels + shading + tab%s + blit\n",
                note.width, note.height, duration, runs, shadow ? " + shadow" : "");
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        std::printf("load average %.1f on %d cores (wall times include preemption by other work)\n", load[0],
                    QThread::idealThreadCount());
    std::printf("%-7s %5s %12s %12s %18s %14s %13s\n", "edge", "scale", "median ms", "worst ms", "dropped per unfold",
                "cpu median ms", "cpu worst ms");
    const char *names[] = {"bottom", "top", "left", "right"};
    for (double scale : {1.0, 2.0})
        for (KTAnchor anchor = 0; anchor < 4; ++anchor) {
            if ((!onlyEdge.isEmpty() && onlyEdge != QLatin1String(names[anchor])) || (onlyScale > 0 && onlyScale != scale))
                continue;
            const Result r = unfold(anchor, note, scale, duration, runs, dump, shadow, trace, steps, direct);
            std::printf("%-7s %5g %12.2f %12.2f %11d of %-6d %14.2f %13.2f\n", names[anchor], scale, r.median, r.worst,
                        r.dropped, r.frames / runs, r.cpuMedian, r.cpuWorst);
            if (steps)
                std::printf("        mean ms per frame: panels %.2f, shading and tab %.2f, shadow %.2f, turning back %.2f, "
                            "clearing %.2f, blit %.2f\n",
                            r.steps[0], r.steps[1], r.steps[2], r.steps[3], r.steps[4], r.steps[5]);
        }
    return 0;
}
