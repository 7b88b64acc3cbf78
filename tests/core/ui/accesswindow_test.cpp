// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ui/ktaliassolvertablemodel.h"
#include "core/ui/ktaliassolverwindowcontroller.h"
#include "platform/files/bookmark.h"
#include "platform/windows/windowlevel.h"
#include "tests/core/access/solverfixture.h"

#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Exercises the grants window through its table model, its selection and its add and remove
// actions, then checks the result both in the table and in the grants object behind it. In each
// test the grants object is made first and the controller is built on a reference to it, so it is
// also destroyed last. Rows added directly to the grants object show up in the model, which is why
// the tests can mix both routes. The selection helper turns grant numbers into table rows, so that
// tests need not know how many folder items come before them.
class AccessWindowTest : public skptest::GrantsTest
{
protected:
    static std::unique_ptr<KTAliasSolverWindowController> makeWindow(KTAliasSolver &grants)
    {
        return std::make_unique<KTAliasSolverWindowController>(grants);
    }
    static void selectGrantRows(KTAliasSolverWindowController &solver, const QList<int> &grants)
    {
        // The cast is unchecked, so the view must hold this model directly; a proxy model in
        // between would break it.
        auto *model = static_cast<KTAliasSolverTableModel *>(solver.tableView()->model());
        QItemSelection selection;
        for (int grant : grants) {
            // One row precedes the folder items and one separates them from the grants. With one
            // folder item, grants 0 and 2 are therefore rows 3 and 5.
            const QModelIndex index = model->index(model->folderItemCount() + 2 + grant, 0);
            selection.select(index, index);
        }
        // Both rows go in with one call, so the selection changes once; the signal count in the
        // removal test depends on it. Select without Clear adds to what is already selected.
        solver.tableView()->selectionModel()->select(selection, QItemSelectionModel::Select);
    }
};

} // namespace

TEST_F(AccessWindowTest, RowsListFolderItemsThenGrantsAndOnlyGrantsSelect)
{
    auto grants = makeGrants();
    auto solver = makeWindow(*grants);
    const QString home = QDir::homePath() + QStringLiteral("/Notes Folder");
    solver->setFolderItemsProvider([&] { return QStringList{home, m_a}; });
    QAbstractItemModel *model = solver->tableView()->model();
    // No grants yet: two folder items plus the two fixed rows.
    ASSERT_EQ(model->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(model->flags(model->index(row, 0)) & Qt::ItemIsSelectable) << row;
    // A path under the home folder is shown with a tilde, while m_a is shown in full.
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("~/Notes Folder"));
    EXPECT_EQ(model->index(2, 0).data().toString(), m_a);

    // Three paths go in but the missing one is left out, so the result is 2 and the table grows
    // from 4 rows to 6.
    ASSERT_EQ(grants->addGrantsForPaths({m_b, m_root.filePath(QStringLiteral("missing")), m_c}), 2);
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_TRUE(model->flags(model->index(4, 0)) & Qt::ItemIsSelectable);
    EXPECT_EQ(model->index(4, 0).data().toString(), m_b);
    EXPECT_EQ(model->index(5, 0).data().toString(), m_c);

    // A grant whose item is gone stays listed as unknown and covers nothing.
    ASSERT_TRUE(QDir(m_c).removeRecursively());
    EXPECT_EQ(model->index(5, 0).data().toString(), QStringLiteral("Unknown"));
    EXPECT_TRUE(grants->bookmarkedURLForPath(m_c + QStringLiteral("/x")).isEmpty());
    // The lookup gives the granted folder's own URL, not that of the path asked about.
    EXPECT_EQ(grants->bookmarkedURLForPath(m_b + QStringLiteral("/x")), QUrl::fromLocalFile(m_b));
}

TEST_F(AccessWindowTest, RemovingSeparateSelectedGrantsRemovesBothAndEndsTheirAccess)
{
    auto grants = makeGrants();
    auto solver = makeWindow(*grants);
    solver->setFolderItemsProvider([] { return QStringList{QStringLiteral("/folder/item")}; });
    grants->addGrantsForPaths({m_a, m_b, m_c});
    QSignalSpy changes(solver.get(), &KTAliasSolverWindowController::selectedIndexesChanged);
    // The rows are deliberately not adjacent. Once grant 0 is gone, m_c moves from index 2 to 1,
    // so a removal that used stale indexes would miss it.
    selectGrantRows(*solver, {0, 2});
    EXPECT_EQ(solver->selectedIndexes(), (QList<int>{0, 2}));
    solver->removeFile();

    ASSERT_EQ(grants->bookmarks().size(), 1);
    EXPECT_EQ(platform::Bookmark::resolve(grants->bookmarks().first())->path, m_b);
    // The stored list must follow the removal too, or the grants would differ from the saved ones.
    EXPECT_EQ(storedGrants(), grants->bookmarks());
    EXPECT_EQ(platform::Bookmark::accessCount(m_a), 0);
    EXPECT_EQ(platform::Bookmark::accessCount(m_c), 0);
    EXPECT_EQ(platform::Bookmark::accessCount(m_b), 1);
    // The two signals cover selecting both rows together and the selection emptying on removal.
    EXPECT_EQ(changes.count(), 2);

    solver->removeFile();
    EXPECT_EQ(grants->bookmarks().size(), 1) << "nothing selected, nothing removed";
}

TEST_F(AccessWindowTest, DropsAndThePanelAddGrants)
{
    auto grants = makeGrants();
    auto solver = makeWindow(*grants);
    QAbstractItemModel *model = solver->tableView()->model();
    QMimeData files;
    // Of the two URLs only the local file becomes a grant; the web address is passed over without
    // failing the drop.
    files.setUrls({QUrl::fromLocalFile(m_a), QUrl(QStringLiteral("https://example.org/x"))});
    EXPECT_TRUE(model->canDropMimeData(&files, Qt::CopyAction, 1, 0, {}));
    EXPECT_TRUE(model->dropMimeData(&files, Qt::CopyAction, 1, 0, {}));
    EXPECT_EQ(grants->bookmarks().size(), 1);
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // A drop without files still reports true, so the return value does not tell whether a grant
    // was added.
    EXPECT_TRUE(model->dropMimeData(&text, Qt::CopyAction, -1, -1, {}));
    EXPECT_EQ(grants->bookmarks().size(), 1);

    QString start;
    QString message;
    QStringList answer{m_b, m_c};
    // This chooser calls done before it returns, so the results can be checked right after
    // addFileAt. It reads answer by reference, which lets the test change the reply later.
    solver->setFileChooser([&](QWidget *, const QString &s, const QString &m, auto done) {
        start = s;
        message = m;
        done(answer);
    });
    solver->addFileAt(m_b + QStringLiteral("/locked.txt"));
    // The chooser starts in the folder that holds the locked file, and the message names the file
    // without its path.
    EXPECT_EQ(start, m_b);
    EXPECT_EQ(message, QStringLiteral("Select File to allow locked.txt"));
    EXPECT_EQ(grants->bookmarks().size(), 3);
    // An empty answer stands for a cancelled chooser: the count must stay at 3.
    answer.clear();
    // Without a file to find, the chooser opens where the last choice was.
    solver->addFile();
    EXPECT_EQ(start, m_b);
    EXPECT_EQ(grants->bookmarks().size(), 3);
}

TEST_F(AccessWindowTest, WindowOpensOffscreenAboveNormalWindows)
{
    auto grants = makeGrants();
    auto solver = makeWindow(*grants);
    solver->openWindow();
    EXPECT_TRUE(solver->isVisible());
    EXPECT_FALSE(solver->windowTitle().isEmpty());
    EXPECT_TRUE(solver->tableView()->isVisible());
    EXPECT_TRUE(solver->tableView()->alternatingRowColors());
    EXPECT_EQ(solver->tableView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(solver->tableView()->viewport()->acceptDrops());
    // The window handle exists only once the native window is created, so openWindow has to come
    // first.
    EXPECT_GT(platform::windowLevel(solver->windowHandle()), 0);
}
