// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window controller of one folder item: what its unfolded content shows (a navigation stack of
// levels, the root one for the item's folder or saved search), the icon cache all its levels share,
// the following of its folder when that is moved or given a new name, its context menu with the
// sort, view-style, reveal and close actions, and the folder's tag colours on the tab.
//
// The edge windows host it as a KTContentView, as they host the note editor; it makes no window.

#include "core/documents/ktwindowcontroller.h"
#include "edges/contentview.h"
#include "edges/ktwindowcontent.h"
#include "folderpopup/levels/skpiconloader.h"
#include "platform/base/clock.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class DataModel;
class QMenu;
class SKPNavigationController;
class SKPViewController;
namespace platform {
class ItemTracker;
}

/// The windows' side of the menu's actions, which the edge windows supply.
struct KTFolderMenuHooks {
    std::function<void()> expand;
    std::function<void()> collapse;
    /// Takes the item's windows down (once the poof of Close is over).
    std::function<void()> takeDownWindows;
    /// Makes the windows invisible and plays the disappearing-item animation over them; `ended`
    /// runs once when it is over. Empty: Close goes on at once.
    std::function<void(std::function<void()> ended)> poof;
};

class KTFolderWindowController : public QObject,
                                 public KTFolderWindowControllerBase,
                                 public KTContentView,
                                 public KTWindowContent
{
    Q_OBJECT
public:
    static constexpr double kClearCacheDelay = 1.0;
    static constexpr double kRootLatency = 3.0;

    explicit KTFolderWindowController(KTDocument *document);
    ~KTFolderWindowController() override;

    [[nodiscard]] SKPNavigationController *navigationController() const { return m_navigation.get(); }
    [[nodiscard]] std::shared_ptr<SKPIconCache> iconCache() const { return m_iconCache; }
    [[nodiscard]] bool isSmartFolder() const;
    /// The folder as the item's bookmark resolves now; empty when it does not.
    [[nodiscard]] QUrl folderURL() const;

    /// Builds the popup content: the navigation stack with the root level.
    void loadNib();
    void unloadNib();

    // KTContentView
    [[nodiscard]] QWidget *contentWidget() override;
    [[nodiscard]] DataModel *model() const override;
    void takeFocus() override;
    void commitEditing() override {}
    /// Refreshes the tab's tag colours and builds the content for a content window.
    QWidget *generateContentView() override;
    void setContentWindow(QWidget *window) override;

    // KTWindowContent: the popup's background is drawn to the outline of tab and content.
    void setCombinedMask(const platform::Path &path, const QTransform &transform, const platform::Rect &clip) override;

    // KTWindowController: the hooks of the edge windows.
    /// A folder item's fold casts its shadow.
    [[nodiscard]] bool animationWindowHasShadow() const override { return true; }
    /// The tooltip of the level on screen goes at once: the fold moved the cells from under it.
    void windowAnimationDidEnd() override;

    // KTFolderWindowControllerBase
    /// The icon size, spacing or fonts changed: only while unfolded, every level takes the new
    /// cell size, and the cache is cleared a second after the last such call.
    void updateCollectionView() override;
    /// Empties the icon cache (folded or not), then as updateCollectionView().
    void updateCollectionViewClearingIconCache() override;

    /// Re-scopes to the folder as it is now and copies its tag colours onto the tab.
    void checkContentsValidity() override;

    // Root-folder tracking.
    void updateEventStream();
    [[nodiscard]] bool isTrackingFolder() const;
    /// The folder (or saved search) was moved or renamed, or a folder above it was: follows it to
    /// `currentPath` and stores the new place (nothing when nothing is there).
    void folderMoved(const QString &currentPath);
    /// The folder's own attributes changed (its tags, say): its tag colours go on the tab again.
    void folderAttributesChanged();
    /// The latency of the root-folder tracking (3 seconds; tests shorten it).
    static void setRootLatencyForTesting(double seconds);

    // The context menu and its actions.
    /// The item's menu (owned by the caller).
    [[nodiscard]] QMenu *contextualMenu(const KTFolderMenuHooks &hooks);
    void sortByName() { setSortKey(QStringLiteral("name")); }
    void sortByCreationDate() { setSortKey(QStringLiteral("creationDate")); }
    void sortByModificationDate() { setSortKey(QStringLiteral("modDate")); }
    void sortByFileType() { setSortKey(QStringLiteral("filetype")); }
    void sortInAscending() { setAscending(true); }
    void sortInDescending() { setAscending(false); }
    void folderStackGrid() { setFolderStackType(0); }
    void folderStackList() { setFolderStackType(1); }
    void revealInFinder();
    /// Close: after the poof the windows go, the item saves, closes and its file is removed (never
    /// the folder it shows).
    void deleteItem(const KTFolderMenuHooks &hooks);

    /// The hover preview's content: a root level of its own, without the item's cache.
    [[nodiscard]] std::unique_ptr<SKPViewController> viewControllerInPopover();
    [[nodiscard]] int popoverAppearance() const;
    /// Whether the hover preview may show (the folder resolves).
    /// A folder that cannot be listed shows no preview (each rest would alert again).
    [[nodiscard]] bool canShowPreview() const;

    /// Saves go through this instead of the shared document controller (tests).
    static void setSaveHandler(std::function<void(KTDocument &document)> handler);

private:
    /// Applies a sort choice to the model, saves the item and sorts every level.
    void changeSort(const std::function<void(DataModel &)> &change);
    void setSortKey(const QString &key);
    void setAscending(bool ascending);
    void setFolderStackType(qint64 type);
    void saveItem();
    [[nodiscard]] bool isExpanded() const;
    [[nodiscard]] std::unique_ptr<SKPViewController> makeRootLevel();
    void redrawTab();

    std::unique_ptr<SKPNavigationController> m_navigation;
    // Folded popups waiting for the next turn of the event loop to be deleted.
    std::vector<std::unique_ptr<SKPNavigationController>> m_retiredNavigations;
    std::shared_ptr<SKPIconCache> m_iconCache;
    platform::Timer m_timer;
    std::unique_ptr<platform::ItemTracker> m_stream;
    QUrl m_lastFolderURL;
};
