// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/levels/ktfolderwindowcontroller.h"

#include "appsupport/xattr.h"
#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "itemlabels/folderpopuplog.h"
#include "folderpopup/levels/skpnavigationcontroller.h"
#include "folderpopup/levels/skpviewcontroller.h"
#include "folderpopup/views/skpbackgroundview.h"
#include "platform/base/workspace.h"
#include "platform/data/bundle.h"
#include "platform/files/bookmark.h"
#include "platform/storage/itemtracker.h"
#include "platform/windows/previewpanel.h"
#include "themes/theme.h"
#include "themes/titletheme.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QVariantList>

namespace {

// Runs one folder item: builds its popup on unfolding, drops it on folding, and keeps the model,
// the saved item, the tab and the open levels in step. Changes reach the model first, then the
// saved item, then the levels on the navigation stack, if there is one. A tracker on the folder
// reports moves and tag changes, which lead back into the model and the tab. Folder access is
// started and stopped in pairs around the remembered folder URL, so that URL changes only together
// with them. The latency and the save handler are shared by all controllers.
double &rootLatency()
{
    // One value for the whole process, set up on the first call. A tracker reads it when it
    // starts, so a later change reaches only trackers started after it.
    static double latency = KTFolderWindowController::kRootLatency;
    return latency;
}

std::function<void(KTDocument &)> &saveHandler()
{
    // Empty until setSaveHandler() is called, and while it is empty saveItem() goes to the shared
    // document controller.
    static std::function<void(KTDocument &)> handler;
    return handler;
}

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

} // namespace

void KTFolderWindowController::setRootLatencyForTesting(double seconds)
{
    // Zero or a negative number brings back the default: 0.05 gives 0.05 seconds, 0 gives 3.
    rootLatency() = seconds > 0 ? seconds : kRootLatency;
}

void KTFolderWindowController::setSaveHandler(std::function<void(KTDocument &document)> handler)
{
    // An empty function puts saving back on the shared document controller.
    saveHandler() = std::move(handler);
}

KTFolderWindowController::KTFolderWindowController(KTDocument *document)
    : KTFolderWindowControllerBase(document)
    , m_iconCache(std::make_shared<SKPIconCache>())
{
    updateEventStream();
    // Remembers the URL for which access is started below. The matching stop must name this one,
    // even if the model resolves to another place by then.
    m_lastFolderURL = folderURL();
    // A bookmark renewed on reading is stored now, not left to read as stale at the next start.
    saveItem();
    if (!m_lastFolderURL.isEmpty()) {
        platform::Bookmark::startAccessing(m_lastFolderURL.toLocalFile());
        // Off the main thread: a large or remote folder must not hold up the start.
        const QString folder = m_lastFolderURL.toLocalFile();
        // The job captures a copy of the path and not this controller, which may be gone before
        // the job runs.
        SKPIconLoader::iconLoadingQueue().start([folder] { SKPListing::preloadTypeDescriptions(folder); });
    }
}

KTFolderWindowController::~KTFolderWindowController()
{
    // The tracker's callbacks hold a plain pointer to this controller, so the tracker goes before
    // anything they use.
    m_stream.reset();
    m_navigation.reset();
    // The clear queued by unloadNib() may not have run yet; Qt drops it with this object, so the
    // waiting popups are deleted here.
    m_retiredNavigations.clear();
    if (!m_lastFolderURL.isEmpty())
        platform::Bookmark::stopAccessing(m_lastFolderURL.toLocalFile());
}

DataModel *KTFolderWindowController::model() const
{
    KTDocument *d = document();
    return d ? d->model() : nullptr;
}

bool KTFolderWindowController::canShowPreview() const
{
    const QUrl url = folderURL();
    if (url.isEmpty())
        return false;
    const QFileInfo info(url.toLocalFile());
    // Listing a directory and entering it are separate permissions, and both are needed. A
    // directory with read but no execute permission gives false, while a saved search, being a
    // plain file, needs to be readable only.
    return info.exists() && info.isReadable() && (!info.isDir() || info.isExecutable());
}

QUrl KTFolderWindowController::folderURL() const
{
    DataModel *m = model();
    return m ? m->folderURL() : QUrl();
}

bool KTFolderWindowController::isSmartFolder() const
{
    // The comparison is case-sensitive and looks only at the part after the last dot. An item
    // whose folder does not resolve has an empty path and counts as no smart folder.
    return QFileInfo(folderURL().path()).suffix() == u"savedSearch";
}

bool KTFolderWindowController::isExpanded() const
{
    DataModel *m = model();
    // The model's flag alone is not enough: callers walk the navigation stack right after this
    // check, so the stack must exist too.
    return m && m->isExpanded() && m_navigation;
}

std::unique_ptr<SKPViewController> KTFolderWindowController::makeRootLevel()
{
    auto level = std::make_unique<SKPViewController>(folderURL(), document(), m_iconCache);
    // A level whose entries were repaired after the folder moved: re-scope and refresh the tab.
    connect(level.get(), &SKPViewController::contentsMoved, this, [this] { checkContentsValidity(); });
    return level;
}

// ---- Content

void KTFolderWindowController::loadNib()
{
    // A second call keeps the stack as it is, with the levels the user has opened.
    if (m_navigation)
        return;
    // A missing folder is only logged. The stack is built all the same, because contentWidget()
    // and generateContentView() use it without a check.
    const QUrl url = folderURL();
    if (url.isEmpty() || !QFileInfo::exists(url.toLocalFile()))
        qCWarning(lcFolderPopup) << "*** Not Found ***";
    m_navigation = std::make_unique<SKPNavigationController>(std::make_unique<SKPBackgroundView>());
    m_navigation->pushViewController(makeRootLevel(), QRectF());
}

void KTFolderWindowController::unloadNib()
{
    if (!m_navigation)
        return;
    // The popup may be inside one of its own events (a level's button): it goes on the next turn.
    // It stays ours until then, so that a quit before that turn deletes it with this controller,
    // while the application still runs, and not from the queue after the widgets are gone.
    if (QWidget *view = m_navigation->view()) {
        // Hidden and without a parent, the view leaves the screen at once and is not deleted along
        // with its former host widget while the stack waits.
        view->hide();
        view->setParent(nullptr);
    }
    // The move leaves m_navigation null, so an unfold before the next turn builds a new stack
    // beside the waiting one. Folding twice within one turn is fine too: the first queued call
    // clears both stacks and the second finds the list empty.
    m_retiredNavigations.push_back(std::move(m_navigation));
    QMetaObject::invokeMethod(this, [this] { m_retiredNavigations.clear(); }, Qt::QueuedConnection);
}

QWidget *KTFolderWindowController::contentWidget()
{
    loadNib();
    return m_navigation->view();
}

void KTFolderWindowController::takeFocus()
{
    if (!m_navigation)
        return;
    if (SKPNavigationControllerViewController *top = m_navigation->topViewController())
        top->didAppearByPush();
}

QWidget *KTFolderWindowController::generateContentView()
{
    // Access and tag colours are brought up to date before any level reads the folder. loadNib()
    // then makes sure that the stack exists for the loop below.
    checkContentsValidity();
    loadNib();
    for (SKPNavigationControllerViewController *level : m_navigation->viewControllers()) {
        // The stack holds a base type, so levels of another kind, or without a collection view,
        // are passed over. The reload matters for a stack that was already there, as loadNib()
        // leaves that untouched.
        if (auto *l = dynamic_cast<SKPViewController *>(level); l && l->collectionView())
            l->collectionView()->reloadData();
    }
    return m_navigation->view();
}

void KTFolderWindowController::setContentWindow(QWidget *window)
{
    // Folded: the preview panel of an entry closes, and the popup and its levels go.
    if (!window) {
        if (platform::PreviewPanel::isVisible())
            platform::PreviewPanel::orderOut();
        unloadNib();
    }
}

void KTFolderWindowController::setCombinedMask(const platform::Path &path, const QTransform &transform,
                                               const platform::Rect &clip)
{
    // While folded there is no view and the mask is dropped.
    if (auto *background = m_navigation ? qobject_cast<SKPBackgroundView *>(m_navigation->view()) : nullptr)
        background->setCombinedMask(path, transform, clip);
}

void KTFolderWindowController::windowAnimationDidEnd()
{
    if (!m_navigation)
        return;
    if (auto *level = dynamic_cast<SKPViewController *>(m_navigation->topViewController()); level && level->collectionView())
        level->collectionView()->hideTooltipWithoutAnimation();
}

void KTFolderWindowController::updateCollectionView()
{
    // Returning here also leaves the timer unarmed, so a folded item schedules no clearing of the
    // cache.
    if (!isExpanded())
        return;
    for (SKPNavigationControllerViewController *level : m_navigation->viewControllers()) {
        if (auto *l = dynamic_cast<SKPViewController *>(level))
            l->updateCellSize();
    }
    // Each call starts the wait again, so dragging a size slider does not empty the cache at every
    // step. Calls at 0, 0.4 and 0.8 seconds lead to one clear at about 1.8.
    m_timer.start(kClearCacheDelay, [this] { updateCollectionViewClearingIconCache(); });
}

void KTFolderWindowController::updateCollectionViewClearingIconCache()
{
    // The cache is emptied before the levels take the new cell size, so an icon looked up during
    // that step cannot be an old one.
    m_iconCache->removeAllObjects();
    updateCollectionView();
    // The timer that call armed must not fire: no cycle of clears.
    m_timer.stop();
}

// ---- The folder's place and tags

void KTFolderWindowController::checkContentsValidity()
{
    // Read once, so that the comparison, the start of access and the remembered URL all use the
    // same value, as each folderURL() call asks the model again.
    const QUrl current = folderURL();
    if (m_lastFolderURL != current) {
        // An empty URL never had access started, so there is nothing to stop. The same test guards
        // the start below and keeps the pairs even.
        if (!m_lastFolderURL.isEmpty())
            platform::Bookmark::stopAccessing(m_lastFolderURL.toLocalFile());
        if (!current.isEmpty())
            platform::Bookmark::startAccessing(current.toLocalFile());
        m_lastFolderURL = current;
    }
    // Without a theme there is nowhere to put the colours, but the change of access above has been
    // made.
    DataModel *m = model();
    if (!m || !m->theme())
        return;
    // The map is changed as a copy and written back whole, so its other keys survive.
    QVariantMap info = m->theme()->userInfo();
    QList<qint64> indexes;
    if (!m_lastFolderURL.isEmpty()) {
        for (const XattrTag &tag : Xattr::sharedXattr().tagsAtURL(m_lastFolderURL)) {
            // Several tags can share a colour; each colour is kept once, at its first place. Tags
            // coloured 6, 2, 6 give the list 6, 2.
            if (!indexes.contains(tag.colorIndex()))
                indexes.append(tag.colorIndex());
        }
    }
    if (indexes.isEmpty()) {
        // An untagged folder has no key at all, instead of one with an empty list.
        info.remove(QStringLiteral("labelColors"));
    } else {
        QVariantList colors;
        for (qint64 index : std::as_const(indexes))
            colors.append(index);
        info.insert(QStringLiteral("labelColors"), colors);
    }
    m->theme()->setUserInfo(info);
}

void KTFolderWindowController::updateEventStream()
{
    // Often called from the tracker's own callback: it goes once that call has returned.
    if (m_stream) {
        m_stream->stop();
        // release() empties the pointer at once, so a new tracker can take its place while the old
        // one waits for the event loop to delete it.
        m_stream.release()->deleteLater();
    }
    const QUrl url = folderURL();
    // The old tracker is already gone here, so an item whose folder does not resolve reports that
    // it tracks nothing.
    if (url.isEmpty()) {
        qCWarning(lcFolderPopup) << "*** Not Found ***";
        return;
    }
    m_stream = std::make_unique<platform::ItemTracker>();
    // Tags set on the folder from outside go on the tab.
    m_stream->setAttributesCallback([this] { folderAttributesChanged(); });
    QString error;
    if (!m_stream->start(url.toLocalFile(), rootLatency(), [this](const QString &path) { folderMoved(path); }, &error)) {
        qCWarning(lcFolderPopup).noquote() << QStringLiteral("*** Not Found *** %1").arg(error);
        // A tracker that failed to start is not kept, so m_stream is set only after a successful
        // start.
        m_stream.reset();
    }
}

bool KTFolderWindowController::isTrackingFolder() const
{
    return m_stream && m_stream->isRunning();
}

void KTFolderWindowController::folderMoved(const QString &currentPath)
{
    DataModel *m = model();
    // A removed folder (or saved search) leaves the item as it is.
    if (!m || currentPath.isEmpty() || !QFileInfo::exists(currentPath))
        return;
    // A new bookmark for the new place: the old one would still name the old path after a restart.
    m->setFolderURL(QUrl::fromLocalFile(currentPath));
    // Read back through the model instead of using currentPath, since what counts from here on is
    // what the stored place resolves to.
    const QUrl url = folderURL();
    if (url.isEmpty())
        return;
    // Only the last suffix goes: "My.Work.savedSearch" becomes "My.Work".
    if (m->theme())
        m->theme()->setTitle(QFileInfo(url.toLocalFile()).completeBaseName());
    // saveItem() skips a clean model, so without this mark the new place might not be stored.
    m->setDirty(true);
    saveItem();
    m_iconCache->removeAllObjects();
    // The open levels belong to the old path, so an unfolded popup starts again from a new root
    // level. A folded one gets its root level in loadNib().
    if (m_navigation)
        m_navigation->setRootViewController(makeRootLevel());
    m->updateThemeUserInfo();
    redrawTab();
    updateEventStream();
    // m_lastFolderURL still names the old place at this point, which is how this call knows to
    // move the access over.
    checkContentsValidity();
}

void KTFolderWindowController::folderAttributesChanged()
{
    checkContentsValidity();
    redrawTab();
}

void KTFolderWindowController::redrawTab()
{
    if (KTWindowController *host = hostController())
        host->updateHeaderWindow();
}

// ---- Menu and actions

void KTFolderWindowController::saveItem()
{
    KTDocument *d = document();
    DataModel *m = model();
    if (!d || !m || !m->isDirty())
        return;
    // A handler replaces the document controller entirely; the two never both save.
    if (saveHandler()) {
        saveHandler()(*d);
        return;
    }
    if (KTDocumentController *controller = KTDocumentController::sharedDocumentController())
        controller->saveThisDocument(d);
    else
        qCWarning(lcFolderPopup) << "no document controller to save the folder item; it stays unsaved";
}

void KTFolderWindowController::changeSort(const std::function<void(DataModel &)> &change)
{
    DataModel *m = model();
    if (!m)
        return;
    // The model is changed and saved before the check for a popup, so a choice made while folded
    // is kept as well.
    change(*m);
    m->setDirty(true);
    saveItem();
    if (!m_navigation)
        return;
    for (SKPNavigationControllerViewController *level : m_navigation->viewControllers()) {
        if (auto *l = dynamic_cast<SKPViewController *>(level))
            l->sort();
    }
}

void KTFolderWindowController::setSortKey(const QString &key)
{
    // Capturing the key by reference is enough, because changeSort() runs the function before it
    // returns and does not store it.
    changeSort([&key](DataModel &m) { m.setSortKey(key); });
}

void KTFolderWindowController::setAscending(bool ascending)
{
    changeSort([ascending](DataModel &m) { m.setAscending(ascending); });
}

void KTFolderWindowController::setFolderStackType(qint64 type)
{
    DataModel *m = model();
    if (!m)
        return;
    m->setFolderStackType(type);
    m->setDirty(true);
    saveItem();
    if (!isExpanded())
        return;
    for (SKPNavigationControllerViewController *level : m_navigation->viewControllers()) {
        auto *l = dynamic_cast<SKPViewController *>(level);
        if (!l || !l->collectionView())
            continue;
        // The mode goes first: SKPGridCollection::setCellSize() picks row or grid size by it. The
        // reload comes last, when mode and size are both settled.
        l->collectionView()->setListMode(type == 1);
        l->updateCellSize();
        l->collectionView()->reloadData();
    }
}

void KTFolderWindowController::revealInFinder()
{
    const QUrl url = folderURL();
    if (!url.isEmpty())
        platform::Workspace::revealInFileManager(url.toLocalFile());
}

QMenu *KTFolderWindowController::contextualMenu(const KTFolderMenuHooks &hooks)
{
    DataModel *m = model();
    auto *menu = new QMenu(localized(QStringLiteral("Contextual Menu")));
    // The caller owns the menu and may keep it longer than this controller, so each action checks
    // this pointer before it runs.
    QPointer<KTFolderWindowController> self(this);
    const auto action = [&](const QString &title, std::function<void(KTFolderWindowController &)> run) {
        QAction *item = menu->addAction(localized(title));
        QObject::connect(item, &QAction::triggered, menu, [self, run] {
            if (self)
                run(*self);
        });
        return item;
    };
    const auto heading = [&](const QString &title) { menu->addAction(localized(title))->setEnabled(false); };
    // Indented items under a heading, checked for the current choice.
    const auto choice = [&](const QString &title, bool on, std::function<void(KTFolderWindowController &)> run) {
        QAction *item = action(QStringLiteral("    ") + localized(title), std::move(run));
        item->setCheckable(true);
        item->setChecked(on);
    };
    if (folderURL().isEmpty()) {
        menu->addAction(localized(QStringLiteral("This item no longer exists on this Mac")))->setEnabled(false);
        menu->addSeparator();
    }
    action(QStringLiteral("Close"), [hooks](KTFolderWindowController &c) { c.deleteItem(hooks); });
    // Asks the model's flag alone, not isExpanded(), so a popup stack is not needed for
    // "Collapse". Without a model the menu offers "Expand".
    if (m && m->isExpanded())
        action(QStringLiteral("Collapse"), [hooks](KTFolderWindowController &) { if (hooks.collapse) hooks.collapse(); });
    else
        action(QStringLiteral("Expand"), [hooks](KTFolderWindowController &) { if (hooks.expand) hooks.expand(); });
    menu->addSeparator();
    const QString key = m ? m->sortKey() : QString();
    heading(QStringLiteral("Sort Order"));
    choice(QStringLiteral("Name"), key == u"name", [](KTFolderWindowController &c) { c.sortByName(); });
    choice(QStringLiteral("Creation Date"), key == u"creationDate", [](KTFolderWindowController &c) { c.sortByCreationDate(); });
    // An item with no stored sort key shows this choice as the current one.
    choice(QStringLiteral("Modification Date"), key == u"modDate" || key.isEmpty(),
           [](KTFolderWindowController &c) { c.sortByModificationDate(); });
    choice(QStringLiteral("File Type"), key == u"filetype", [](KTFolderWindowController &c) { c.sortByFileType(); });
    menu->addSeparator();
    // Without a model this is false, and "Descending" is checked.
    const bool ascending = m && m->isAscending();
    choice(QStringLiteral("Ascending"), ascending, [](KTFolderWindowController &c) { c.sortInAscending(); });
    choice(QStringLiteral("Descending"), !ascending, [](KTFolderWindowController &c) { c.sortInDescending(); });
    menu->addSeparator();
    const qint64 style = m ? m->folderStackType() : 0;
    heading(QStringLiteral("View Style"));
    choice(QStringLiteral("View Style Grid"), style == 0, [](KTFolderWindowController &c) { c.folderStackGrid(); });
    choice(QStringLiteral("View Style List"), style == 1, [](KTFolderWindowController &c) { c.folderStackList(); });
    menu->addSeparator();
    action(QStringLiteral("Reveal in Finder"), [](KTFolderWindowController &c) { c.revealInFinder(); });
    return menu;
}

void KTFolderWindowController::deleteItem(const KTFolderMenuHooks &hooks)
{
    QPointer<KTDocument> held(document());
    if (!held)
        return;
    // Runs after the poof, when this controller may be gone with the windows: it holds the document only.
    auto finish = [held, takeDown = hooks.takeDownWindows] {
        if (!held)
            return;
        if (takeDown)
            takeDown();
        held->saveToURL(held->fileURL(), held->fileType(), platform::SaveOperation::Save,
                        [held](const std::optional<platform::DocumentError> &error) {
                            // A failed save is logged and does not stop the closing: the file is
                            // removed next in any case.
                            if (error)
                                qCWarning(lcFolderPopup).noquote() << QStringLiteral("** error %1").arg(error->message);
                            // The save reports back through this callback, so the document is
                            // checked again before it is used.
                            if (!held)
                                return;
                            // The item's own file goes; the folder it shows stays untouched.
                            const QString path = held->fileURL().toLocalFile();
                            held->close();
                            QFile::remove(path);
                        });
    };
    if (hooks.poof)
        hooks.poof(std::move(finish));
    else
        finish();
}

std::unique_ptr<SKPViewController> KTFolderWindowController::viewControllerInPopover()
{
    // The empty weak pointer means that the preview neither reads nor fills the icon cache of the
    // item's own levels.
    return std::make_unique<SKPViewController>(folderURL(), document(), std::weak_ptr<SKPIconCache>(), nullptr, false);
}

int KTFolderWindowController::popoverAppearance() const
{
    // Theme tag 1, the one that also switches cells to yosemite mode, gives 0; every other tag
    // gives 1.
    return TitleTheme::skpThemeSelectedTag() != 1 ? 1 : 0;
}
