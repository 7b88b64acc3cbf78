// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One level of a folder popup: the entries of one folder (or the results of one saved search),
// listed, sorted, kept up to date with the folder, and served to the level's grid. Opening a folder
// entry pushes a new level on the navigation stack; opening a file hands it to the desktop; files
// dropped on the level are copied, moved or linked into its folder.
//
// The grid is reached through SKPLevelCollection, so that everything here runs (and is tested)
// without one.

#include "folderpopup/levels/skpiconloader.h"
#include "folderpopup/levels/skplisting.h"
#include "folderpopup/levels/skpnavigationcontroller.h"
#include "core/documents/ktdocument.h"
#include "platform/storage/metadataquery.h"
#include "platform/base/clock.h"

#include <QLabel>
#include <QObject>
#include <QToolButton>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class KTDocument;
class DataModel;
class QLabel;
class QToolButton;
class QWidget;
namespace platform {
class FolderWatcher;
}

/// What a level asks of its grid.
class SKPLevelCollection
{
public:
    virtual ~SKPLevelCollection() = default;
    [[nodiscard]] virtual QWidget *widget() = 0;
    virtual void reloadData() = 0;
    virtual void setListMode(bool listMode) = 0;
    virtual void setCellSize(QSizeF size) = 0;
    virtual void hideHighlightFrame() {}
    virtual void sendHighlightFrameToBack() {}
    virtual void hideTooltip() {}
    virtual void hideTooltipWithoutAnimation() {}
    /// The frame of the entry's item, in the grid's coordinates.
    [[nodiscard]] virtual QRectF frameForItemAtIndex(int index) const = 0;
    virtual void scrollRectToVisible(const QRectF &rect) { (void)rect; }
    /// The level was pushed by spring-loading during a drag.
    virtual void justPushed() {}
};

class SKPViewController : public QObject, public SKPNavigationControllerViewController
{
    Q_OBJECT
public:
    // Delays, in seconds.
    static constexpr double kReloadDelay = 0.05;
    static constexpr double kOpenTransitionDelay = 0.1;
    static constexpr double kBackDelay = 0.1;
    static constexpr double kCloseStep = 0.2;
    static constexpr double kTransitionDuration = 0.2;
    /// How soon a change after a quiet time reaches the level.
    static constexpr double kEventLeadingDelay = 0.2;

    /// Makes the grid of a level (none installed: the folder grid); tests install one that makes none.
    using CollectionFactory = std::function<std::unique_ptr<SKPLevelCollection>(SKPViewController &level)>;
    static void setCollectionFactory(CollectionFactory factory);
    /// Shows an error to the user (a listing or a drop that failed); the default is a message box
    /// shown on the next event-loop turn, so no nested loop runs inside a listing. Tests replace it.
    using AlertHandler = std::function<void(const QString &message)>;
    static void setAlertHandler(AlertHandler handler);
    /// The latency of the levels' folder watching (3 seconds; tests shorten it).
    static void setEventLatencyForTesting(double seconds);

    /// A level for `folderURL` (none: the item's folder did not resolve) of the folder item
    /// `document`, listed at once. `iconCache` is the item's shared cache (none for a preview).
    /// A hover preview's level (`watches` false) lives for seconds: it lists once and watches nothing.
    SKPViewController(const QUrl &folderURL, KTDocument *document, std::weak_ptr<SKPIconCache> iconCache,
                      QObject *parent = nullptr, bool watches = true);
    ~SKPViewController() override;

    [[nodiscard]] QUrl folderURL() const { return m_folderURL; }
    [[nodiscard]] QString folderPath() const { return m_folderURL.toLocalFile(); }
    [[nodiscard]] bool isRoot() const { return m_isRoot; }
    [[nodiscard]] bool isSmartFolder() const;
    [[nodiscard]] bool listMode() const;
    [[nodiscard]] KTDocument *document() const { return m_document; }
    [[nodiscard]] SKPLevelCollection *collectionView() const { return m_collection.get(); }
    /// The title bar of a level below the root (none on the root).
    [[nodiscard]] QLabel *titleField() const { return m_titleField; }
    [[nodiscard]] QToolButton *backButton() const { return m_backButton; }
    /// What a saved-search level says about its search (unknown attributes, scopes left out).
    [[nodiscard]] QStringList notices() const { return m_notices; }
    /// The live query this saved-search level shows (none before it starts, or for a folder).
    [[nodiscard]] platform::MetadataQuery *query() const { return m_query; }

    // Entries and their grid.
    [[nodiscard]] const SKPItemEntries &images() const { return m_images; }
    [[nodiscard]] int numberOfCells() const { return int(m_images.size()); }
    /// Element `index` of the entries; none outside them.
    [[nodiscard]] SKPItemEntryPtr itemForIndex(int index) const;
    /// The entry the cell at `index` shows, with a load requested when it has no icon yet.
    [[nodiscard]] SKPItemEntryPtr cellForIndex(int index);
    /// The text a cell shows for an entry.
    [[nodiscard]] static QString cellTitle(const SKPItemEntry &entry, bool smartFolder);
    /// The icon edge in points, and the pixels loads ask for.
    [[nodiscard]] static int iconWidth();
    [[nodiscard]] static int iconPixels();

    /// Lists the folder (or searches) into the entries. A folder is listed on a worker: its
    /// entries arrive in batches, each sorted, while isListing() holds.
    void loadIcons();
    /// Also while a change on disk is being reconciled.
    [[nodiscard]] bool isListing() const { return m_listing || m_reconciling; }
    /// Orders the entries by the item's sort key and direction and reloads.
    void sort();
    /// Lists again and reloads the grid.
    void reloadIconsAndReloadData();
    /// The cell size changed: applies it and lists again shortly (once per burst).
    void updateCellSize();
    void updateColorTheme();

    // Opening, drops, going back.
    void openFile(const QString &path, const SKPItemInfo &info);
    void openFolder(const QString &path, const SKPItemInfo &info);
    void back();
    /// Pops `count` levels, one every 0.2 seconds, the first at once.
    void closeViewControllers(int count);
    [[nodiscard]] bool canAcceptDroppingFile() const { return !isSmartFolder(); }
    /// Drag operation bits of a drop.
    enum DropOperation { Move = 0, Copy = 1, Link = 2 };
    /// Copies, links or moves `paths` into `target` (none: this level's folder). A drop whose source
    /// allows no move is copied instead (`moveAllowed` false). Answers how many items arrived.
    int dropFiles(const QStringList &paths, const QString &target, int operationMask, bool moveAllowed = true);
    /// The URL of the entry last opened from this level.
    [[nodiscard]] QUrl openingItemPath() const { return m_openingItemPath; }

    // Change tracking.
    void updateEventStream();
    [[nodiscard]] bool isWatching() const;
    /// The inotify watches the level holds: one for its folder, none for what lies below it.
    [[nodiscard]] int watchCount() const;
    /// Reconciles the entries with the folder (the path is not used).
    void fileModifiedAtPath(const QString &path = {});
    /// Repairs the entries' URLs when the folder was moved away under them.
    void checkContentsValidity();

    // SKPNavigationControllerViewController
    [[nodiscard]] QWidget *view() const override { return m_view.get(); }
    std::optional<QRectF> didAppearFromPop() override;
    [[nodiscard]] SKPNavigationController *navigationController() const override { return m_navigation; }
    void setNavigationController(SKPNavigationController *controller) override { m_navigation = controller; }
    void didAppearByPush() override;
    void willDisappearFromPop() override;

signals:
    /// The entries were listed, reconciled or loaded anew.
    void entriesChanged();
    /// The folder item's controller refreshes its tab (sent by checkContentsValidity()).
    void contentsMoved();
    /// Something changed in the level's folder, or in a folder open as a level above it.
    void folderChangedOnDisk();

private:
    /// How long the folder watcher gathers events before it reports them (tests shorten it).
    static double &eventLatency();
    /// The back button's picture of the colour theme, pressed or not.
    void showBackButton(bool pressed);
    void buildView();
    void reloadCollection();
    void scheduleReload();
    [[nodiscard]] DataModel *model() const;
    [[nodiscard]] QString sortKey() const;
    [[nodiscard]] bool ascending() const;
    void alert(const QString &message);
    void listingArrived(quint64 generation, SKPItemEntries entries, bool done, const QString &error, bool includeReveal);
    /// Runs `job` with this level on the main thread, later, if the level still lives then.
    void onMainThread(std::function<void(SKPViewController &)> job);
    // Change tracking: the folder is listed again and compared on a worker, and the result merged here.
    void startReconcile();
    void reconcileArrived(quint64 version, SKPListing::Refresh refresh);
    void iconsForAddedEntries(quint64 version);
    void reconcileEnded();
    // Saved searches.
    void startSearch();
    void stopSearch();
    void searchFinished(platform::MetadataQuery *query);
    void updateNotices();
    void setNotices(const QStringList &notices);
    [[nodiscard]] int resultIndexForDisplayIndex(int index) const;
    void loadResult(int index, const SKPItemEntryPtr &entry);
    [[nodiscard]] QImage revealIcon() const;
    void showTransition(const QRectF &screenRect, const QImage &image, bool fadeIn);
    [[nodiscard]] QRectF toScreen(const QRectF &collectionRect) const;
    [[nodiscard]] QRectF toNavigationView(const QRectF &collectionRect) const;

    QUrl m_folderURL;
    QPointer<KTDocument> m_document;
    std::weak_ptr<SKPIconCache> m_iconCache;
    bool m_isRoot = false;
    bool m_dimInaccessibleIcon = false;
    bool m_watches = true;
    SKPItemEntries m_images;
    // Each listing's number: the results of one a newer one replaced are dropped.
    quint64 m_listingGeneration = 0;
    bool m_listing = false;
    std::shared_ptr<std::atomic_bool> m_listingCancel;
    // Counts every replacement or reordering of the entries: a reconcile made against older ones
    // is made again.
    quint64 m_entriesVersion = 0;
    bool m_reconciling = false;
    // A change came while a listing or a reconcile ran: reconcile once it ends.
    bool m_reconcileAgain = false;
    // Entries change tracking added that still wait for their first icon.
    SKPItemEntries m_addedWithoutIcon;
    QUrl m_openingItemPath;
    std::unique_ptr<QWidget> m_view;
    std::unique_ptr<SKPLevelCollection> m_collection;
    QPointer<QLabel> m_titleField;
    QPointer<QToolButton> m_backButton;
    QPointer<QWidget> m_transitionWindow;
    SKPNavigationController *m_navigation = nullptr;
    std::unique_ptr<platform::FolderWatcher> m_stream;
    quint64 m_lastEventId = 0;
    platform::Timer m_reloadTimer;
    platform::Timer m_openTimer;
    platform::Timer m_backTimer;
    // Saved search: the document's query this level started (not owned), the results it showed
    // last (one snapshot), and what the level says about the search.
    QPointer<platform::MetadataQuery> m_query;
    platform::MetadataQuery::Results m_results;
    QPointer<QLabel> m_noticeField;
    QStringList m_notices;
    QString m_lastListingError;
};
