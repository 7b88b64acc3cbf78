// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/levels/skpviewcontroller.h"

#include "core/controller/ktedgedocumentcontroller.h"

#include "itemlabels/folderpopuplog.h"
#include "folderpopup/grid/gridcollectionviewcell.h"
#include "folderpopup/levels/skpgridcollection.h"
#include "folderpopup/views/skpimages.h"
#include "framework/ktpath.h"
#include "platform/base/desktopentry.h"
#include "platform/base/notificationcenter.h"
#include "platform/base/workspace.h"
#include "platform/data/bundle.h"
#include "platform/storage/fileoperations.h"
#include "platform/storage/folderwatcher.h"
#include "settings/settings.h"
#include "themes/titletheme.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include "core/userprompts.h"
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSet>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include <unistd.h>

#include <algorithm>

namespace {

constexpr int kTitleBarHeight = 30;

// A function-local static is built at its first use, so a factory can be set from anywhere without
// regard to initialisation order. While it is empty, buildView() makes an SKPGridCollection.
SKPViewController::CollectionFactory &collectionFactory()
{
    static SKPViewController::CollectionFactory factory;
    return factory;
}

// Shared by all levels. While it is empty, alert() shows the message through UserPrompts instead.
SKPViewController::AlertHandler &alertHandler()
{
    static SKPViewController::AlertHandler handler;
    return handler;
}

QString localized(const QString &key)
{
    return platform::Bundle::main().localizedString(key);
}

// A title that shortens itself at its end to the width it has.
class TitleLabel : public QLabel
{
public:
    using QLabel::QLabel;
    // The whole text is kept apart in m_full because the label itself holds just the shortened
    // form. The tooltip still shows the full name.
    void setFullText(const QString &text)
    {
        m_full = text;
        setToolTip(text);
        elide();
    }

protected:
    // Cuts again from m_full at the new width, so a label that grows gets back the letters it lost
    // when it was narrow.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width()))); }
    QString m_full;
};

// Desktop entries only start from the folders the desktop installs them in: an entry lying in
// some folder is a file anyone could have put there.
bool isTrustedLauncher(const QString &path)
{
    // Links are resolved on both sides before comparing, so an entry that is a link counts by
    // where it leads, not by the folder the link lies in.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    for (const QString &dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QString folder = QFileInfo(dir).canonicalFilePath();
        // canonicalFilePath() is empty for a location that does not exist, and such a folder must
        // not take part in the comparison.
        if (!folder.isEmpty() && SKPListing::isInside(canonical, folder))
            return true;
    }
    return false;
}

} // namespace

// The factory is read when a level builds its view, so a change affects the levels made
// afterwards, not those that stand.
void SKPViewController::setCollectionFactory(CollectionFactory factory)
{
    collectionFactory() = std::move(factory);
}

void SKPViewController::setAlertHandler(AlertHandler handler)
{
    alertHandler() = std::move(handler);
}

// Returns a reference to one value shared by all levels, so that the setter below can write
// through it.
double &SKPViewController::eventLatency()
{
    static double latency = platform::FolderWatcher::kDefaultLatency;
    return latency;
}

// Zero or a negative number restores the watcher's default latency.
void SKPViewController::setEventLatencyForTesting(double seconds)
{
    eventLatency() = seconds > 0 ? seconds : platform::FolderWatcher::kDefaultLatency;
}

// Builds the complete level: the view, its collection and the first listing all start here, and
// entries of an ordinary folder arrive later through listingArrived(). An empty URL is accepted
// and gives a level that shows the missing-folder text.
SKPViewController::SKPViewController(const QUrl &folderURL, KTDocument *document, std::weak_ptr<SKPIconCache> iconCache,
                                     QObject *parent, bool watches)
    : QObject(parent)
    , m_folderURL(folderURL)
    , m_document(document)
    , m_iconCache(std::move(iconCache))
    , m_watches(watches)
{
    if (m_folderURL.isEmpty())
        qCWarning(lcFolderPopup) << "_folderURL is nil";
    DataModel *m = model();
    // Must be settled before buildView(), which gives a title bar with a back button to levels
    // that are not the root. A level with an empty URL does not count as the root.
    m_isRoot = m && !m_folderURL.isEmpty() && m->folderURL() == m_folderURL;
    m_dimInaccessibleIcon = Settings::shared().dimSmartFolderIcon();
    buildView();
    platform::NotificationCenter::defaultCenter().addObserver(KTEdgeDocumentController::colorThemeDidChangeNotification,
                                                              this, [this](const auto &) { updateColorTheme(); });
}

// Tells a running listing to stop, then takes the level apart. Work already posted to the main
// thread holds a QPointer to the level and does nothing once it is gone.
SKPViewController::~SKPViewController()
{
    if (m_listingCancel)
        m_listingCancel->store(true);
    // A hundred thousand entries take a tenth of a second to free: a worker frees them.
    if (m_images.size() > 1000 && QCoreApplication::instance()) {
        // The entries are moved into the task, so the main thread is left with an empty list.
        // Smaller lists are simply freed with the level.
        SKPIconLoader::iconLoadingQueue().start([entries = std::move(m_images)]() mutable { entries.clear(); });
        m_addedWithoutIcon.clear();
    }
    stopSearch();
    if (m_transitionWindow)
        m_transitionWindow->deleteLater();
    m_stream.reset();
    // The collection was built with a reference to this level, so it goes here, while the level's
    // members still exist.
    m_collection.reset();
}

// Null when there is no document. The getters below then fall back to grid mode, the key modDate
// and descending order.
DataModel *SKPViewController::model() const
{
    return m_document ? m_document->model() : nullptr;
}

// Decided by the suffix alone, with case counted: Recent.savedSearch is a saved search,
// Recent.savedsearch is an ordinary folder.
bool SKPViewController::isSmartFolder() const
{
    return QFileInfo(m_folderURL.path()).suffix() == u"savedSearch";
}

bool SKPViewController::listMode() const
{
    DataModel *m = model();
    return m && m->folderStackType() == 1;
}

QString SKPViewController::sortKey() const
{
    DataModel *m = model();
    const QString key = m ? m->sortKey() : QString();
    return key.isEmpty() ? QStringLiteral("modDate") : key;
}

bool SKPViewController::ascending() const
{
    DataModel *m = model();
    return m && m->isAscending();
}

int SKPViewController::iconWidth()
{
    return GridCollectionViewCell::iconWidth();
}

// The icon's side in pixels for the densest screen: a width of 48 at a scale of 1.25 gives 60. A
// fraction left over is cut off.
int SKPViewController::iconPixels()
{
    return int(iconWidth() * SKPIconLoader::maxScreenScale());
}

void SKPViewController::alert(const QString &message)
{
    qCWarning(lcFolderPopup).noquote() << message;
    // A handler takes the message over completely, and at once, on the caller's stack; no dialog
    // follows.
    if (alertHandler()) {
        alertHandler()(message);
        return;
    }
    // Shown on the next turn, above the popup: showing it here would re-enter the listing that failed.
    QMetaObject::invokeMethod(qApp, [message] { UserPrompts::shared().showError(message, {}); }, Qt::QueuedConnection);
}

// ---- View

void SKPViewController::buildView()
{
    m_view = std::make_unique<QWidget>();
    m_view->setObjectName(QStringLiteral("SKPViewController"));
    auto *layout = new QVBoxLayout(m_view.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The root level has no bar, so m_backButton and m_titleField stay unset there, and the
    // methods that use them have to check.
    if (!m_isRoot && !m_folderURL.isEmpty()) {
        auto *bar = new QWidget(m_view.get());
        bar->setFixedHeight(kTitleBarHeight);
        auto *row = new QHBoxLayout(bar);
        row->setContentsMargins(10, 2, 40, 2);
        m_backButton = new QToolButton(bar);
        m_backButton->setFixedSize(33, 26);
        m_backButton->setIconSize(QSize(33, 26));
        m_backButton->setAutoRaise(true);
        // The pictures are the whole button: no frame of the style's around them.
        m_backButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
        m_backButton->setArrowType(Qt::LeftArrow);
        connect(m_backButton, &QToolButton::clicked, this, &SKPViewController::back);
        // The icon is swapped by hand on press and release, because the style sheet above removes
        // the frame that would show the pressed state.
        connect(m_backButton, &QToolButton::pressed, this, [this] { showBackButton(true); });
        connect(m_backButton, &QToolButton::released, this, [this] { showBackButton(false); });
        auto *title = new TitleLabel(bar);
        title->setAlignment(Qt::AlignCenter);
        title->setFullText(QFileInfo(folderPath()).fileName());
        m_titleField = title;
        row->addWidget(m_backButton);
        row->addWidget(title, 1);
        layout->addWidget(bar);
    }
    if (isSmartFolder()) {
        // What the search could not do (an attribute, a scope, the watch limit), said once.
        auto *notice = new QLabel(m_view.get());
        notice->setObjectName(QStringLiteral("savedSearchNotice"));
        notice->setWordWrap(true);
        notice->setContentsMargins(12, 4, 12, 4);
        notice->setStyleSheet(QStringLiteral("color: #f0c060; background: transparent;"));
        notice->setTextInteractionFlags(Qt::TextSelectableByMouse);
        notice->hide();
        m_noticeField = notice;
        layout->addWidget(notice);
    }
    m_collection = collectionFactory() ? collectionFactory()(*this) : std::make_unique<SKPGridCollection>(*this);
    // A factory may answer with no collection, which is why the other methods test m_collection
    // before they use it.
    if (m_collection) {
        m_collection->setListMode(listMode());
        if (QWidget *grid = m_collection->widget())
            layout->addWidget(grid, 1);
    }
    if (m_folderURL.isEmpty()) {
        auto *missing = new QLabel(localized(QStringLiteral("This item no longer exists on this Mac Description")), m_view.get());
        missing->setWordWrap(true);
        missing->setAlignment(Qt::AlignCenter);
        missing->setStyleSheet(QStringLiteral("color: lightgray; background: transparent;"));
        missing->setObjectName(QStringLiteral("missingFolderText"));
        layout->addWidget(missing, 1);
    }
    updateCellSize();
    // updateCellSize() has just set the timer for a full reload. Since loadIcons() runs right
    // below, that reload would list the folder or start the search work a second time.
    m_reloadTimer.stop();
    loadIcons();
    updateEventStream();
    // Comes last because it styles the title and the back button, which must exist by then, and
    // draws the collection once.
    updateColorTheme();
}

// Runs once while the view is built and again at each theme notification. It ends in a redraw of
// the collection, but does not read the folder again.
void SKPViewController::updateColorTheme()
{
    const bool light = TitleTheme::skpThemeSelectedTag() == 1;
    if (m_titleField) {
        QFont font = QApplication::font();
        font.setPixelSize(13);
        font.setBold(!light);
        m_titleField->setFont(font);
        m_titleField->setStyleSheet(light ? QStringLiteral("color: palette(mid); background: transparent;")
                                          : QStringLiteral("color: lightgray; background: transparent;"));
    }
    // Takes the button's present state, so a theme change during a press keeps the pressed
    // picture.
    if (m_backButton)
        showBackButton(m_backButton->isDown());
    reloadCollection();
}

void SKPViewController::showBackButton(bool pressed)
{
    if (!m_backButton)
        return;
    const bool light = TitleTheme::skpThemeSelectedTag() == 1;
    QString name = light ? QStringLiteral("WhiteBackButton") : QStringLiteral("NavigationBack");
    if (pressed)
        name += QStringLiteral("Selected");
    const QImage image = SKPImages::named(name);
    // Without the pictures in the resources the button keeps its arrow.
    if (image.isNull())
        return;
    m_backButton->setIcon(QIcon(QPixmap::fromImage(image)));
    m_backButton->setArrowType(Qt::NoArrow);
}

// Draws the entries the level already has; it lists nothing. To read the folder again, call
// reloadIconsAndReloadData().
void SKPViewController::reloadCollection()
{
    if (m_collection)
        m_collection->reloadData();
    emit entriesChanged();
}

// Asks for a redraw after kReloadDelay instead of at once, for icons that finish loading one by
// one. The level may be popped before the timer fires, hence the guard.
void SKPViewController::scheduleReload()
{
    QPointer<SKPViewController> guard(this);
    m_reloadTimer.start(kReloadDelay, [guard] {
        if (guard)
            guard->reloadCollection();
    });
}

// Sets the cell size for the present mode and plans a full reload, listing included, after
// kReloadDelay. In list mode the row takes the grid's width at this moment, so it has to be called
// again when that width changes.
void SKPViewController::updateCellSize()
{
    if (!m_collection)
        return;
    QSizeF size(GridCollectionViewCell::viewWidth(), GridCollectionViewCell::viewHeight());
    // A list row spans the grid.
    if (listMode() && m_collection->widget())
        size = QSizeF(m_collection->widget()->width(), 21);
    m_collection->setCellSize(size);
    m_collection->hideHighlightFrame();
    QPointer<SKPViewController> guard(this);
    m_reloadTimer.start(kReloadDelay, [guard] {
        if (guard)
            guard->reloadIconsAndReloadData();
    });
}

// ---- Entries

SKPItemEntryPtr SKPViewController::itemForIndex(int index) const
{
    if (index < 0 || index >= m_images.size())
        return nullptr;
    return m_images.at(index);
}

QString SKPViewController::cellTitle(const SKPItemEntry &entry, bool smartFolder)
{
    if (entry.isRevealInFinder())
        return localized(QStringLiteral("Reveal in Finder"));
    // Entries of a saved search carry the name loadResult() gave them, such as the result's
    // display name or the access denied text, which the path alone could not supply.
    if (smartFolder || !entry.url.isLocalFile())
        return entry.name;
    return QFileInfo(entry.url.toLocalFile()).fileName();
}

// Icons are loaded lazily: asking for a cell starts the load of its icon and returns the entry at
// once, with no icon yet. When the icon arrives, scheduleReload() draws the collection again. An
// entry that has its icon or is already loading starts nothing, so repeated redraws do not pile up
// loads.
SKPItemEntryPtr SKPViewController::cellForIndex(int index)
{
    SKPItemEntryPtr entry = itemForIndex(index);
    if (!entry || !entry->icon.isNull() || SKPIconLoader::isLoading(entry))
        return entry;
    QPointer<SKPViewController> guard(this);
    const auto coalesce = [guard] {
        if (guard)
            guard->scheduleReload();
    };
    // A placeholder from loadIcons() has no URL yet. loadResult() fills in the path and name of
    // its search result first, and then starts the icon itself.
    if (isSmartFolder() && !entry->hasURL()) {
        loadResult(resultIndexForDisplayIndex(index), entry);
        return entry;
    }
    if (entry->url.isLocalFile())
        SKPIconLoader::loadIconAsynchronously(entry->url, iconPixels(), entry, this, m_iconCache, coalesce);
    return entry;
}

QImage SKPViewController::revealIcon() const
{
    const QString name = TitleTheme::skpThemeSelectedTag() == 1 ? QStringLiteral("WhiteRevealInFinder")
                                                                 : QStringLiteral("RevealInFinder");
    QImage icon = SKPImages::named(name);
    // Without the picture in the resources, the desktop's icon of the folder shown.
    if (icon.isNull())
        icon = SKPIconLoader::workspaceIcon(folderPath(), iconWidth());
    return icon;
}

// Renews m_images in one of three ways. A level without a folder is emptied. A saved search gets
// one placeholder per result, filled in by cellForIndex() when its cell is asked for. An ordinary
// folder is listed and sorted on a worker, and the entries come back through listingArrived(). It
// does not redraw the collection itself.
void SKPViewController::loadIcons()
{
    const bool includeReveal = Settings::shared().includeRevealInFinder();
    if (m_folderURL.isEmpty()) {
        m_images.clear();
        return;
    }
    if (isSmartFolder()) {
        // A live search keeps its results current: a listing shows the latest ones, and only a
        // level without a running search starts one.
        if (!m_query) {
            // Nothing to show yet: when results come, searchFinished() calls back into this
            // method, which then finds m_query set and builds the placeholders.
            startSearch();
            return;
        }
        // The search is running but has not delivered. The level keeps the entries it shows.
        if (!m_results)
            return;
        SKPItemEntries placeholders;
        // With three results and the reveal entry switched on, the list gets four entries, the
        // reveal entry last. resultIndexForDisplayIndex() relies on that layout.
        for (qsizetype i = 0; i < m_results->size(); ++i) {
            auto entry = std::make_shared<SKPItemEntry>();
            entry->name = QStringLiteral("Loading");
            placeholders.append(entry);
        }
        if (includeReveal)
            placeholders.append(SKPListing::revealInFinderEntry(revealIcon()));
        m_images = placeholders;
        return;
    }
    // Off the main thread: a large folder takes seconds to read, and a folder may never answer.
    const quint64 generation = ++m_listingGeneration;
    m_listing = true;
    if (m_listingCancel)
        m_listingCancel->store(true);
    // A new flag for each listing, not a reset of the old one: the earlier worker shares the old
    // flag and must go on seeing it set.
    m_listingCancel = std::make_shared<std::atomic_bool>(false);
    SKPIconLoader::cancelAtQuit(m_listingCancel);
    const std::shared_ptr<std::atomic_bool> cancel = m_listingCancel;
    // Folder, key and direction are copied here, on the calling thread, so that the worker does
    // not touch the level or the document.
    const QString folder = folderPath();
    const QString key = sortKey();
    const bool up = ascending();
    // Batches only fill an empty level; a level that shows its entries keeps them until the new list.
    const bool early = m_images.isEmpty();
    QPointer<SKPViewController> guard(this);
    // Called on the worker. The call is posted to the application object and not to the level, and
    // the guard is tested once it runs on the main thread, because the level may be deleted in the
    // meantime.
    const auto deliver = [guard, generation, includeReveal](SKPItemEntries entries, bool done, const QString &error) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app)
            return;
        QMetaObject::invokeMethod(app, [guard, generation, includeReveal, entries = std::move(entries), done, error]() mutable {
            if (guard)
                guard->listingArrived(generation, std::move(entries), done, error, includeReveal);
        }, Qt::QueuedConnection);
    };
    // The tag colours are fetched in the capture list, so that happens on the calling thread
    // before the task starts.
    SKPIconLoader::iconLoadingQueue().start([folder, key, up, early, deliver, cancel, tags = SKPListing::tagColorsOffMainThread()] {
        QString error;
        const auto progress = [&](const SKPItemEntries &soFar) {
            // Sorts a copy, leaving the lister's own list in its order. The batch holds everything
            // so far, as listingArrived() replaces the level's entries and does not append to
            // them.
            SKPItemEntries batch = soFar;
            SKPListing::sort(batch, key, up);
            deliver(std::move(batch), false, {});
        };
        std::optional<SKPItemEntries> listed =
            SKPListing::listFolder(folder, tags, &error, early ? progress : std::function<void(const SKPItemEntries &)>(), cancel.get());
        // A cancelled listing may be cut short, so neither its entries nor its error are
        // delivered.
        if (cancel->load())
            return;
        if (!listed) {
            deliver({}, true, error);
            return;
        }
        SKPListing::sort(*listed, key, up);
        deliver(std::move(*listed), true, {});
    });
}

// Takes a batch or the final list on the main thread. With `done` false more will follow, so
// m_listing stays set and sort() knows that it has to list again. A non-empty error empties the
// level.
void SKPViewController::listingArrived(quint64 generation, SKPItemEntries entries, bool done, const QString &error, bool includeReveal)
{
    if (generation != m_listingGeneration)
        return;
    ++m_entriesVersion;
    if (done)
        m_listing = false;
    if (!error.isEmpty()) {
        m_images.clear();
        // Once per level and reason: a folder that stays unreadable does not alert at every re-list.
        if (error != m_lastListingError) {
            // If three listings in a row fail with the same text, one alert is shown. A listing
            // that succeeds clears the text, so the same failure after that alerts again.
            m_lastListingError = error;
            alert(error);
        }
        reloadCollection();
        return;
    }
    if (done)
        m_lastListingError.clear();
    // The level holds the cache weakly, so it may be gone by now. An icon found here spares
    // cellForIndex() a load and lets the cell show its picture in the first redraw.
    std::shared_ptr<SKPIconCache> cache = m_iconCache.lock();
    if (cache && cache->count() > 0) {
        const int side = iconWidth();
        for (const SKPItemEntryPtr &entry : std::as_const(entries)) {
            if (!entry->icon.isNull())
                continue;
            if (std::optional<QImage> icon = cache->object(entry->url.toLocalFile()))
                entry->icon = icon->size() == QSize(side, side) ? *icon : icon->scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
    }
    // Added after the worker has sorted, so the entry stands last whatever the sort key. The
    // setting is the one read when the listing began, the same for its batches and its final list.
    if (includeReveal)
        entries.append(SKPListing::revealInFinderEntry(revealIcon()));
    m_images = std::move(entries);
    reloadCollection();
    // A reconcile that was put off waits for the final list, not for a batch, and does not start
    // beside one that is running. The flag is cleared first, so one request starts one run.
    if (done && m_reconcileAgain && !m_reconciling) {
        m_reconcileAgain = false;
        startReconcile();
    }
}

// Safe to call from the main thread too, but the job is queued in any case and runs on a later
// turn, not before this method returns. It is dropped when the level has gone.
void SKPViewController::onMainThread(std::function<void(SKPViewController &)> job)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QPointer<SKPViewController> guard(this);
    QMetaObject::invokeMethod(app, [guard, job = std::move(job)] {
        if (guard)
            job(*guard);
    }, Qt::QueuedConnection);
}

// Applies the document's present key and direction. A fully listed folder is sorted in place,
// which keeps its loaded icons and does not read the disk; the other two cases have to start over.
void SKPViewController::sort()
{
    if (isSmartFolder()) {
        // The query sorts; a new order is a new search.
        stopSearch();
        // Starts a new search because stopSearch() has cleared m_query. With the query still set,
        // it would just build placeholders from the old results.
        loadIcons();
        reloadCollection();
        return;
    }
    if (m_listing) {
        // The running listing sorts by the old key: list again.
        loadIcons();
        return;
    }
    ++m_entriesVersion;
    SKPListing::sort(m_images, sortKey(), ascending());
    reloadCollection();
}

// For an ordinary folder the redraw here still shows the old entries; the new ones are drawn when
// listingArrived() gets them. For a saved search with results, the placeholders are ready at once.
void SKPViewController::reloadIconsAndReloadData()
{
    loadIcons();
    reloadCollection();
}

// ---- Saved searches

void SKPViewController::startSearch()
{
    if (!m_document)
        return;
    // The document may answer after this level is popped, so the callback holds a guard and not
    // the bare pointer.
    QPointer<SKPViewController> guard(this);
    m_document->searchSmartFolder(m_folderURL, [guard](platform::MetadataQuery *query) {
        if (guard)
            guard->searchFinished(query);
    });
    // The lock is held just long enough to read the pointer. The level remembers it to tell its
    // own search from one that another level starts on the same document.
    m_query = m_document->lockQuery(true);
    (void)m_document->lockQuery(false);
    const QString problem = m_document->smartFolderProblem();
    if (!problem.isEmpty()) {
        // The level keeps what it showed, and says why nothing new comes.
        qCWarning(lcFolderPopup).noquote() << QStringLiteral("the saved search could not run: %1").arg(problem);
        setNotices({QStringLiteral("This saved search cannot run: %1.").arg(problem)});
        return;
    }
    if (m_query) {
        // Notes can change while the search runs. The call below shows those that were there
        // before the connection was made.
        connect(m_query, &platform::MetadataQuery::notesChanged, this, &SKPViewController::updateNotices);
        updateNotices();
    }
}

void SKPViewController::stopSearch()
{
    if (m_query && m_document) {
        // Only the level whose search the document runs stops it.
        platform::MetadataQuery *running = m_document->lockQuery(true);
        (void)m_document->lockQuery(false);
        if (running == m_query)
            m_document->stopSmartFolderSearch();
    }
    // A null query makes the next loadIcons() start a new search, and makes searchFinished()
    // ignore a late answer from the old one.
    m_query = nullptr;
}

// Brings results into the level, and may run more than once for a live search. It stores them and
// calls loadIcons() by way of the reload, which turns them into placeholders. An answer from a
// query other than this level's is ignored.
void SKPViewController::searchFinished(platform::MetadataQuery *query)
{
    if (!m_document || query != m_query)
        return;
    // The count and the results are read under the document's query lock.
    platform::MetadataQuery *locked = m_document->lockQuery(true);
    platform::MetadataQuery::Results results = locked ? locked->results() : platform::MetadataQuery::Results();
    (void)m_document->lockQuery(false);
    if (!results)
        return;
    m_results = std::move(results);
    updateNotices();
    reloadIconsAndReloadData();
}

void SKPViewController::updateNotices()
{
    // Without a query the notices stay as they are, so a message from startSearch() that the
    // search could not run is not wiped out.
    if (m_query)
        setNotices(m_query->notes());
}

void SKPViewController::setNotices(const QStringList &notices)
{
    m_notices = notices;
    // The label exists in saved searches alone; for other folders the text is just stored. Hidden,
    // the label takes no room in the layout.
    if (!m_noticeField)
        return;
    m_noticeField->setText(notices.join(u'\n'));
    m_noticeField->setVisible(!notices.isEmpty());
}

// Turns a cell's position into a position in m_results, which is read backwards for descending
// order. With five results and the reveal entry, n is 6: cell 0 gives 6 - 0 - 2 = 4, the last
// result, and cell 4 gives 0. Without the reveal entry n is 5, and cell 0 gives 5 - 0 - 1 = 4
// again.
int SKPViewController::resultIndexForDisplayIndex(int index) const
{
    if (ascending())
        return index;
    const int n = int(m_images.size());
    const bool revealLast = n > 0 && m_images.last()->isRevealInFinder();
    return revealLast ? n - index - 2 : n - index - 1;
}

// Fills a placeholder in place from the result at `index`, an index into m_results and not a cell
// position. The collection sees the change at the next redraw.
void SKPViewController::loadResult(int index, const SKPItemEntryPtr &entry)
{
    // A negative index can come from the conversion above: in descending order the reveal entry of
    // a six-entry list, cell 5, gives 6 - 5 - 2 = -1.
    if (index < 0 || index >= int(m_images.size()))
        return;
    if (!m_results || index >= m_results->size()) {
        qCWarning(lcFolderPopup).noquote() << QStringLiteral("SKPViewController loadMDItemAsynchronously 767");
        return;
    }
    const platform::SavedSearchResult &result = m_results->at(index);
    if (result.path.isEmpty()) {
        entry->icon = SKPImages::named(QStringLiteral("AccessDenied"));
        entry->name = localized(QStringLiteral("Access Denied"));
        // This URL is no local file, so cellForIndex() does not try to load a file icon for the
        // entry.
        entry->url = QUrl(QStringLiteral("accessdenied:"));
        if (m_dimInaccessibleIcon)
            entry->inaccessible = true;
        scheduleReload();
        return;
    }
    // Set before the icon load below, which takes the entry's URL as the file to load.
    entry->url = QUrl::fromLocalFile(result.path);
    entry->name = result.displayName.isEmpty() ? QFileInfo(result.path).fileName() : result.displayName;
    entry->colors = SKPListing::tagColors(entry->url);
    // Asks the system whether this user may read the file, following links. The call is made just
    // when dimming is switched on.
    if (m_dimInaccessibleIcon)
        entry->inaccessible = ::access(QFile::encodeName(result.path).constData(), R_OK) != 0;
    QPointer<SKPViewController> guard(this);
    SKPIconLoader::loadIconAsynchronously(entry->url, iconPixels(), entry, this, m_iconCache, [guard] {
        if (guard)
            guard->scheduleReload();
    });
}

// ---- Opening and going back

QRectF SKPViewController::toScreen(const QRectF &collectionRect) const
{
    QWidget *grid = m_collection ? m_collection->widget() : nullptr;
    if (!grid)
        return collectionRect;
    return QRectF(grid->mapToGlobal(collectionRect.topLeft()), collectionRect.size());
}

// Goes by way of the window, because mapTo() needs an ancestor of the grid as its target. A point
// at (30, 80) in the window, with the navigation view at (10, 20), becomes (20, 60). The grid has
// to be in the navigation view's window when this is called.
QRectF SKPViewController::toNavigationView(const QRectF &collectionRect) const
{
    QWidget *grid = m_collection ? m_collection->widget() : nullptr;
    QWidget *navigationView = m_navigation ? m_navigation->view() : nullptr;
    if (!grid || !navigationView)
        return collectionRect;
    return QRectF(grid->mapTo(navigationView->window(), collectionRect.topLeft()), collectionRect.size())
        .translated(-navigationView->mapTo(navigationView->window(), QPoint(0, 0)));
}

// Opens a file, or shows the folder in the file manager for the reveal entry. An item without an
// entry is ignored.
void SKPViewController::openFile(const QString &path, const SKPItemInfo &info)
{
    if (!info.dictionary)
        return;
    m_openingItemPath = info.dictionary->url;
    if (info.dictionary->isRevealInFinder()) {
        platform::Workspace::revealInFileManager(folderPath());
        return;
    }
    // The desktop's opener follows links itself; what it answers is not used.
    (void)platform::Workspace::openFile(path);
    // Frame and icon are taken now and kept by value, since the entries may be replaced before the
    // timer fires.
    const QRectF rect = toScreen(info.itemFrameValue.value_or(QRectF()));
    const QImage icon = info.dictionary->icon;
    QPointer<SKPViewController> guard(this);
    m_openTimer.start(kOpenTransitionDelay, [guard, rect, icon] {
        if (guard)
            guard->showTransition(rect, icon, false);
    });
}

// Pushes a new level for `path` onto the navigation stack. The entry's URL is remembered first, so
// that didAppearFromPop() can find the entry again when the new level is popped.
void SKPViewController::openFolder(const QString &path, const SKPItemInfo &info)
{
    m_openingItemPath = info.dictionary ? info.dictionary->url : QUrl::fromLocalFile(path);
    SKPNavigationController *navigation = m_navigation;
    if (!navigation)
        return;
    auto level = std::make_unique<SKPViewController>(QUrl::fromLocalFile(path), m_document, m_iconCache);
    // A repair in any level refreshes the item's tab through the root's connection.
    connect(level.get(), &SKPViewController::contentsMoved, this, &SKPViewController::contentsMoved);
    // A change in a folder open above this one is a change inside this folder too.
    connect(level.get(), &SKPViewController::folderChangedOnDisk, this, [this] {
        fileModifiedAtPath();
        emit folderChangedOnDisk();
    });
    if (m_view)
        level->view()->setGeometry(m_view->geometry());
    level->reloadCollection();
    if (m_collection)
        m_collection->hideTooltip();
    // This frame and the transition below need the view still in its window. Once the view is
    // detached, its grid no longer maps into the navigation view, and showTransition() finds no
    // visible window.
    const QRectF inNavigation = toNavigationView(info.itemFrameValue.value_or(QRectF()));
    showTransition(toScreen(info.itemFrameValue.value_or(QRectF())), info.dictionary ? info.dictionary->icon : QImage(), false);
    if (m_view) {
        m_view->hide();
        // Takes the view out of the navigation view without deleting it: m_view still owns it, for
        // the time this level is on top again.
        m_view->setParent(nullptr);
    }
    // The raw pointer is kept because the push moves ownership to the navigation controller and
    // leaves `level` empty.
    SKPViewController *pushed = level.get();
    navigation->pushViewController(std::move(level), inNavigation);
    if (pushed->m_collection)
        pushed->m_collection->justPushed();
}

// Finds the entry the popped level was opened from, plays the shrinking transition onto it and
// answers its frame for the controller's animation. The answer is empty when the entry is no
// longer listed or there is no collection.
std::optional<QRectF> SKPViewController::didAppearFromPop()
{
    // A saved search opened from this level took the document's query: search again.
    if (isSmartFolder() && !m_query)
        reloadIconsAndReloadData();
    std::optional<QRectF> answer;
    for (int i = 0; i < m_images.size(); ++i) {
        // Entries without a URL are passed over: search placeholders would otherwise match an
        // empty m_openingItemPath.
        if (!m_images.at(i)->hasURL() || m_images.at(i)->url != m_openingItemPath)
            continue;
        if (m_collection) {
            const QRectF rect = m_collection->frameForItemAtIndex(i);
            showTransition(toScreen(rect), m_images.at(i)->icon, true);
            m_collection->scrollRectToVisible(rect);
            answer = toNavigationView(rect);
        }
        break;
    }
    if (m_collection) {
        if (QWidget *grid = m_collection->widget())
            grid->setFocus();
        m_collection->sendHighlightFrameToBack();
    }
    return answer;
}

void SKPViewController::didAppearByPush()
{
    if (m_collection && m_collection->widget())
        m_collection->widget()->setFocus();
}

void SKPViewController::willDisappearFromPop()
{
    // A transition still waiting from openFile() would otherwise start for a level that is being
    // removed.
    m_openTimer.stop();
}

// The pop waits for kBackDelay. Popping here directly could destroy this level, and its button
// with it, while the button is still sending its clicked signal.
void SKPViewController::back()
{
    QPointer<SKPNavigationController> navigation(m_navigation);
    m_backTimer.start(kBackDelay, [navigation] {
        if (navigation)
            navigation->popViewController();
    });
}

// Pops `count` levels one after another: a count of 3 pops at 0, 1 and 2 times kCloseStep. The
// steps hold the navigation controller and not this level, which may itself be among the first to
// go. The controller ignores pops once the root alone is left.
void SKPViewController::closeViewControllers(int count)
{
    // All on the navigation controller of this moment, skipped when it has gone meanwhile.
    QPointer<SKPNavigationController> navigation(m_navigation);
    for (int k = 0; k < count; ++k) {
        platform::Clock::current().schedule(k * kCloseStep, [navigation] {
            if (navigation)
                navigation->popViewController();
        });
    }
}

// Plays the icon in a small window of its own above the popup. Opening (`fadeIn` false) grows it
// and fades it out; coming back runs the other way. Nothing is shown without a visible window or
// an image.
void SKPViewController::showTransition(const QRectF &screenRect, const QImage &image, bool fadeIn)
{
    QWidget *window = m_view ? m_view->window() : nullptr;
    if (!window || !window->isVisible() || image.isNull() || QGuiApplication::platformName() == u"offscreen")
        return;
    if (m_transitionWindow)
        m_transitionWindow->deleteLater();
    const QRect iconFrame = GridCollectionViewCell::iconFrameForBounds(screenRect, listMode()).toAlignedRect();
    auto *transition = new QLabel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput
                                               | Qt::WindowDoesNotAcceptFocus);
    transition->setAttribute(Qt::WA_TranslucentBackground);
    transition->setAttribute(Qt::WA_ShowWithoutActivating);
    transition->setScaledContents(true);
    transition->setPixmap(QPixmap::fromImage(image));
    // A 64 by 64 icon at (200, 200) grows to 264 by 264 at (100, 100), so the centre stays in
    // place.
    const QRect large = iconFrame.adjusted(-100, -100, 100, 100);
    // Placed at the start of the animation before it is shown, so that it does not flash up
    // elsewhere.
    transition->setGeometry(fadeIn ? large : iconFrame);
    transition->show();
    m_transitionWindow = transition;
    // A child of the window, so the animations go with it when it is deleted, at the end or
    // because a newer transition replaces it.
    auto *group = new QParallelAnimationGroup(transition);
    auto *frame = new QPropertyAnimation(transition, "geometry", group);
    frame->setDuration(int(kTransitionDuration * 1000));
    frame->setStartValue(fadeIn ? large : iconFrame);
    frame->setEndValue(fadeIn ? iconFrame : large);
    auto *fade = new QPropertyAnimation(transition, "windowOpacity", group);
    fade->setDuration(int(kTransitionDuration * 1000));
    fade->setStartValue(fadeIn ? 0.0 : 1.0);
    fade->setEndValue(fadeIn ? 1.0 : 0.0);
    group->addAnimation(frame);
    group->addAnimation(fade);
    connect(group, &QAbstractAnimation::finished, transition, &QObject::deleteLater);
    group->start();
}

// ---- Drops

int SKPViewController::dropFiles(const QStringList &paths, const QString &target, int operationMask, bool moveAllowed)
{
    // An empty target means the folder of this level. The method returns how many items were put
    // in place, which is less than the number of paths when some fail.
    QString destinationFolder = target.isEmpty() ? folderPath() : target;
    if (destinationFolder.isEmpty())
        return 0;
    const QFileInfo targetInfo(destinationFolder);
    // A link is followed to its folder. A broken link has an empty canonical path and keeps its
    // own, which then fails the folder test below.
    if (targetInfo.isSymLink() && !targetInfo.canonicalFilePath().isEmpty())
        destinationFolder = targetInfo.canonicalFilePath();
    const QFileInfo resolved(destinationFolder);
    if (resolved.suffix().toLower() == u"desktop" && resolved.isFile()) {
        if (!isTrustedLauncher(destinationFolder)) {
            qCWarning(lcFolderPopup).noquote() << QStringLiteral("%1 is no installed application; nothing is opened").arg(destinationFolder);
            return 0;
        }
        if (const std::optional<platform::DesktopApplication> app = platform::DesktopEntry::read(destinationFolder)) {
            // The application is started once for each dropped path, not once with all of them.
            for (const QString &path : paths)
                (void)platform::DesktopEntry::open(*app, path);
        }
        // Nothing was put into a folder, so the count is 0 and there is no sound or reload.
        return 0;
    }
    if (!resolved.isDir() || SKPListing::isPackage(destinationFolder))
        return 0;
    int succeeded = 0;
    for (const QString &path : paths) {
        const QFileInfo source(path);
        // Chosen inside the loop, after the items before it have landed, so that the names they
        // took can be counted as used.
        const QString destination = KTPath::uniquePathForFolder(destinationFolder + u'/' + source.fileName());
        QString error;
        bool ok = false;
        // A folder never goes into itself or below itself: the copy would not end.
        if (source.isDir() && !source.isSymLink() && SKPListing::isInside(QFileInfo(destinationFolder).canonicalFilePath(), source.canonicalFilePath())) {
            // Dropping /data/a onto /data/a/b ends here. `ok` stays false, so this item is
            // reported below and the remaining paths still go on.
            error = QStringLiteral("“%1” cannot be put inside itself.").arg(source.fileName());
        } else if (operationMask & Copy || !moveAllowed) {
            // Copying comes first when the mask also offers other operations, and it is the choice
            // for any mask when moving is not allowed.
            qCInfo(lcFolderPopup) << "copy";
            ok = platform::FileOperations::copyItem(path, destination, &error);
        } else if (operationMask & Link) {
            qCInfo(lcFolderPopup) << "link";
            // A symbolic link stores the path it is given, and a relative one would be looked up
            // from the link's own folder, so the source is made absolute.
            ok = QFile::link(source.absoluteFilePath(), destination);
            if (!ok) {
                error = QStringLiteral("A link to “%1” could not be made.").arg(source.fileName());
                qCWarning(lcFolderPopup).noquote() << QStringLiteral("err %1").arg(error);
            }
        } else {
            // Reached when moving is allowed and the mask holds neither Copy nor Link.
            qCInfo(lcFolderPopup) << "move";
            ok = platform::FileOperations::moveItem(path, destination, &error);
        }
        if (ok)
            ++succeeded;
        else
            alert(error);
    }
    // Done once after the loop, however many items landed. A drop in which everything failed
    // leaves the level as it was.
    if (succeeded > 0) {
        QApplication::beep();
        fileModifiedAtPath(destinationFolder);
        reloadIconsAndReloadData();
    }
    return succeeded;
}
