// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ktaliassolverwindowcontroller.h"

#include "core/ui/filesandfoldersdialog.h"
#include "core/ui/ktaliassolvertablemodel.h"
#include "core/access/ktaliassolver.h"
#include "platform/base/standardpaths.h"
#include "platform/data/bundle.h"
#include "platform/windows/windowlevel.h"

#include "ui_ktaliassolverwindowcontroller.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

// Shows the grants of a KTAliasSolver and lets the user add and remove them. Changes run in a
// circle: buttons, drops and the chooser call the solver, its grantsChanged signal calls
// reloadData(), and that refills the table model from the solver's bookmarks. Each model reset
// then attaches the selection signal and refreshes the remove button. The constructor makes its
// connections before the first reloadData(), since that reset is what first attaches the selection
// signal.
QString text(const char *key, const char *fallback)
{
    return platform::Bundle::main().localizedString(QLatin1String(key), QLatin1String(fallback));
}

} // namespace

KTAliasSolverWindowController::KTAliasSolverWindowController(KTAliasSolver &grants, QWidget *parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::KTAliasSolverWindowController>()), m_grants(grants)
{
    m_ui->setupUi(this);
    setWindowTitle(text("KTAliasSolverTitle", "Accessible Folders"));
    m_ui->descriptionLabel->setText(accessibleFoldersDetailedDescription());

    m_model = new KTAliasSolverTableModel(this);
    m_ui->tableView->setModel(m_model);
    m_ui->tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_ui->tableView->setAcceptDrops(true);
    m_ui->tableView->viewport()->setAcceptDrops(true);
    // A drop counts for the whole table, so a marker between rows would promise a position that is
    // not used.
    m_ui->tableView->setDropIndicatorShown(false);
    m_ui->tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);

    connect(m_ui->addButton, &QPushButton::clicked, this, &KTAliasSolverWindowController::addFile);
    connect(m_ui->removeButton, &QPushButton::clicked, this, &KTAliasSolverWindowController::removeFile);
    connect(this, &KTAliasSolverWindowController::selectedIndexesChanged, this,
            &KTAliasSolverWindowController::updateRemoveButton);
    // Resetting clears the selection without a selectionChanged signal, so the button is updated
    // by hand. Qt::UniqueConnection stops repeated resets from stacking up connections; it works
    // with member functions but not with lambdas.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // A reset may bring a new selection model.
        connect(m_ui->tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &KTAliasSolverWindowController::updateRemoveButton, Qt::UniqueConnection);
        updateRemoveButton();
    });

    connect(m_model, &KTAliasSolverTableModel::pathsDropped, this,
            [this](const QStringList &paths) { m_grants.addGrantsForPaths(paths); });
    connect(&m_grants, &KTAliasSolver::grantsChanged, this, &KTAliasSolverWindowController::reloadData);

    reloadData();
}

// Defined here, where the Ui class is complete, because unique_ptr needs the full type to delete
// it.
KTAliasSolverWindowController::~KTAliasSolverWindowController() = default;

void KTAliasSolverWindowController::openWindow()
{
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        setGeometry(frame);
    }
    // Forces the native window into existence. Before the first show, windowHandle() would
    // otherwise be null and the level would not be set.
    winId();
    if (QWindow *window = windowHandle())
        platform::setWindowLevel(window, platform::CGWindowLevelForKey(platform::WindowLevelKey::Normal) + 1);
    show();
    raise();
    activateWindow();
    // No signal connected here reports a change of the folder items, so opening the window asks
    // for them afresh.
    reloadData();
}

void KTAliasSolverWindowController::addFile()
{
    addFileAt(QString());
}

void KTAliasSolverWindowController::addFileAt(const QString &path)
{
    QString startFolder = platform::StandardPaths::dialogStartFolder();
    QString message;
    if (!path.isEmpty()) {
        // For /data/in/report.txt the chooser starts in /data/in and the message names report.txt.
        const QFileInfo info(path);
        startFolder = info.absolutePath();
        message = text("Select File to allow %@", "Select File to allow %@")
                      .replace(QStringLiteral("%@"), info.fileName());
    }
    // The chooser can answer after this window is gone. The guarded pointer is null by then and no
    // grants are added, though the choice is still remembered for the next dialog.
    const QPointer<KTAliasSolverWindowController> self(this);
    const auto done = [self](const QStringList &chosen) {
        if (!chosen.isEmpty())
            platform::StandardPaths::rememberDialogChoice(chosen.first());
        if (self)
            self->m_grants.addGrantsForPaths(chosen);
    };
    if (m_chooser)
        m_chooser(this, startFolder, message, done);
    else
        FilesAndFoldersDialog::choose(this, startFolder, message, text("Select", "Select"), done);
}

void KTAliasSolverWindowController::removeFile()
{
    // Taken before the removal, since a reload of the table clears the selection.
    const QList<int> positions = selectedIndexes();
    if (positions.isEmpty())
        return;
    Q_EMIT selectedIndexesChanged();
    m_grants.removeGrants(positions);
    Q_EMIT selectedIndexesChanged();
}

QString KTAliasSolverWindowController::accessibleFoldersDetailedDescription() const
{
    return text("accessibleFoldersDetailedDescription",
                "Folders and files listed here stay accessible to folder items. Drop items here or "
                "press + to add them.");
}

QList<int> KTAliasSolverWindowController::selectedIndexes() const
{
    QList<int> result;
    if (!m_ui->tableView->selectionModel())
        return result;
    for (const QModelIndex &index : m_ui->tableView->selectionModel()->selectedRows()) {
        // Headers and folder items give -1 and are dropped, so the result holds positions in the
        // solver's list, not table rows.
        if (const int grant = m_model->grantIndexForRow(index.row()); grant >= 0)
            result.append(grant);
    }
    // selectedRows() promises no order; sorting makes a selection of grants 4 and 1 come out as 1,
    // 4.
    std::sort(result.begin(), result.end());
    return result;
}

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
    m_ui->removeButton->setEnabled(!selectedIndexes().isEmpty());
}

void KTAliasSolverWindowController::reloadData()
{
    // Grant rows follow the order of bookmarks(), and removeFile() hands those positions back to
    // the solver. The table must therefore be reloaded whenever the grants change, or a removal
    // would hit the wrong ones.
    m_model->reload(m_folderItems ? m_folderItems() : KTAliasSolver::documentControllerFolderItems(), m_grants.bookmarks());
}
