// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/access/ktaliassolverwindowcontroller.h"

#include "core/access/filesandfoldersdialog.h"
#include "core/access/ktaliassolvertablemodel.h"
#include "core/controller/ktdocumentcontroller.h"
#include "core/documents/ktdocument.h"
#include "platform/base/standardpaths.h"
#include "platform/data/bundle.h"
#include "platform/files/bookmark.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "platform/windows/windowlevel.h"

#include "ui_ktaliassolverwindowcontroller.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLoggingCategory>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// Shows the folders of the folder items next to the files and folders the user granted, and holds
// the bookmarks and started accesses behind those grants. The constructor loads the stored grants,
// starts access to those that resolve and fills the table. The add button, a drop and addFileAt()
// all end in addGrantsForPaths(), and removeFile() undoes it: both change m_grants, write the
// whole list to the user defaults and reload the table. Table selections are turned back into
// positions in m_grants, so each change of that list needs a reload. An access lasts until its
// grant is removed or the window is destroyed.
Q_LOGGING_CATEGORY(lcAccess, "skiffpane.core.access")

const QString kDamagedBookmarksKey = QStringLiteral("KTAliasSolverWindowControllerBookmarks-damaged");

// Both arguments are read as Latin-1, so a literal with UTF-8 characters outside ASCII would come
// out garbled.
QString text(const char *key, const char *fallback)
{
    return platform::Bundle::main().localizedString(QLatin1String(key), QLatin1String(fallback));
}

// The canonical form of a path that need not exist: its deepest existing ancestor resolved
// (links and all), the missing rest appended as written.
QString canonicalForm(const QString &path)
{
    // Cleaning also drops a trailing slash; with it, the first part cut off below would be empty.
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList missing;
    while (true) {
        // Qt returns an empty canonical path for an item that does not exist, which sends the loop
        // one folder up.
        const QString canonical = QFileInfo(existing).canonicalFilePath();
        if (!canonical.isEmpty()) {
            QString result = canonical;
            // The missing parts were collected deepest first, so they are put back in reverse.
            // With "link" leading to /srv and no "x" in it, /data/link/x/y.txt collects "y.txt",
            // then "x", and gives /srv/x/y.txt. The slash test matters when a link leads to the
            // root, which already ends in one.
            for (auto it = missing.crbegin(); it != missing.crend(); ++it)
                result += (result.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + *it;
            return result;
        }
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        // Only the root is left above the missing parts, so there was no link to follow and the
        // cleaned path is the answer.
        if (slash <= 0)
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
        missing.append(existing.mid(slash + 1));
        existing = existing.left(slash);
    }
}

// May point to a controller made by sharedController() or to one registered from outside; the
// destructor clears it when it still points to the dying object.
KTAliasSolverWindowController *s_shared = nullptr;

} // namespace

KTAliasSolverWindowController *KTAliasSolverWindowController::sharedController()
{
    if (!s_shared) {
        // Only a controller made here is tied to the end of the application; a registered one
        // keeps the lifetime its owner gives it.
        s_shared = new KTAliasSolverWindowController;
        // A window cannot outlive the application object: it goes when the event loop ends.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, s_shared, &QObject::deleteLater);
    }
    return s_shared;
}

// Swaps the pointer and deletes nothing. After nullptr, the next sharedController() call makes a
// new controller.
void KTAliasSolverWindowController::setSharedController(KTAliasSolverWindowController *controller)
{
    s_shared = controller;
}

// `defaults` is kept as a plain pointer and used again at every store, so it must outlive the
// window.
KTAliasSolverWindowController::KTAliasSolverWindowController(platform::UserDefaults *defaults, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::KTAliasSolverWindowController>()), m_defaults(defaults)
{
    m_ui->setupUi(this);
    setWindowTitle(text("KTAliasSolverTitle", "Accessible Folders"));
    m_ui->descriptionLabel->setText(accessibleFoldersDetailedDescription());

    m_model = new KTAliasSolverTableModel(this);
    m_ui->tableView->setModel(m_model);
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_ui->tableView->setAcceptDrops(true);
    // Drops on an item view arrive at its viewport, so the viewport has to accept them too.
    m_ui->tableView->viewport()->setAcceptDrops(true);
    // The place of a drop has no meaning, since new grants are appended at the end.
    m_ui->tableView->setDropIndicatorShown(false);
    m_ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(m_ui->addButton, &QPushButton::clicked, this, &KTAliasSolverWindowController::addFile);
    connect(m_ui->removeButton, &QPushButton::clicked, this, &KTAliasSolverWindowController::removeFile);
    connect(this, &KTAliasSolverWindowController::selectedIndexesChanged, this,
            &KTAliasSolverWindowController::updateRemoveButton);
    // Connected before the first reloadData() below, so that a reset it causes is already caught.
    // Qt::UniqueConnection keeps repeated resets from stacking connections; it works only with a
    // member function as the slot, so updateRemoveButton must not become a lambda here.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // A reset may bring a new selection model.
        connect(m_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &KTAliasSolverWindowController::updateRemoveButton, Qt::UniqueConnection);
        updateRemoveButton();
    });

    connect(m_model, &KTAliasSolverTableModel::pathsDropped, this,
            [this](const QStringList &paths) { addGrantsForPaths(paths); });

    // Must come before reloadData(), which hands the loaded bookmarks to the table model.
    loadGrants();
    reloadData();
}

KTAliasSolverWindowController::~KTAliasSolverWindowController()
{
    // Ends one access for each grant that started one; a grant that did not resolve has an empty
    // path and nothing to end.
    for (const Grant &grant : std::as_const(m_grants)) {
        if (!grant.accessedPath.isEmpty())
            platform::Bookmark::stopAccessing(grant.accessedPath);
    }
    // Another controller may have been registered meanwhile, and its registration must stay.
    if (s_shared == this)
        s_shared = nullptr;
}

// Reads all grants or none: a single array item that is not data makes the whole stored value
// count as damaged.
void KTAliasSolverWindowController::loadGrants()
{
    platform::UserDefaults &defaults = m_defaults ? *m_defaults : platform::UserDefaults::standard();
    const QVariant stored = defaults.objectForKey(kBookmarksKey);
    if (!stored.isValid())
        return;
    QString error;
    // The stored value is data that itself holds an encoded property list, so it is unwrapped,
    // decoded and checked as an array in turn; a failed step leaves the later ones empty.
    const std::optional<QByteArray> data = platform::plistData(stored);
    const std::optional<QVariant> plist = data ? platform::readPropertyList(*data, &error) : std::nullopt;
    const std::optional<QVariantList> items = plist ? platform::plistArray(*plist) : std::nullopt;
    const bool allData = items && std::all_of(items->cbegin(), items->cend(), [](const QVariant &item) {
        return platform::plistData(item).has_value();
    });
    if (!allData) {
        if (error.isEmpty())
            error = QStringLiteral("not an array of bookmark data");
        qCWarning(lcAccess) << "The stored folder grants cannot be read; starting without them:" << error;
        // The defaults are not touched here. The unreadable value stays under its key until
        // storeGrants() first has something to write.
        m_damagedStore = stored;
        return;
    }
    for (const QVariant &item : *items) {
        Grant grant{item.toByteArray(), {}};
        startAccess(grant);
        m_grants.append(grant);
    }
}

// A bookmark that does not resolve keeps its grant with an empty accessedPath. It stays listed and
// stored, and loadGrants() tries it again at the next start.
void KTAliasSolverWindowController::startAccess(Grant &grant)
{
    if (const std::optional<platform::ResolvedBookmark> resolved = platform::Bookmark::resolve(grant.data)) {
        platform::Bookmark::startAccessing(resolved->path);
        grant.accessedPath = resolved->path;
    }
}

void KTAliasSolverWindowController::storeGrants()
{
    platform::UserDefaults &defaults = m_defaults ? *m_defaults : platform::UserDefaults::standard();
    QVariantList items;
    for (const Grant &grant : std::as_const(m_grants))
        items.append(grant.data);
    QString error;
    const std::optional<QByteArray> data = platform::writePropertyList(items, platform::PlistFormat::Binary, &error);
    // Returning before any write leaves the previously stored list, and a damaged one, as they
    // were.
    if (!data) {
        qCWarning(lcAccess) << "The folder grants cannot be encoded; kept for this run only:" << error;
        return;
    }
    // The order matters: setting the old value aside after the write below would leave a gap in
    // which a crash loses it.
    if (m_damagedStore) {
        // What could not be read is set aside, not lost, before the first replacement.
        defaults.setObject(*m_damagedStore, kDamagedBookmarksKey);
        m_damagedStore.reset();
    }
    defaults.setObject(*data, kBookmarksKey);
}

void KTAliasSolverWindowController::openWindow()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        // Only the position changes; the window keeps its size and is centred in the part of the
        // screen free of panels.
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        setGeometry(frame);
    }
    // Creates the native window now; before that, windowHandle() may be null and the level could
    // not be set ahead of show().
    winId();
    if (QWindow *window = windowHandle())
        platform::setWindowLevel(window, platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal) + 1);
    show();
    raise();
    activateWindow();
    reloadData();
}

void KTAliasSolverWindowController::addFile()
{
    addFileAt(QString());
}

// `path` only picks the start folder and the message. What gets granted is what the user chooses,
// which may be something else.
void KTAliasSolverWindowController::addFileAt(const QString &path)
{
    QString startFolder = platform::StandardPaths::dialogStartFolder();
    QString message;
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        startFolder = info.absolutePath();
        message = text("Select File to allow %@", "Select File to allow %@")
                      .replace(QStringLiteral("%@"), info.fileName());
    }
    // The chooser may answer after this window is gone, so the callback holds a guarded pointer.
    // The choice is still remembered then, but nothing is granted.
    const QPointer<KTAliasSolverWindowController> self(this);
    const auto done = [self](const QStringList &chosen) {
        if (!chosen.isEmpty())
            platform::StandardPaths::rememberDialogChoice(chosen.first());
        if (self)
            self->addGrantsForPaths(chosen);
    };
    if (m_chooser)
        m_chooser(this, startFolder, message, done);
    else
        FilesAndFoldersDialog::choose(this, startFolder, message, text("Select", "Select"), done);
}

// Does not look for duplicates: an item granted twice gets two entries, each with an access of its
// own to end.
int KTAliasSolverWindowController::addGrantsForPaths(const QStringList &paths)
{
    int added = 0;
    for (const QString &path : paths) {
        QString error;
        const std::optional<QByteArray> data = platform::Bookmark::create(path, &error);
        if (!data) {
            qCDebug(lcAccess) << "Not granting" << path << ":" << error;
            continue;
        }
        Grant grant{*data, {}};
        startAccess(grant);
        m_grants.append(grant);
        ++added;
    }
    // Stored once after the loop, so a drop of many items writes the defaults a single time.
    storeGrants();
    reloadData();
    return added;
}

void KTAliasSolverWindowController::removeFile()
{
    QList<int> positions = selectedIndexes();
    if (positions.isEmpty())
        return;
    // Highest position first, because each takeAt() shifts the later entries down. For positions 1
    // and 3, taking 1 first would move the grant at 3 to 2.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    for (const int position : std::as_const(positions)) {
        const Grant grant = m_grants.takeAt(position);
        if (!grant.accessedPath.isEmpty())
            platform::Bookmark::stopAccessing(grant.accessedPath);
    }
    storeGrants();
    Q_EMIT selectedIndexesChanged();
    reloadData();
    Q_EMIT selectedIndexesChanged();
}

// Resolves each bookmark anew instead of using accessedPath, so the answer follows its present
// location. The first match in the order granted wins, even if a later grant lies closer to
// `path`.
QUrl KTAliasSolverWindowController::bookmarkedURLForPath(const QString &path) const
{
    for (const Grant &grant : m_grants) {
        const std::optional<platform::ResolvedBookmark> resolved = platform::Bookmark::resolve(grant.data);
        if (resolved && pathIsCovered(path, resolved->path))
            return QUrl::fromLocalFile(resolved->path);
    }
    return {};
}

bool KTAliasSolverWindowController::pathIsCovered(const QString &path, const QString &grant)
{
    if (path.isEmpty() || grant.isEmpty())
        return false;
    const QString item = canonicalForm(path);
    const QString folder = canonicalForm(grant);
    // The root needs its own case: with a slash appended it would be "//", which no canonical path
    // starts with.
    if (folder == QLatin1String("/"))
        return true;
    // The appended slash keeps the match on whole components: /home/u/Notes covers
    // /home/u/Notes/a.rtf but not /home/u/Notes2.
    return item == folder || item.startsWith(folder + QLatin1Char('/'));
}

QString KTAliasSolverWindowController::accessibleFoldersDetailedDescription() const
{
    return text("accessibleFoldersDetailedDescription",
                "Folders and files listed here stay accessible to folder items. Drop items here or "
                "press + to add them.");
}

QList<QByteArray> KTAliasSolverWindowController::bookmarks() const
{
    QList<QByteArray> result;
    for (const Grant &grant : m_grants)
        result.append(grant.data);
    return result;
}

QList<int> KTAliasSolverWindowController::selectedIndexes() const
{
    QList<int> result;
    if (!m_ui->tableView->selectionModel())
        return result;
    for (const QModelIndex &index : m_ui->tableView->selectionModel()->selectedRows()) {
        // Rows that stand for folder items give a negative index and are left out, so only grants
        // can be removed.
        if (const int grant = m_model->grantIndexForRow(index.row()); grant >= 0)
            result.append(grant);
    }
    std::sort(result.begin(), result.end());
    return result;
}

// An empty function brings back the default, the folder items of the shared document controller.
void KTAliasSolverWindowController::setFolderItemsProvider(FolderItemsProvider provider)
{
    m_folderItems = std::move(provider);
    reloadData();
}

void KTAliasSolverWindowController::setFileChooser(FileChooser chooser)
{
    m_chooser = std::move(chooser);
}

QTableView *KTAliasSolverWindowController::tableView() const
{
    return m_ui->tableView;
}

void KTAliasSolverWindowController::updateRemoveButton()
{
    // Selecting only folder-item rows leaves the button off, since selectedIndexes() does not
    // count them.
    m_ui->removeButton->setEnabled(!selectedIndexes().isEmpty());
}

QStringList KTAliasSolverWindowController::documentControllerFolderItems()
{
    QStringList folders;
    KTDocumentController *controller = KTDocumentController::sharedDocumentController();
    if (!controller)
        return folders;
    for (KTDocument *document : controller->ktDocuments()) {
        // The folder is read through the model, so a folder item without one gets no row.
        if (document->fileType() != FolderDocumentType || !document->model())
            continue;
        // A folder that no longer resolves still has its row ("Unknown").
        folders.append(document->model()->folderURL().toLocalFile());
    }
    return folders;
}

void KTAliasSolverWindowController::reloadData()
{
    m_model->reload(m_folderItems ? m_folderItems() : documentControllerFolderItems(), bookmarks());
}
