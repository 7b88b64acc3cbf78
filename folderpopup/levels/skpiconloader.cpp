// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/levels/skpiconloader.h"

#include "platform/base/clock.h"
#include "platform/base/filetypes.h"
#include "platform/graphics/thumbnailer.h"
#include "settings/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPointer>
#include <QScreen>
#include <QSet>

namespace SKPIconLoader {

namespace {

ThumbnailMaker &thumbnailMaker()
{
    static ThumbnailMaker maker;
    return maker;
}

std::function<double()> &screenScale()
{
    static std::function<double()> scale;
    return scale;
}

// The cancel flags of long jobs, set at quit (main thread only).
QList<std::weak_ptr<std::atomic_bool>> &quitFlags()
{
    static QList<std::weak_ptr<std::atomic_bool>> flags;
    return flags;
}

// The entries whose loads are in flight; main thread only.
QSet<const SKPItemEntry *> &inFlight()
{
    static QSet<const SKPItemEntry *> entries;
    return entries;
}

} // namespace

bool isLoading(const SKPItemEntryPtr &entry)
{
    return entry && inFlight().contains(entry.get());
}

QThreadPool &iconLoadingQueue()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("Icon Loading Queue"));
        p->setMaxThreadCount(qMax(2, QThread::idealThreadCount() / 2));
        // Jobs still queued at quit are dropped and running ones finish before the process's
        // static caches they write go away.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, p, [p] {
                for (const std::weak_ptr<std::atomic_bool> &flag : std::as_const(quitFlags())) {
                    if (std::shared_ptr<std::atomic_bool> f = flag.lock())
                        f->store(true);
                }
                quitFlags().clear();
                p->clear();
                // A job stuck on a file that never answers is not waited for: the process ends
                // around it (it holds no lock and writes nothing on its way out).
                if (!p->waitForDone(kQuitWaitMs))
                    qWarning("icon loading: a job is still reading a file at quit; not waiting for it");
            });
        }
        return p;
    }();
    return *pool;
}

void cancelAtQuit(const std::shared_ptr<std::atomic_bool> &flag)
{
    QList<std::weak_ptr<std::atomic_bool>> &flags = quitFlags();
    flags.removeIf([](const std::weak_ptr<std::atomic_bool> &f) { return f.expired(); });
    flags.append(flag);
}

void setThumbnailMakerForTesting(ThumbnailMaker maker)
{
    thumbnailMaker() = std::move(maker);
}

QImage workspaceIcon(const QString &path, int points)
{
    return workspaceIcon(platform::fileTypeByName(path, QFileInfo(path).isDir()), points);
}

QImage workspaceIcon(const QMimeType &type, int points)
{
    const int side = qMax(1, points);
    // The theme's icon for the type; nothing here looks at the file itself.
    QImage image = platform::iconForFileType(type).pixmap(QSize(side, side)).toImage();
    if (image.isNull()) {
        image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
    }
    if (image.size() != QSize(side, side))
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

double maxScreenScale()
{
    if (screenScale())
        return qMax(1.0, screenScale()());
    double scale = 1.0;
    for (const QScreen *screen : QGuiApplication::screens())
        scale = qMax(scale, screen->devicePixelRatio());
    return scale;
}

void setMaxScreenScaleForTesting(std::function<double()> scale)
{
    screenScale() = std::move(scale);
}

void loadIconAsynchronously(const QUrl &url, int pixels, const SKPItemEntryPtr &entry, QObject *context,
                            std::weak_ptr<SKPIconCache> cache, std::function<void()> completion)
{
    if (!entry || !context)
        return;
    // Read here, on the calling thread, as the setting is now.
    const bool original = Settings::shared().getOriginalIcon();
    const QString path = url.toLocalFile();
    const ThumbnailMaker maker = thumbnailMaker();
    inFlight().insert(entry.get());
    QPointer<QObject> guard(context);
    // What the main thread shows for the entry, once: the load's result, or when the load takes
    // longer than the time limit (a file that never answers) the icon its name gives.
    auto done = std::make_shared<bool>(false);
    const auto apply = [=](const QImage &icon) {
        if (*done)
            return;
        *done = true;
        inFlight().remove(entry.get());
        if (!guard)
            return;
        entry->icon = icon;
        // Written only when it differs: a listing's worker may be sorting by the names.
        if (QString name = QFileInfo(path).fileName(); entry->name != name)
            entry->name = std::move(name);
        if (std::shared_ptr<SKPIconCache> c = cache.lock())
            c->insert(path, icon);
        if (completion)
            completion();
    };
    platform::Clock::current().schedule(kTimeLimitMs / 1000.0, [=] {
        if (guard && !*done)
            apply(workspaceIcon(platform::fileTypeByName(path, false), pixels)); // no stat: it may hang too
    });
    iconLoadingQueue().start([=] {
        QString source = path;
        if (original) {
            const QFileInfo info(path);
            if (info.isSymLink()) {
                const QString target = info.canonicalFilePath();
                if (!target.isEmpty())
                    source = target;
            }
        }
        const QSize size(pixels, pixels);
        std::optional<QImage> image = maker ? maker(source, size) : platform::Thumbnailer::thumbnail(source, size);
        // The type by contents is told here, off the main thread; the icon is drawn there.
        const QMimeType type = image ? QMimeType() : platform::fileTypeByContents(source);
        QMetaObject::invokeMethod(qApp, [=]() mutable {
            apply(image ? *image : workspaceIcon(type, pixels));
        }, Qt::QueuedConnection);
    });
}

} // namespace SKPIconLoader
