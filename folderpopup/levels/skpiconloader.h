// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The icons of folder entries: made in the background on one process-wide pool ("Icon Loading
// Queue"), a thumbnail where there is one, else the desktop's icon for the file's type (made on
// the main thread, where icons live). Results are shared by every level of a folder item through
// its icon cache.

#include "folderpopup/levels/skplisting.h"

#include <QCache>
#include <QImage>
#include <QMimeType>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

/// Path of the file a load was asked for → its icon. At most 500 icons; the oldest go first.
class SKPIconCache
{
public:
    static constexpr int kCountLimit = 500;

    SKPIconCache() { m_cache.setMaxCost(kCountLimit); }
    void insert(const QString &path, const QImage &image) { m_cache.insert(path, new QImage(image)); }
    [[nodiscard]] std::optional<QImage> object(const QString &path) const
    {
        if (const QImage *image = m_cache.object(path))
            return *image;
        return std::nullopt;
    }
    void removeAllObjects() { m_cache.clear(); }
    [[nodiscard]] int count() const { return int(m_cache.count()); }

private:
    QCache<QString, QImage> m_cache;
};

namespace SKPIconLoader {

/// The one pool the icons and saved-search results are made on.
[[nodiscard]] QThreadPool &iconLoadingQueue();

/// Sets `flag` when the program quits, before the pool waits for its running jobs: a long job
/// (a saved search walking its scopes) checks it and stops early.
void cancelAtQuit(const std::shared_ptr<std::atomic_bool> &flag);

/// Makes the image of one file off the main thread; none makes the caller fall back to the
/// desktop's icon for the file. Tests replace it.
using ThumbnailMaker = std::function<std::optional<QImage>(const QString &path, QSize pixels)>;
void setThumbnailMakerForTesting(ThumbnailMaker maker);

/// The desktop's icon for the file at `path` at `points` × `points`, told by its name (main thread
/// only; the file is not read).
[[nodiscard]] QImage workspaceIcon(const QString &path, int points);
/// The desktop's icon for files of `type` at `points` × `points` (main thread only).
[[nodiscard]] QImage workspaceIcon(const QMimeType &type, int points);

/// Milliseconds a load may take before the entry shows the icon its name gives instead.
inline constexpr int kTimeLimitMs = 3000;
/// Milliseconds quitting waits for loads still running.
inline constexpr int kQuitWaitMs = 500;

/// The largest backing scale of all screens, at least 1. Tests replace it.
[[nodiscard]] double maxScreenScale();
void setMaxScreenScaleForTesting(std::function<double()> scale);

/// Whether a load for `entry` is in flight (main thread): a cell asking again queues no other.
[[nodiscard]] bool isLoading(const SKPItemEntryPtr &entry);

/// Fills `entry`'s icon from the file at `url`, `pixels` on each side: the job runs on the pool,
/// then on the main thread the entry gets its icon and name, `cache` (when still there) keeps the
/// icon under the URL's path, and `completion` runs, all only while `context` lives. With
/// "KTGetOriginalIcon" on, a symbolic link shows its target's thumbnail (and keeps its own name).
void loadIconAsynchronously(const QUrl &url, int pixels, const SKPItemEntryPtr &entry, QObject *context,
                            std::weak_ptr<SKPIconCache> cache, std::function<void()> completion);

} // namespace SKPIconLoader
