// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/access/aliases.h"
#include "core/access/ktaliassolvertablemodel.h"
#include "core/access/ktaliassolverwindowcontroller.h"
#include "core/access/revealinfinder.h"
#include "platform/files/bookmark.h"
#include "platform/data/propertylist.h"
#include "platform/data/userdefaults.h"
#include "platform/windows/windowlevel.h"
#include "tests/support/test_env.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString makeDir(const QTemporaryDir &root, const QString &relative)
{
    const QString path = root.filePath(relative);
    QDir().mkpath(path);
    return QFileInfo(path).canonicalFilePath();
}

class SolverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_defaults = std::make_unique<platform::UserDefaults>(m_root.filePath(QStringLiteral("defaults.plist")));
        m_a = makeDir(m_root, QStringLiteral("A"));
        m_b = makeDir(m_root, QStringLiteral("B"));
        m_c = makeDir(m_root, QStringLiteral("C"));
    }
    std::unique_ptr<KTAliasSolverWindowController> makeController()
    {
        return std::make_unique<KTAliasSolverWindowController>(m_defaults.get());
    }
    static void selectGrantRows(KTAliasSolverWindowController &solver, const QList<int> &grants)
    {
        auto *model = static_cast<KTAliasSolverTableModel *>(solver.tableView()->model());
        QItemSelection selection;
        for (int grant : grants) {
            const QModelIndex index = model->index(model->folderItemCount() + 2 + grant, 0);
            selection.select(index, index);
        }
        solver.tableView()->selectionModel()->select(selection, QItemSelectionModel::Select);
    }
    QList<QByteArray> storedGrants() const
    {
        const std::optional<QVariant> plist =
            platform::readPropertyList(m_defaults->dataForKey(KTAliasSolverWindowController::kBookmarksKey));
        QList<QByteArray> result;
        for (const QVariant &item : plist.value_or(QVariantList()).toList())
            result.append(item.toByteArray());
        return result;
    }

    QTemporaryDir m_root;
    std::unique_ptr<platform::UserDefaults> m_defaults;
    QString m_a, m_b, m_c;
};

} // namespace

TEST(RevealInFinder, MarkerIsARelativeUrlRecognisedByItsPath)
{
    const QUrl marker = RevealInFinder::revealInFinder();
    EXPECT_FALSE(marker.isLocalFile());
    EXPECT_TRUE(marker.isRelative());
    EXPECT_TRUE(RevealInFinder::isRevealInFinder(marker));
    EXPECT_TRUE(RevealInFinder::isRevealInFinder(QUrl(QStringLiteral("other:RevealInFinder"))));
    EXPECT_FALSE(RevealInFinder::isRevealInFinder(QUrl::fromLocalFile(QStringLiteral("/RevealInFinder"))));
    EXPECT_FALSE(RevealInFinder::isRevealInFinder(QUrl(QStringLiteral("RevealInFinder2"))));
}

TEST(Aliases, SymbolicLinksAreFollowedOneStepFromTheirFolder)
{
    QTemporaryDir root;
    const QString links = makeDir(root, QStringLiteral("Links"));
    struct Case {
        const char *name;
        QString destination;
        QString resolved;
    };
    const Case cases[] = {
        {"relative", QStringLiteral("Target"), links + QStringLiteral("/Target")},
        {"up", QStringLiteral("../Other/T"), QFileInfo(links).path() + QStringLiteral("/Other/T")},
        {"absolute", QStringLiteral("/srv/data/Target"), QStringLiteral("/srv/data/Target")},
        {"itself", QStringLiteral("itself"), links + QStringLiteral("/itself")},
    };
    Aliases::setAccessTest([](const QString &) { return true; });
    for (const Case &c : cases) {
        const QString link = links + QLatin1Char('/') + QLatin1String(c.name);
        ASSERT_TRUE(QFile::link(c.destination, link)) << c.name;
        EXPECT_TRUE(Aliases::isAlias(link)) << c.name;
        QUrl untouched(QStringLiteral("file:///untouched"));
        EXPECT_EQ(Aliases::aliasResolvedTest(QUrl::fromLocalFile(link), &untouched, true).toLocalFile(), c.resolved)
            << c.name;
        EXPECT_EQ(untouched, QUrl(QStringLiteral("file:///untouched"))) << "readable items leave it alone";
    }
    Aliases::setAccessTest({});

    skptest::writeFile(links + QStringLiteral("/plain"), "x");
    EXPECT_FALSE(Aliases::isAlias(links + QStringLiteral("/plain")));
    EXPECT_FALSE(Aliases::getAliasPath(links + QStringLiteral("/plain")));
    EXPECT_EQ(Aliases::aliasResolved(QStringLiteral("/a/b")), QStringLiteral("/a/b"));
    EXPECT_TRUE(Aliases::isAccessible(links + QStringLiteral("/plain")));
    EXPECT_FALSE(Aliases::isAccessible(links + QStringLiteral("/missing")));
}

TEST(Aliases, UnreadableItemsFallBackToTheGrantThatCoversThem)
{
    QTemporaryDir root;
    const QString data = makeDir(root, QStringLiteral("Data"));
    const QString data2 = makeDir(root, QStringLiteral("Data2"));
    KTAliasSolverWindowController *solver = KTAliasSolverWindowController::sharedController();
    ASSERT_EQ(solver->addGrantsForPaths({data}), 1);
    QString askedStart;
    solver->setFileChooser([&](QWidget *, const QString &start, const QString &, auto done) {
        askedStart = start;
        done({});
    });
    Aliases::setAccessTest([](const QString &) { return false; });
    int prompts = 0;
    bool answer = false;
    Aliases::setPermissionPrompt([&](const QString &) {
        ++prompts;
        return answer;
    });

    QUrl grant;
    const QUrl inside = QUrl::fromLocalFile(data + QStringLiteral("/sub/x"));
    EXPECT_EQ(Aliases::aliasResolvedTest(inside, &grant, true), inside);
    EXPECT_EQ(grant, QUrl::fromLocalFile(data));

    // A sibling whose name merely starts with the granted name is not covered.
    const QUrl sibling = QUrl::fromLocalFile(data2 + QStringLiteral("/x"));
    grant.clear();
    EXPECT_EQ(Aliases::aliasResolvedTest(sibling, &grant, false), sibling);
    EXPECT_TRUE(grant.isEmpty());
    EXPECT_EQ(prompts, 0);
    EXPECT_TRUE(Aliases::aliasResolvedTest(sibling, &grant, true).isEmpty());
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(askedStart.isEmpty()) << "'No' opens no panel";
    answer = true;
    EXPECT_TRUE(Aliases::aliasResolvedTest(sibling, nullptr, true).isEmpty());
    EXPECT_EQ(askedStart, data2);
    EXPECT_TRUE(solver->isVisible());

    Aliases::setAccessTest({});
    Aliases::setPermissionPrompt({});
    solver->hide();
    solver->tableView()->selectAll();
    solver->removeFile();
    EXPECT_TRUE(solver->bookmarks().isEmpty());
}

TEST(KTAliasSolverCoverage, ComparesCanonicalPathComponents)
{
    QTemporaryDir root;
    const QString data = makeDir(root, QStringLiteral("Data"));
    makeDir(root, QStringLiteral("Data2"));
    makeDir(root, QStringLiteral("Data/inner"));
    const QString link = root.filePath(QStringLiteral("LinkToData"));
    ASSERT_TRUE(QFile::link(data, link));
    const QString base = QFileInfo(root.path()).canonicalFilePath();
    struct Case {
        QString path;
        QString grant;
        bool covered;
    };
    const Case cases[] = {
        {data, data, true},
        {data + QStringLiteral("/inner/file"), data, true},
        {data + QStringLiteral("/not/there/yet"), data, true},
        {base + QStringLiteral("/Data2/x"), data, false},
        {base + QStringLiteral("/Dat"), data, false},
        {base, data, false},
        {data + QStringLiteral("/../Data2/x"), data, false},
        {data + QStringLiteral("/inner/file"), data + QLatin1Char('/'), true},
        {link + QStringLiteral("/inner"), data, true},
        {data + QStringLiteral("/inner"), link, true},
        {QStringLiteral("/etc/passwd"), QStringLiteral("/"), true},
        {QString(), data, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KTAliasSolverWindowController::pathIsCovered(c.path, c.grant), c.covered)
            << c.path.toStdString() << " by " << c.grant.toStdString();
    }
}

TEST_F(SolverTest, RowsListFolderItemsThenGrantsAndOnlyGrantsSelect)
{
    auto solver = makeController();
    const QString home = QDir::homePath() + QStringLiteral("/Notes Folder");
    solver->setFolderItemsProvider([&] { return QStringList{home, m_a}; });
    QAbstractItemModel *model = solver->tableView()->model();
    ASSERT_EQ(model->rowCount(), 4);
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(model->flags(model->index(row, 0)) & Qt::ItemIsSelectable) << row;
    EXPECT_EQ(model->index(1, 0).data().toString(), QStringLiteral("~/Notes Folder"));
    EXPECT_EQ(model->index(2, 0).data().toString(), m_a);

    ASSERT_EQ(solver->addGrantsForPaths({m_b, m_root.filePath(QStringLiteral("missing")), m_c}), 2);
    ASSERT_EQ(model->rowCount(), 6);
    EXPECT_TRUE(model->flags(model->index(4, 0)) & Qt::ItemIsSelectable);
    EXPECT_EQ(model->index(4, 0).data().toString(), m_b);
    EXPECT_EQ(model->index(5, 0).data().toString(), m_c);

    // A grant whose item is gone stays listed as unknown and covers nothing.
    ASSERT_TRUE(QDir(m_c).removeRecursively());
    EXPECT_EQ(model->index(5, 0).data().toString(), QStringLiteral("Unknown"));
    EXPECT_TRUE(solver->bookmarkedURLForPath(m_c + QStringLiteral("/x")).isEmpty());
    EXPECT_EQ(solver->bookmarkedURLForPath(m_b + QStringLiteral("/x")), QUrl::fromLocalFile(m_b));
}

TEST_F(SolverTest, GrantsAreStoredAsAnArrayOfBookmarksAndAccessedWhileLoaded)
{
    {
        auto solver = makeController();
        solver->addGrantsForPaths({m_a, m_b});
        EXPECT_EQ(platform::Bookmark::accessCount(m_a), 1);
        EXPECT_TRUE(m_defaults->dataForKey(KTAliasSolverWindowController::kBookmarksKey).startsWith("bplist00"));
        EXPECT_EQ(storedGrants(), solver->bookmarks());
    }
    EXPECT_EQ(platform::Bookmark::accessCount(m_a), 0);
    auto reloaded = makeController();
    ASSERT_EQ(reloaded->bookmarks().size(), 2);
    EXPECT_EQ(platform::Bookmark::resolve(reloaded->bookmarks().at(1))->path, m_b);
    EXPECT_EQ(platform::Bookmark::accessCount(m_b), 1);
}

TEST_F(SolverTest, DamagedStoredGrantsAreKeptAsideNotLost)
{
    const QVariant damaged[] = {
        QByteArray("not a plist"),
        *platform::writePropertyList(QVariantList{QStringLiteral("a string")}, platform::PlistFormat::Binary),
        QStringLiteral("text instead of data"),
    };
    for (const QVariant &value : damaged) {
        m_defaults->setObject(value, KTAliasSolverWindowController::kBookmarksKey);
        m_defaults->removeObjectForKey(KTAliasSolverWindowController::kBookmarksKey + QStringLiteral("-damaged"));
        auto solver = makeController();
        EXPECT_TRUE(solver->bookmarks().isEmpty());
        EXPECT_EQ(m_defaults->objectForKey(KTAliasSolverWindowController::kBookmarksKey), value) << "untouched on load";
        solver->addGrantsForPaths({m_a});
        EXPECT_EQ(m_defaults->objectForKey(KTAliasSolverWindowController::kBookmarksKey + QStringLiteral("-damaged")),
                  value);
        EXPECT_EQ(storedGrants().size(), 1);
    }
}

TEST_F(SolverTest, RemovingSeparateSelectedGrantsRemovesBothAndEndsTheirAccess)
{
    auto solver = makeController();
    solver->setFolderItemsProvider([] { return QStringList{QStringLiteral("/folder/item")}; });
    solver->addGrantsForPaths({m_a, m_b, m_c});
    QSignalSpy changes(solver.get(), &KTAliasSolverWindowController::selectedIndexesChanged);
    selectGrantRows(*solver, {0, 2});
    EXPECT_EQ(solver->selectedIndexes(), (QList<int>{0, 2}));
    solver->removeFile();

    ASSERT_EQ(solver->bookmarks().size(), 1);
    EXPECT_EQ(platform::Bookmark::resolve(solver->bookmarks().first())->path, m_b);
    EXPECT_EQ(storedGrants(), solver->bookmarks());
    EXPECT_EQ(platform::Bookmark::accessCount(m_a), 0);
    EXPECT_EQ(platform::Bookmark::accessCount(m_c), 0);
    EXPECT_EQ(platform::Bookmark::accessCount(m_b), 1);
    EXPECT_EQ(changes.count(), 2);

    solver->removeFile();
    EXPECT_EQ(solver->bookmarks().size(), 1) << "nothing selected, nothing removed";
}

TEST_F(SolverTest, DropsAndThePanelAddGrants)
{
    auto solver = makeController();
    QAbstractItemModel *model = solver->tableView()->model();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(m_a), QUrl(QStringLiteral("https://example.org/x"))});
    EXPECT_TRUE(model->canDropMimeData(&files, Qt::CopyAction, 1, 0, {}));
    EXPECT_TRUE(model->dropMimeData(&files, Qt::CopyAction, 1, 0, {}));
    EXPECT_EQ(solver->bookmarks().size(), 1);
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_TRUE(model->dropMimeData(&text, Qt::CopyAction, -1, -1, {}));
    EXPECT_EQ(solver->bookmarks().size(), 1);

    QString start;
    QString message;
    QStringList answer{m_b, m_c};
    solver->setFileChooser([&](QWidget *, const QString &s, const QString &m, auto done) {
        start = s;
        message = m;
        done(answer);
    });
    solver->addFileAt(m_b + QStringLiteral("/locked.txt"));
    EXPECT_EQ(start, m_b);
    EXPECT_EQ(message, QStringLiteral("Select File to allow locked.txt"));
    EXPECT_EQ(solver->bookmarks().size(), 3);
    answer.clear();
    // Without a file to find, the chooser opens where the last choice was.
    solver->addFile();
    EXPECT_EQ(start, m_b);
    EXPECT_EQ(solver->bookmarks().size(), 3);
}

TEST_F(SolverTest, WindowOpensOffscreenAboveNormalWindows)
{
    auto solver = makeController();
    solver->openWindow();
    EXPECT_TRUE(solver->isVisible());
    EXPECT_FALSE(solver->windowTitle().isEmpty());
    EXPECT_TRUE(solver->tableView()->isVisible());
    EXPECT_TRUE(solver->tableView()->alternatingRowColors());
    EXPECT_EQ(solver->tableView()->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_TRUE(solver->tableView()->viewport()->acceptDrops());
    EXPECT_GT(platform::windowLevel(solver->windowHandle()), 0);
}
