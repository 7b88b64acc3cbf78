// SPDX-License-Identifier: GPL-3.0-or-later
#include "themes/ui/thememanagerwindowcontroller.h"

#include "framework/ktpath.h"
#include "platform/base/standardpaths.h"
#include "platform/data/bundle.h"
#include "settings/settings.h"
#include "themes/themeslog.h"
#include "platform/storage/filecoordinator.h"
#include "platform/windows/windowlevel.h"
#include "themes/characterthemeentry.h"
#include "themes/ktfilesync.h"
#include "themes/themefilesync.h"
#include "themes/thememanager.h"
#include "themes/themepictures.h"
#include "themes/ui/popover.h"
#include "themes/ui/themecollectionmodel.h"
#include "themes/ui/thememanagerscrollview.h"

#include "ui_thememanagerdetailview.h"
#include "ui_thememanagerhelpview.h"
#include "ui_thememanagerrenameview.h"
#include "ui_thememanagerwindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QListView>
#include <QMessageBox>
#include <QTreeView>
#include <QUrl>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <system_error>

namespace {

// Runs the theme manager window: it imports bundles into the custom themes folder, and renames or
// deletes the user's own ones through a popover. Changes on disk go through a FileCoordinator,
// then the library entry or the whole library is updated, the sync is told and the model is
// reloaded. The popover's actions share m_editingPath, which showPopover() sets and
// editingCollection() turns back into an entry each time. Dialogs, trash and sync come from a set
// of services, with defaults for those not supplied.
constexpr int kRowHeight = 44;
constexpr int kIconSide = 36;

ThemeManagerWindowController *g_shared = nullptr;

// Adapts the library's KTFileSync to the interface this controller calls, for when no sync service
// is passed in. It holds a reference, so the KTFileSync must outlive it.
class LibrarySync final : public ThemeFileSync
{
public:
    explicit LibrarySync(KTFileSync &sync) : m_sync(sync) {}
    void addFileToRemote(const QString &path) override { m_sync.addFileToRemote(path); }
    void renameFile(const QString &from, const QString &to) override { m_sync.renameFile(from, to); }
    void localFileDeleted(const QString &path) override { m_sync.localFileDeleted(path); }

private:
    KTFileSync &m_sync;
};

bool hasBundleExtension(const QString &path)
{
    // Only the part after the last dot counts, and it is lowercased first, so the constant must
    // itself be in lower case for anything to match.
    return QFileInfo(path).suffix().toLower() == ThemeManagerWindowController::bundleExtension;
}

// Moves `from` to `to` unless something lies at `to` already, even one made a moment ago.
bool renameExclusively(const QString &from, const QString &to, QString *reason)
{
    const QByteArray f = QFile::encodeName(from);
    const QByteArray t = QFile::encodeName(to);
    // The flag makes the kernel test and move in one step: if `to` exists, the call fails with
    // EEXIST and nothing is replaced. A plain rename could silently replace an empty folder.
    if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flag: the check and the move are no longer one step.
        if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
            // Set by hand so that the shared message below reports a taken name. The link test
            // beside exists() matters because exists() follows links and calls a dangling one
            // absent.
            errno = EEXIST;
        } else if (::rename(f.constData(), t.constData()) == 0) {
            return true;
        }
    }
    *reason = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

// Copies the bundle folder `from` into a new folder `to`, links as links: a bundle's link must
// never pull the file it points at into the themes folder.
bool copyBundle(const QString &from, const QString &to, QString *reason)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target(QFile::encodeName(to).toStdString());
    // create_directory answers false without an error when the folder is already there, so both
    // results are tested. Going on only with a folder made here keeps the copy from merging into
    // another bundle, and lets the clean-up below delete the whole target.
    if (!fs::create_directory(target, ec) || ec) {
        *reason = ec ? QString::fromStdString(ec.message()) : QString::fromLocal8Bit(std::strerror(EEXIST));
        return false;
    }
    fs::copy(fs::path(QFile::encodeName(from).toStdString()), target,
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        *reason = QString::fromStdString(ec.message());
        // The half copy is ours alone: leave no broken bundle behind.
        std::error_code ignored;
        // Passing an error code picks the overload that does not throw; the reason reported stays
        // that of the failed copy.
        fs::remove_all(target, ignored);
        return false;
    }
    return true;
}

// Blocks in a modal loop until the box is dismissed, so callers should hold nothing that others
// wait for.
void defaultShowError(QWidget *window, const QString &message, const QString &reason)
{
    QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), message, QMessageBox::Ok, window);
    box.setInformativeText(reason);
    box.exec();
}

} // namespace

void ThemeManagerWindowController::runBundlePanel(QWidget *window, const QString &message,
                                                  std::function<void(const QStringList &)> done)
{
    // A bundle is a folder chosen as one item: a folder dialog whose views allow several items.
    auto *dialog = new QFileDialog(window, message, platform::StandardPaths::dialogStartFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The loop below looks for the dialog's item views among its child widgets, which only Qt's
    // own dialog has.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ReadOnly);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    for (QAbstractItemView *view : dialog->findChildren<QAbstractItemView *>()) {
        if (qobject_cast<QListView *>(view) || qobject_cast<QTreeView *>(view))
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    // `finished` also comes when the dialog is cancelled, so `done` is called then too, with an
    // empty list.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        QStringList chosen;
        if (result == QDialog::Accepted) {
            // The next panel opens where this one was, beside the bundles.
            platform::StandardPaths::rememberDialogChoice(dialog->directory().absolutePath());
            for (const QString &path : dialog->selectedFiles()) {
                // Directory mode accepts ordinary folders as well, so those that are not bundles
                // are dropped here.
                if (hasBundleExtension(path))
                    chosen.append(path);
            }
        }
        done(chosen);
    });
    // Returns at once; the choice arrives later through `done`, and whatever that callback
    // captures must still be alive then.
    dialog->open();
}

namespace {

bool defaultMoveToTrash(const QString &path, QString *reason)
{
    QFile file(path);
    if (file.moveToTrash())
        return true;
    *reason = file.errorString();
    return false;
}

} // namespace

ThemeManagerWindowController::ThemeManagerWindowController(ThemeManager &manager, ThemeManagerServices services,
                                                           const QString &customFolder)
    : m_manager(manager)
    , m_services(std::move(services))
    , m_customFolder(customFolder)
{
    // Each service left empty gets its default, so the rest of the class calls them without
    // checking.
    if (!m_services.showError)
        m_services.showError = defaultShowError;
    if (!m_services.chooseBundles)
        m_services.chooseBundles = runBundlePanel;
    if (!m_services.moveToTrash)
        m_services.moveToTrash = defaultMoveToTrash;
    if (!m_services.sync) {
        // m_services.sync is a plain pointer; m_librarySync keeps the adapter alive behind it.
        m_librarySync = std::make_unique<LibrarySync>(m_manager.fileSync());
        m_services.sync = m_librarySync.get();
    }
    buildWindow();
    // Connected after buildWindow(), because the slot uses the popover, the model and the label
    // created there.
    connect(&m_manager, &ThemeManager::collectionsDidLoad, this, &ThemeManagerWindowController::collectionsDidLoad);
}

ThemeManagerWindowController::~ThemeManagerWindowController() = default;

ThemeManagerWindowController &ThemeManagerWindowController::shared()
{
    if (!g_shared) {
        // Made on first use, with the default services and the default themes folder.
        g_shared = new ThemeManagerWindowController(ThemeManager::sharedManager());
        // Widgets must go before the application object does.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] {
            delete g_shared;
            g_shared = nullptr;
        });
    }
    return *g_shared;
}

QWidget *ThemeManagerWindowController::window() const
{
    return m_window.get();
}

QString ThemeManagerWindowController::localized(const QString &key) const
{
    return platform::Bundle::main().localizedString(key);
}

QString ThemeManagerWindowController::customFolder() const
{
    // A folder passed to the constructor replaces the default one, for imports and renames alike.
    return m_customFolder.isEmpty() ? ThemeManager::defaultCustomThemesFolder() : m_customFolder;
}

void ThemeManagerWindowController::buildWindow()
{
    m_window = std::make_unique<QWidget>();
    m_ui = std::make_unique<Ui::ThemeManagerWindow>();
    m_ui->setupUi(m_window.get());
    m_window->setWindowTitle(localized(QStringLiteral("Themes")));
    m_ui->importButton->setText(localized(QStringLiteral("importButtonTitle")));

    m_model = new ThemeCollectionModel(m_manager, this);
    // Called here as well as after each load, since the library may have been loaded before this
    // controller began to listen.
    showRefusedBundles();
    ThemeManagerScrollView *table = m_ui->tableView;
    table->setModel(m_model);
    table->setImporter([this](const QString &path) { return importFileAtPath(path); });
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setDragEnabled(true);
    table->setDragDropMode(QAbstractItemView::DragDrop);
    // The model allows only moves, so a drag of rows has to propose one.
    table->setDefaultDropAction(Qt::MoveAction);
    // Drops land between rows instead of replacing the contents of the cell under the pointer.
    table->setDragDropOverwriteMode(false);
    table->setDropIndicatorShown(true);
    table->setShowGrid(false);
    table->setIconSize(QSize(kIconSide, kIconSide));
    table->setWordWrap(false);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    table->horizontalHeader()->setSectionResizeMode(ThemeCollectionModel::TitleColumn, QHeaderView::Stretch);
    table->horizontalHeader()->setSectionResizeMode(ThemeCollectionModel::OnColumn, QHeaderView::ResizeToContents);
    table->horizontalHeader()->setSectionResizeMode(ThemeCollectionModel::DetailColumn, QHeaderView::ResizeToContents);
    connect(table, &QAbstractItemView::clicked, this, [this, table](const QModelIndex &index) {
        // Clicks in the other columns only select or switch; the last column alone opens the
        // popover.
        if (index.column() != ThemeCollectionModel::DetailColumn)
            return;
        const QRect cell = table->visualRect(index);
        // visualRect() is in viewport coordinates, while the popover is placed by a rectangle on
        // the screen.
        showPopover(index.row(), QRect(table->viewport()->mapToGlobal(cell.topLeft()), cell.size()));
    });
    // A reset keeps the selection by collection key; a drop then selects the moved rows.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, [this, table] {
        // Row numbers may mean other collections after the reset, so the keys are noted while the
        // old rows can still be read.
        m_selectedKeys.clear();
        if (!table->selectionModel())
            return;
        for (const QModelIndex &i : table->selectionModel()->selectedRows())
            m_selectedKeys.append(i.data(ThemeCollectionModel::KeyRole).toString());
    });
    // Connected after setModel(), so it runs once the view's own reset has cleared the selection.
    // Connected earlier, it would have its work undone. Keys no longer present simply select
    // nothing.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this, table] {
        QItemSelection selection;
        for (int r = 0; r < m_model->rowCount(); ++r) {
            if (m_selectedKeys.contains(m_model->index(r, 0).data(ThemeCollectionModel::KeyRole).toString()))
                selection.select(m_model->index(r, 0), m_model->index(r, ThemeCollectionModel::ColumnCount - 1));
        }
        table->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    });
    connect(m_model, &ThemeCollectionModel::rowsDropped, this, &ThemeManagerWindowController::selectRows);
    connect(m_ui->importButton, &QPushButton::clicked, this, &ThemeManagerWindowController::importTheme);
    connect(m_ui->helpButton, &QToolButton::clicked, this, &ThemeManagerWindowController::showHelp);

    // One popover serves three contents, the details, the rename field and the help, exchanged
    // with setContent(). Each use sets its own behaviour, since the previous one may have left
    // another.
    m_popover = new Popover(m_window.get());
    m_detailView = new QWidget;
    m_detailUi = std::make_unique<Ui::ThemeManagerDetailView>();
    m_detailUi->setupUi(m_detailView);
    m_detailUi->renameButton->setText(localized(QStringLiteral("Rename Title")));
    m_detailUi->shareButton->setText(localized(QStringLiteral("Share")));
    m_detailUi->deleteButton->setText(localized(QStringLiteral("deleteButtonTitle")));
    // This desktop offers no sharing services for a folder.
    m_detailUi->shareButton->hide();
    connect(m_detailUi->renameButton, &QPushButton::clicked, this, &ThemeManagerWindowController::rename);
    connect(m_detailUi->deleteButton, &QPushButton::clicked, this, [this] { deleteCollection(); });

    m_renameView = new QWidget;
    m_renameUi = std::make_unique<Ui::ThemeManagerRenameView>();
    m_renameUi->setupUi(m_renameView);
    m_renameUi->newNameTitleLabel->setText(localized(QStringLiteral("renameHeader")));
    m_renameUi->cancelButton->setText(localized(QStringLiteral("Cancel")));
    m_renameUi->okButton->setText(localized(QStringLiteral("OK")));
    connect(m_renameUi->cancelButton, &QPushButton::clicked, m_popover, &QWidget::close);
    connect(m_renameUi->okButton, &QPushButton::clicked, this, &ThemeManagerWindowController::renameFromField);
    // Return in the field takes the same path as the OK button.
    connect(m_renameUi->renameField, &QLineEdit::returnPressed, this, &ThemeManagerWindowController::renameFromField);

    m_helpView = new QWidget;
    m_helpUi = std::make_unique<Ui::ThemeManagerHelpView>();
    m_helpUi->setupUi(m_helpView);
    m_helpUi->helpLabel->setText(localized(QStringLiteral("themeManagerHelp")));
}

void ThemeManagerWindowController::showWindow()
{
    // One above normal, as the preferences it is opened from: a normal window opens unseen behind
    // them, and so does the file dialog that belongs to it.
    platform::setWindowLevel(*m_window, platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal) + 1);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void ThemeManagerWindowController::showError(const QString &message, const QString &reason) const
{
    m_services.showError(m_window.get(), message, reason);
}

void ThemeManagerWindowController::selectRows(int first, int count)
{
    // Both corners are inclusive: first = 2 and count = 3 select rows 2 to 4, across all columns.
    // The count must be at least 1.
    QItemSelection selection(m_model->index(first, 0),
                             m_model->index(first + count - 1, ThemeCollectionModel::ColumnCount - 1));
    m_ui->tableView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void ThemeManagerWindowController::collectionsDidLoad()
{
    // The collection objects were replaced: a popover open on one of them acts on nothing now.
    m_popover->close();
    // Without a path editingCollection() answers null, so rename and delete do nothing until a
    // popover is opened on a row again.
    m_editingPath.clear();
    m_model->reload();
    showRefusedBundles();
}

void ThemeManagerWindowController::showRefusedBundles()
{
    QStringList lines;
    // Each line reads as the folder name without its extension, then the reason, as in "Night:
    // reason".
    for (const ThemeManager::RefusedBundle &refused : m_manager.refusedBundles())
        lines.append(QStringLiteral("%1: %2").arg(QFileInfo(refused.path).completeBaseName(), refused.reason));
    // Hidden again when a later load refuses nothing, so an old list does not linger.
    if (lines.isEmpty()) {
        m_ui->refusedLabel->hide();
        return;
    }
    m_ui->refusedLabel->setText(QStringLiteral("Not shown, too costly to draw:\n") + lines.join(u'\n'));
    m_ui->refusedLabel->show();
}

// Looks the entry up afresh by path on every call, because a library load replaces the entry
// objects and a kept pointer would dangle. Callers must check for null.
CharacterThemeEntry *ThemeManagerWindowController::editingCollection() const
{
    if (m_editingPath.isEmpty())
        return nullptr;
    return m_model->collectionAt(m_model->rowForPath(m_editingPath));
}

void ThemeManagerWindowController::importTheme()
{
    // The default panel returns before anything is chosen, so the imports run from the callback.
    // Each path is imported on its own: one that fails does not stop those after it, and a
    // cancelled panel passes none.
    m_services.chooseBundles(m_window.get(), localized(QStringLiteral("Please select a theme file and click Open")),
                             [this](const QStringList &paths) {
                                 for (const QString &path : paths)
                                     importFileAtPath(path);
                             });
}

// Checks the source, copies it into the custom folder, loads the copy, gives it a key of its own
// if needed and adds it to the library. True means that the collection is now listed. A wrong
// extension or a plain file is turned down without an alert; later failures show one.
bool ThemeManagerWindowController::importFileAtPath(const QString &path)
{
    if (!hasBundleExtension(path))
        return false;
    const QFileInfo source(path);
    if (!source.isDir()) {
        qCWarning(lcThemes) << "Not importing" << path << ": a theme bundle is a folder";
        return false;
    }
    const QString folder = customFolder();
    // The folder may not exist before the first import; mkpath() also succeeds when it is already
    // there.
    if (!QDir().mkpath(folder)) {
        showError(localized(QStringLiteral("ThemeImportFailed")).replace(QLatin1String("%@"), source.fileName()),
                  QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Set only once the manager has taken the entry, so it doubles as the sign of success. The
    // manager owns the object; this is just a view of it.
    CharacterThemeEntry *listed = nullptr;
    // The alert waits until the folder is free again: a modal loop must not hold the coordination.
    std::optional<QString> failure;
    platform::FileCoordinator coordinator;
    // The block captures locals by reference and its results are read straight after the call, so
    // it has to have finished by then.
    coordinator.coordinateWriting(
        QUrl::fromLocalFile(folder), platform::FileCoordinator::WritingOption::ForMerging, [&](const QUrl &url) {
            const QString destination = KTPath::uniquePathForFolder(QDir(url.toLocalFile()).filePath(source.fileName()));
            QString reason;
            // Judged on the source before copying, so a refused bundle leaves nothing to clean up.
            if (const auto refusal = ThemePictures::bundleRefusal(source.absoluteFilePath())) {
                qCWarning(lcThemes).noquote()
                    << QStringLiteral("Theme bundle %1 refused: %2").arg(source.absoluteFilePath(), *refusal);
                failure = QStringLiteral("The theme costs too much to draw: %1.").arg(*refusal);
                return;
            }
            if (!copyBundle(source.absoluteFilePath(), destination, &reason)) {
                failure = reason;
                return;
            }
            auto entry = std::make_unique<CharacterThemeEntry>();
            // Taken from the destination, not the source, because the unique path may carry a
            // different name.
            entry->setTitle(QFileInfo(destination).completeBaseName());
            entry->setPath(destination);
            entry->setEditable(true);
            // Loads the copy rather than the source, so what is checked is what the library will
            // use.
            if (!entry->loadTheme()) {
                qCWarning(lcThemes) << "The imported theme bundle" << destination << "holds no characters";
                // Said, not passed over in silence; and the copy, ours alone, goes: it would only be
                // skipped again at every start.
                std::error_code ignored;
                std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(destination).toStdString()), ignored);
                failure = QStringLiteral("It holds no theme that can be read; the log says what is wrong with it.");
                return;
            }
            const QList<CharacterThemeEntry *> existing = m_manager.collections();
            // Keys must differ: the on switch and the kept selection both go by key, so two
            // collections sharing one would be switched and selected together. Importing the same
            // bundle twice leads here.
            const bool repeated = std::any_of(existing.begin(), existing.end(),
                                              [&](const CharacterThemeEntry *e) { return e->key() == entry->key(); });
            if (repeated) {
                // A key of its own: the description file takes a UUID name.
                const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
                const QDir bundle(destination);
                // The key is the base name of the description file, so a new key means renaming
                // <key>.plist to <uuid>.plist inside the copy. The imported original stays as it
                // was.
                if (!renameExclusively(bundle.filePath(entry->key() + QStringLiteral(".plist")),
                                       bundle.filePath(uuid + QStringLiteral(".plist")), &reason)) {
                    failure = reason;
                    return;
                }
                // Changed only after the file has its new name, so that entry and disk agree.
                entry->setKey(uuid);
            }
            const QStringList disabled = Settings::shared().disabledCollectionPaths();
            // The stored list holds keys, and a collection is on unless its key is in it. A key
            // imported before and switched off therefore comes back switched off, while a new UUID
            // starts switched on.
            entry->setOn(!disabled.contains(entry->key()));
            // The entry is moved away here and must not be used afterwards; the sync is given the
            // path instead.
            listed = m_manager.appendCollection(std::move(entry));
            m_services.sync->addFileToRemote(destination);
        });
    // The coordinated block has returned by now, so the alert's modal loop keeps nobody waiting
    // for the folder.
    if (failure)
        showError(localized(QStringLiteral("ThemeImportFailed")).replace(QLatin1String("%@"), source.fileName()), *failure);
    if (listed) {
        // Reloaded first, so that the scroll below reaches the row of the appended collection.
        m_model->reload();
        m_ui->tableView->scrollToBottom();
    }
    return listed != nullptr;
}

// `anchor` is in screen coordinates. A row without an editable collection leaves the popover and
// m_editingPath untouched.
void ThemeManagerWindowController::showPopover(int row, const QRect &anchor)
{
    const CharacterThemeEntry *collection = m_model->collectionAt(row);
    // Built-in collections lie in the read-only installation: nothing to offer.
    if (!collection || !collection->isEditable())
        return;
    // The path is kept rather than the pointer, which a library load would leave dangling.
    m_editingPath = collection->path();
    m_popover->setBehavior(Popover::Behavior::Transient);
    m_popover->setContent(m_detailView, m_detailView->sizeHint());
    m_popover->showRelativeTo(anchor);
}

// Swaps the rename field into the popover that is already open. Cancel closes it, as do an
// accepted or unchanged name and a library load.
void ThemeManagerWindowController::rename()
{
    const CharacterThemeEntry *collection = editingCollection();
    if (!collection)
        return;
    m_popover->setBehavior(Popover::Behavior::ApplicationDefined);
    m_popover->setContent(m_renameView, m_renameView->sizeHint());
    // The stored title is shown because the typed text is later compared with it to tell whether
    // anything changed.
    m_renameUi->renameField->setText(collection->storedTitle());
    m_renameUi->renameField->selectAll();
    m_renameUi->renameField->setFocus();
}

// Turns typed text into a folder name without extension, or nothing if it cannot be one: " Night "
// gives "Night", while "   " and ".Night" are refused.
std::optional<QString> ThemeManagerWindowController::bundleNameFor(const QString &typed)
{
    const QString name = typed.trimmed();
    // Hidden bundles are skipped by listings, and "." and ".." are no folder of their own.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // Line feeds are dropped here; any other control character (a NUL would cut the path short)
    // refuses the name.
    QString clean = KTPath::safeFilename(name);
    // Tested again after cleaning, which may have left nothing usable of a name that was not empty
    // before.
    if (clean.trimmed().isEmpty() ||
        std::any_of(clean.begin(), clean.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        return std::nullopt;
    return clean;
}

// Moves the bundle folder to a name made from `text`, then brings entry, popover state, sync and
// table into line. False means that nothing was renamed, which includes text equal to the stored
// title.
bool ThemeManagerWindowController::performRename(const QString &text)
{
    CharacterThemeEntry *collection = editingCollection();
    if (!collection || !collection->isEditable() || text == collection->storedTitle())
        return false;
    const std::optional<QString> name = bundleNameFor(text);
    if (!name) {
        showError(localized(QStringLiteral("ThemeRenameInvalid")).replace(QLatin1String("%@"), text), {});
        return false;
    }
    const QString from = collection->path();
    QString to;
    QString reason;
    platform::FileCoordinator coordinator;
    coordinator.coordinateWriting(
        QUrl::fromLocalFile(customFolder()), platform::FileCoordinator::WritingOption::ForMerging,
        [&](const QUrl &url) {
            // The new path is worked out inside the coordinated block, and the exclusive rename
            // still guards against a folder appearing there in between.
            const QString target = KTPath::uniquePathForFolder(
                QDir(url.toLocalFile()).filePath(*name + QLatin1Char('.') + bundleExtension));
            if (renameExclusively(from, target, &reason))
                to = target;
        });
    // `to` is filled only after a successful move, so an empty one covers every way of failing.
    // Entry and sync are still untouched at this point.
    if (to.isEmpty()) {
        showError(localized(QStringLiteral("ThemeRenameFailed")).replace(QLatin1String("%@"), text), reason);
        return false;
    }
    // Read back from the real folder name, which can differ from the typed text after trimming,
    // cleaning or being made unique.
    collection->setTitle(QFileInfo(to).completeBaseName());
    collection->setPath(to);
    // Must follow the move, or editingCollection() would search for the old path and no longer
    // find the entry.
    m_editingPath = to;
    m_services.sync->renameFile(from, to);
    m_model->reload();
    return true;
}

void ThemeManagerWindowController::renameFromField()
{
    const CharacterThemeEntry *collection = editingCollection();
    const QString text = m_renameUi->renameField->text();
    // The order of the tests matters: a vanished collection or unchanged text closes the popover
    // without trying a rename. If performRename() fails, the popover stays open with the typed
    // text, ready to be corrected.
    if (!collection || text == collection->storedTitle() || performRename(text))
        m_popover->close();
}

// Moves the bundle to the trash and reads the library again. False means that nothing was deleted:
// either no editable collection is being edited, or the move failed, which is logged.
bool ThemeManagerWindowController::deleteCollection()
{
    const CharacterThemeEntry *collection = editingCollection();
    if (!collection || !collection->isEditable())
        return false;
    // Copied now, because the entry does not outlive the reload below, and the sync needs the path
    // after the folder is gone.
    const QString path = collection->path();
    bool trashed = false;
    platform::FileCoordinator coordinator;
    // Coordinates on the bundle itself rather than on the folder around it, since only the bundle
    // goes away.
    coordinator.coordinateWriting(QUrl::fromLocalFile(path), platform::FileCoordinator::WritingOption::ForDeleting,
                                  [&](const QUrl &url) {
                                      QString reason;
                                      trashed = m_services.moveToTrash(url.toLocalFile(), &reason);
                                      if (!trashed)
                                          qCWarning(lcThemes) << "Could not move" << url.toLocalFile()
                                                              << "to the Trash:" << reason;
                                  });
    if (!trashed)
        return false;
    m_popover->close();
    // Told only after the move succeeded, so that a failed one does not report a file as deleted.
    m_services.sync->localFileDeleted(path);
    // The whole library is read again instead of taking out one row; collectionsDidLoad() then
    // refreshes the table and the list of refused bundles.
    m_manager.loadThemes();
    m_manager.loadRecents();
    return true;
}

void ThemeManagerWindowController::showHelp()
{
    // Set again because rename() may have left the shared popover in its other behaviour.
    m_popover->setBehavior(Popover::Behavior::Transient);
    m_popover->setContent(m_helpView, m_helpView->sizeHint());
    QWidget *button = m_ui->helpButton;
    // The button's own origin is mapped to the screen, the coordinates in which showPopover() also
    // gives its anchor.
    m_popover->showRelativeTo(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
}
