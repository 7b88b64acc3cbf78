// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/themes/themetestbase.h"
#include "platform/storage/cloudcontainer.h"
#include "themes/ktfilesync.h"
#include "themes/themefilesync.h"
#include "themes/ui/popover.h"
#include "themes/ui/themecollectionmodel.h"
#include "themes/ui/thememanagerscrollview.h"
#include "themes/ui/thememanagerwindowcontroller.h"

#include <QApplication>
#include <QLabel>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>

using themetest::character;

namespace {

struct RecordingSync final : ThemeFileSync {
    void addFileToRemote(const QString &path) override { calls << QStringLiteral("add ") + path; }
    void renameFile(const QString &from, const QString &to) override
    {
        calls << QStringLiteral("rename ") + from + QStringLiteral(" -> ") + to;
    }
    void localFileDeleted(const QString &path) override { calls << QStringLiteral("delete ") + path; }
    QStringList calls;
};

// Starts from four collections of one character each: the built-in Nubbleton, Pins and Tabs, and
// the user's own Mine. Their default order is Nubbleton, Pins, Tabs, Mine, and many row numbers in
// the tests rest on it.
class ManagerWindowTest : public ThemeTestBase
{
protected:
    void SetUp() override
    {
        ThemeTestBase::SetUp();
        // The base fixture's bundle folder is removed so that the list holds exactly the four
        // collections written here; row counts and exact key lists depend on that.
        QDir(m_bundle).removeRecursively();
        // One word serves as folder name, title and key, and the character's identifier is that
        // word plus A, such as PinsA, which the recents check in the delete test uses.
        for (const QString &name : {QStringLiteral("Nubbleton"), QStringLiteral("Pins"), QStringLiteral("Tabs")})
            writeBundle(m_builtIn + QLatin1Char('/') + name + QStringLiteral(".bundle"), name, name + QStringLiteral("A"));
        writeBundle(m_custom + QStringLiteral("/Mine.notesthemebundle"), QStringLiteral("Mine"), QStringLiteral("MineA"));
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order of declaration, so m_sync would die before
        // m_controller, which was given its address. Resetting here ends the controller first, and
        // also before the base fixture tears down what the controller was built on.
        m_controller.reset();
        ThemeTestBase::TearDown();
    }
    // Folder, key and identifier are separate arguments, so a test can make a bundle whose folder
    // name and key disagree. The character's imageBottom names pic, and the picture is written
    // under the same name so that it can be found.
    static void writeBundle(const QString &folder, const QString &key, const QString &id)
    {
        themetest::writeDescription(folder, key, {character(id, {{"imageBottom", "pic"}})});
        QImage pic(40, 20, QImage::Format_ARGB32_Premultiplied);
        pic.fill(Qt::darkGreen);
        themetest::writeZlibPNG(folder, QStringLiteral("pic"), pic);
    }
    // Builds a new controller and drops the previous one, so references to the old model or
    // popover die on a second call. Tests call it once and then go through m_controller.
    ThemeManagerWindowController &controller()
    {
        // Called first so that m_manager is there to be dereferenced when the controller is made
        // below.
        manager();
        ThemeManagerServices services;
        // Message and reason are joined into one entry, so the size of m_alerts is the number of
        // alerts and one search covers both texts.
        services.showError = [this](QWidget *, const QString &message, const QString &reason) {
            m_alerts << message + QStringLiteral(" | ") + reason;
        };
        // Answers at once instead of waiting for a user. m_chosen is read when the panel is asked
        // for, so a test may fill it after controller() as long as it does so before
        // importTheme().
        services.chooseBundles = [this](QWidget *, const QString &, std::function<void(const QStringList &)> done) {
            done(m_chosen);
        };
        services.moveToTrash = [this](const QString &path, QString *reason) {
            // The flag is read on every call, which lets one test make a delete fail and the next
            // one succeed with the same controller.
            if (m_trashFails) {
                *reason = QStringLiteral("no trash");
                return false;
            }
            QFile file(path);
            return file.moveToTrash();
        };
        services.sync = &m_sync;
        m_controller = std::make_unique<ThemeManagerWindowController>(*m_manager, services, m_custom);
        return *m_controller;
    }
    QStringList titles() const
    {
        QStringList out;
        for (const CharacterThemeEntry *e : m_manager->collections())
            out << e->title();
        return out;
    }
    // The order comes from the manager, not from the table's model, so a reorder that changed only
    // what the table shows would not pass.
    QStringList keys() const
    {
        QStringList out;
        for (const CharacterThemeEntry *e : m_manager->collections())
            out << e->key();
        return out;
    }
    // Relies on table rows following the order of collections(). An unknown key gives -1.
    int rowOf(const QString &key) const { return int(keys().indexOf(key)); }
    // Writes the bundle to a src folder under the home folder, away from the themes folder, so an
    // import has to make a copy. The character is named after the key: key Gone gives GoneA.
    QString source(const QString &name, const QString &key) const
    {
        const QString path = skptest::homePath() + QStringLiteral("/src/") + name;
        writeBundle(path, key, key + QStringLiteral("A"));
        return path;
    }
    // Needs controller() to have run. The rectangle is an arbitrary anchor; what matters is the
    // row, since showPopover opens nothing for a built-in collection.
    void openPopoverOn(const QString &key) { m_controller->showPopover(rowOf(key), QRect(10, 10, 20, 20)); }

    std::unique_ptr<ThemeManagerWindowController> m_controller;
    RecordingSync m_sync;
    QStringList m_alerts;
    QStringList m_chosen;
    bool m_trashFails = false;
};

} // namespace

// Reads the rows through the model's roles as the view would, then switches one collection off and
// checks the title, the stored setting and the state after a reload.
TEST_F(ManagerWindowTest, ModelListsEveryCollectionAndSwitchesThem)
{
    ThemeCollectionModel &model = controller().model();
    ASSERT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 3);
    struct Row {
        const char *title;
        bool editable;
    };
    const Row rows[] = {{"Nubbleton", false}, {"Pins", false}, {"Tabs", false}, {"Mine", true}};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(model.index(r, ThemeCollectionModel::TitleColumn).data().toString(), QLatin1String(rows[r].title));
        EXPECT_FALSE(model.index(r, ThemeCollectionModel::TitleColumn).data(Qt::DecorationRole).isNull());
        EXPECT_EQ(model.index(r, ThemeCollectionModel::OnColumn).data(Qt::CheckStateRole).toInt(), Qt::Checked);
        // Only the user's own bundles offer the popover of rename and delete.
        EXPECT_EQ(!model.index(r, ThemeCollectionModel::DetailColumn).data(Qt::DecorationRole).isNull(), rows[r].editable);
    }
    EXPECT_TRUE(model.index(0, ThemeCollectionModel::OnColumn).flags() & Qt::ItemIsUserCheckable);

    // Row 1 is Pins. Unchecking it has to change the title in the first column too, not just the
    // box.
    ASSERT_TRUE(model.setData(model.index(1, ThemeCollectionModel::OnColumn), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("Pins (disabled)"));
    // What is stored for this built-in collection is the bare word Pins, although the setting's
    // name speaks of paths.
    EXPECT_EQ(platform::UserDefaults::standard().stringArrayForKey(QStringLiteral("disabledCollectionPaths")),
              QStringList{QStringLiteral("Pins")});
    m_manager->loadThemes();
    // The same row is asked again after the reload, so the collection must keep both its place and
    // its unchecked state.
    EXPECT_EQ(model.index(1, ThemeCollectionModel::OnColumn).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);

    // Built-in collections open no popover at all.
    openPopoverOn(QStringLiteral("Tabs"));
    EXPECT_FALSE(m_controller->popover().isShown());
    EXPECT_EQ(m_controller->editingCollection(), nullptr);
}

TEST_F(ManagerWindowTest, DraggedRowsMoveAndTheOrderSurvivesAReload)
{
    ThemeCollectionModel &model = controller().model();
    // The destination is a row number counted before the dragged rows are taken out, and first is
    // where they begin afterwards: the destination less the dragged rows above it. Rows 0 and 1
    // dropped at 3 begin at 3 - 2 = 1; rows 0 and 3 dropped at 2 begin at 2 - 1 = 1.
    struct Case {
        QList<int> rows;
        int destination;
        QStringList order;
        int first;
    };
    // Keys of A B C D: Nubbleton Pins Tabs Mine.
    const Case cases[] = {
        {{0, 1}, 3, {"Tabs", "Nubbleton", "Pins", "Mine"}, 1},
        {{2, 3}, 0, {"Tabs", "Mine", "Nubbleton", "Pins"}, 0},
        {{0, 3}, 2, {"Pins", "Nubbleton", "Mine", "Tabs"}, 1},
        {{1}, -1, {"Pins", "Nubbleton", "Tabs", "Mine"}, 0},
    };
    for (const Case &c : cases) {
        // Clears the order stored by the previous case, so that the reload brings back the default
        // order each case is written for.
        platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("ThemeIdentifierOrder"));
        m_manager->loadThemes();
        ASSERT_EQ(keys(), (QStringList{"Nubbleton", "Pins", "Tabs", "Mine"}));
        // Two columns of every dragged row go into the drag data, much as a row selection in a
        // view would. The model must count such a row once, which the size check on selected
        // proves.
        QModelIndexList dragged;
        for (int r : c.rows)
            dragged << model.index(r, 0) << model.index(r, 1);
        std::unique_ptr<QMimeData> data(model.mimeData(dragged));
        QList<int> selected;
        // The signal carries a first row and a count, because dropped rows end up next to each
        // other even when they were apart before. The lambda spells them out as row numbers.
        const auto connection = QObject::connect(&model, &ThemeCollectionModel::rowsDropped, &model, [&](int first, int count) {
            for (int i = 0; i < count; ++i)
                selected << first + i;
        });
        if (c.destination >= 0) {
            ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, c.destination, 0, {}));
        } else {
            // A destination of -1 goes straight to moveRows, which takes it as the top here: Pins
            // moves from row 1 to row 0, and the new first row is returned.
            EXPECT_EQ(model.moveRows(c.rows, c.destination), c.first);
            // Filled by hand, since this branch expects one row and the checks below are shared
            // with the drop branch.
            selected = {c.first};
        }
        // The lambda writes to this pass's selected, so the connection must end before the
        // variable does; a later drop would otherwise write to a dead list.
        QObject::disconnect(connection);
        EXPECT_EQ(keys(), c.order) << c.destination;
        EXPECT_EQ(selected.value(0), c.first) << c.destination;
        EXPECT_EQ(selected.size(), c.destination >= 0 ? c.rows.size() : 1);
        // Reloading shows that the order was stored and not merely held in memory.
        m_manager->loadThemes();
        EXPECT_EQ(keys(), c.order) << "after a reload";
    }
    // Through the view: rows dropped on the upper part of row 3 land above it, and the view's
    // selection follows them.
    platform::UserDefaults::standard().removeObjectForKey(QStringLiteral("ThemeIdentifierOrder"));
    m_manager->loadThemes();
    m_controller->showWindow();
    auto *table = m_controller->window()->findChild<ThemeManagerScrollView *>();
    // Rows need a laid-out, visible window before visualRect gives a usable place to drop on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_controller->window()));
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0), model.index(1, 0)}));
    // Eight pixels above the centre stays inside row 3 only if rows are more than about 16 pixels
    // high.
    const QPoint at = table->visualRect(model.index(3, 0)).center() - QPoint(0, 8);
    // An item view takes drag events on its viewport, and enter, move and drop are sent in the
    // order a real drag has.
    QDragEnterEvent enter(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(table->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(table->viewport(), &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(at), Qt::MoveAction, data.get(), Qt::LeftButton, {});
    QCoreApplication::sendEvent(table->viewport(), &drop);
    // Same result as the first case above: rows 0 and 1 land above row 3 and end as rows 1 and 2,
    // which is what the selection must show.
    EXPECT_EQ(keys(), (QStringList{"Tabs", "Nubbleton", "Pins", "Mine"}));
    QList<int> rows;
    for (const QModelIndex &i : table->selectionModel()->selectedRows())
        rows << i.row();
    // The selection model promises no order for its rows, so they are sorted before the
    // comparison.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (QList<int>{1, 2}));
}

// Rows may be dropped only on the table they were dragged from, and only as a move. Both
// canDropMimeData and dropMimeData are asked, since the second must refuse without relying on the
// first having been called.
TEST_F(ManagerWindowTest, DropsFromOutsideTheTableAreRefused)
{
    ThemeCollectionModel &model = controller().model();
    // A second model on the same manager lists the same collections, yet its drag data belongs to
    // another table and must not be taken.
    ThemeCollectionModel other(*m_manager);
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.index(0, 0)}));
    QMimeData character;
    character.setData(ThemeCollectionModel::characterMimeType, {});
    QMimeData forged;
    // The type and the shape of the data are those of dragged rows, but the table named in it is
    // not this one, so the name has to be compared.
    forged.setData(ThemeCollectionModel::rowsMimeType, R"({"table":"x","rows":[0]})");
    for (const QMimeData *data : std::initializer_list<const QMimeData *>{foreign.get(), &character, &forged}) {
        EXPECT_FALSE(model.canDropMimeData(data, Qt::MoveAction, 0, 0, {}));
        EXPECT_FALSE(model.dropMimeData(data, Qt::MoveAction, 0, 0, {}));
    }
    std::unique_ptr<QMimeData> own(model.mimeData({model.index(0, 0)}));
    EXPECT_FALSE(model.canDropMimeData(own.get(), Qt::CopyAction, 0, 0, {}));
    EXPECT_TRUE(model.canDropMimeData(own.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(keys(), (QStringList{"Nubbleton", "Pins", "Tabs", "Mine"}));
}

// Covers clashes of folder name and of key separately, because they are solved differently: a
// taken name gets a numbered suffix, a taken key is replaced by a UUID.
TEST_F(ManagerWindowTest, ImportCopiesBundlesUnderFreeNamesAndKeys)
{
    controller();
    struct Case {
        QString name;
        QString key;
        bool listed;
        QString title;
    };
    // The second case clashes by folder name alone, with the key Other still free, and becomes
    // Mine-2. The third shows that the extension is matched, and cut from the title, whatever its
    // case. The zip is refused.
    const Case cases[] = {
        {QStringLiteral("Fresh.notesthemebundle"), QStringLiteral("Fresh"), true, QStringLiteral("Fresh")},
        {QStringLiteral("Mine.notesthemebundle"), QStringLiteral("Other"), true, QStringLiteral("Mine-2")},
        {QStringLiteral("Loud.NOTESTHEMEBUNDLE"), QStringLiteral("Loud"), true, QStringLiteral("Loud")},
        {QStringLiteral("Packed.zip"), QStringLiteral("Packed"), false, {}},
    };
    for (const Case &c : cases) {
        const qsizetype before = m_manager->collections().size();
        // Emptied for every case, so the comparison below sees the calls of this import and no
        // earlier ones.
        m_sync.calls.clear();
        EXPECT_EQ(m_controller->importFileAtPath(source(c.name, c.key)), c.listed) << c.name.toStdString();
        if (!c.listed) {
            // The refusal is silent as well: m_alerts must still be empty after these imports.
            EXPECT_EQ(m_manager->collections().size(), before);
            EXPECT_TRUE(m_sync.calls.isEmpty());
            continue;
        }
        // Fetched anew after the import, which puts the new collection at the end of the list.
        const CharacterThemeEntry *added = m_manager->collections().constLast();
        EXPECT_EQ(added->title(), c.title);
        EXPECT_TRUE(added->isEditable());
        EXPECT_EQ(m_controller->model().rowCount(), before + 1);
        // The sync is told once, and with the path of the copy in the themes folder, not the path
        // the user chose.
        EXPECT_EQ(m_sync.calls, QStringList{QStringLiteral("add ") + added->path()});
        EXPECT_EQ(QFileInfo(added->path()).absolutePath(), m_custom);
    }

    // A repeated key is listed under a UUID whose description file the copy carries.
    ASSERT_TRUE(m_controller->importFileAtPath(source(QStringLiteral("Twin.notesthemebundle"), QStringLiteral("Pins"))));
    const CharacterThemeEntry *twin = m_manager->collections().constLast();
    // A UUID written with hyphens and without braces has 36 characters. The folder name Twin was
    // free, so the clash is with the key of the built-in Pins alone.
    EXPECT_EQ(twin->key().size(), 36);
    EXPECT_EQ(twin->key(), twin->key().toUpper());
    // The description file is named after the key, so it has to be renamed along with it; the file
    // with the old name must not stay beside it.
    EXPECT_TRUE(QFileInfo::exists(twin->path() + QLatin1Char('/') + twin->key() + QStringLiteral(".plist")));
    EXPECT_FALSE(QFileInfo::exists(twin->path() + QStringLiteral("/Pins.plist")));
    EXPECT_TRUE(m_alerts.isEmpty()) << m_alerts.join(u'\n').toStdString();

    // The open panel's choice goes the same way, in order.
    m_chosen = {source(QStringLiteral("P1.notesthemebundle"), QStringLiteral("P1")),
                source(QStringLiteral("P2.notesthemebundle"), QStringLiteral("P2"))};
    // Runs the fixture's chooser, which hands over both paths set just above. They must be listed
    // in the order given.
    m_controller->importTheme();
    EXPECT_EQ(keys().mid(keys().size() - 2), (QStringList{"P1", "P2"}));
}

// Whatever the reason for a failure, the list keeps its order, the sync hears nothing and no copy
// is left in the themes folder.
TEST_F(ManagerWindowTest, ImportFailuresLeaveTheListAsItWas)
{
    controller();
    const QStringList before = keys();

    // A bundle the copy cannot take whole: the alert shows, and no half copy stays behind.
    const QString broken = source(QStringLiteral("Pipe.notesthemebundle"), QStringLiteral("Pipe"));
    // A named pipe has no contents to copy, and an ordinary open for reading would wait for a
    // writer. The import has to give up with an alert instead of hanging or leaving the pipe out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(broken + QStringLiteral("/pipe")).constData(), 0600), 0);
    EXPECT_FALSE(m_controller->importFileAtPath(broken));
    EXPECT_EQ(m_alerts.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(m_custom + QStringLiteral("/Pipe.notesthemebundle")));

    // A bundle without characters is not listed: an alert says so and its copy goes. A file with
    // the extension is no bundle.
    const QString empty = skptest::homePath() + QStringLiteral("/src/Empty.notesthemebundle");
    QDir().mkpath(empty);
    EXPECT_FALSE(m_controller->importFileAtPath(empty));
    // Alerts add up over this test: one for the pipe, one for this bundle.
    EXPECT_EQ(m_alerts.size(), 2);
    EXPECT_FALSE(QFileInfo::exists(m_custom + QStringLiteral("/Empty.notesthemebundle")));
    // The clean-up removes the copy and must leave the user's own folder alone.
    EXPECT_TRUE(QFileInfo::exists(empty));
    skptest::writeFile(skptest::homePath() + QStringLiteral("/src/Flat.notesthemebundle"), "not a folder");
    EXPECT_FALSE(m_controller->importFileAtPath(skptest::homePath() + QStringLiteral("/src/Flat.notesthemebundle")));
    // Compared after three failed imports, so a change made by one of them would show here.
    EXPECT_EQ(keys(), before);
    EXPECT_TRUE(m_sync.calls.isEmpty());

    // Links inside a bundle stay links: the file they point at is not copied in.
    const QString linked = source(QStringLiteral("Linked.notesthemebundle"), QStringLiteral("Linked"));
    skptest::writeFile(skptest::homePath() + QStringLiteral("/secret.txt"), "private");
    ASSERT_TRUE(QFile::link(skptest::homePath() + QStringLiteral("/secret.txt"), linked + QStringLiteral("/secret.txt")));
    ASSERT_TRUE(m_controller->importFileAtPath(linked));
    const QFileInfo copied(m_custom + QStringLiteral("/Linked.notesthemebundle/secret.txt"));
    // isSymLink looks at the entry itself and not at its target, so a copied file in its place
    // would fail.
    EXPECT_TRUE(copied.isSymLink());
}

// The limit on SVG elements is checked on two ways in: an import, which answers with an alert, and
// a bundle that is already in the themes folder, which is named in a label.
TEST_F(ManagerWindowTest, BundlesTooCostlyToDrawAreRefusedAndNamedUnderTheList)
{
    QByteArray paths;
    // Counts up to and including the limit, which gives one path too many; the paths alone pass
    // the limit, whatever else in the document is counted.
    for (qsizetype i = 0; i <= ThemePictures::kMaxSVGElements; ++i)
        paths += "<path d='M0,0 L1,1'/>";
    const QByteArray huge = "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>" + paths + "</svg>";
    // The window must be shown, because a label inside a hidden window never counts as visible and
    // the later check for it would fail.
    controller().showWindow();
    auto *label = m_controller->window()->findChild<QLabel *>(QStringLiteral("refusedLabel"));
    ASSERT_TRUE(label);
    EXPECT_FALSE(label->isVisible());
    const QStringList before = keys();

    // Imported: an alert with the reason, nothing copied, nothing told to the synced folder.
    const QString big = source(QStringLiteral("Big.notesthemebundle"), QStringLiteral("Big"));
    // The bundle's one character uses pic and never names huge, so a picture is checked even when
    // no character draws it.
    themetest::writeZlibSVG(big, QStringLiteral("huge"), huge);
    EXPECT_FALSE(m_controller->importFileAtPath(big));
    ASSERT_EQ(m_alerts.size(), 1);
    EXPECT_TRUE(m_alerts.at(0).contains(QStringLiteral("its picture huge.svg has 50003 SVG elements"))) << m_alerts.at(0).toStdString();
    EXPECT_FALSE(QFileInfo::exists(m_custom + QStringLiteral("/Big.notesthemebundle")));
    EXPECT_TRUE(m_sync.calls.isEmpty());
    EXPECT_EQ(keys(), before);

    // Come in from the synced folder: left out of the list, and named under it until it is gone.
    writeBundle(m_custom + QStringLiteral("/Synced.notesthemebundle"), QStringLiteral("Synced"), QStringLiteral("SyncedA"));
    themetest::writeZlibSVG(m_custom + QStringLiteral("/Synced.notesthemebundle"), QStringLiteral("huge"), huge);
    // This bundle was written straight into the themes folder, so the load itself has to find it
    // too costly, with no import in between.
    m_manager->loadThemes();
    EXPECT_EQ(keys(), before);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(label->text().contains(QStringLiteral("Synced: its picture huge.svg has 50003 SVG elements, more than 50000")))
        << label->text().toStdString();
    QDir(m_custom + QStringLiteral("/Synced.notesthemebundle")).removeRecursively();
    // The label hides again once a reload no longer meets the refused bundle.
    m_manager->loadThemes();
    EXPECT_FALSE(label->isVisible());
}

TEST_F(ManagerWindowTest, RenameGivesOneSafeFolderNameInTheThemesFolder)
{
    controller();
    ASSERT_TRUE(m_controller->importFileAtPath(source(QStringLiteral("Taken.notesthemebundle"), QStringLiteral("Taken"))));
    // The title is compared only where the rename goes through, so refused cases leave it empty.
    struct Case {
        QString typed;
        bool renamed;
        QString title;
    };
    // The cases run on one and the same bundle, so their order matters: Mine becomes Taken-2, then
    // a b, stays so through the refused names, and ends as Plain. The first case is the same name
    // only because it comes first.
    const Case cases[] = {
        {QStringLiteral("Mine"), false, QStringLiteral("Mine")},      // the same name
        {QStringLiteral("Taken"), true, QStringLiteral("Taken-2")},   // a taken name gets a suffix
        {QStringLiteral("a/b"), true, QStringLiteral("a b")},         // one folder name, never a path
        {QStringLiteral(".."), false, {}},
        {QStringLiteral("."), false, {}},
        {QStringLiteral(".hidden"), false, {}},
        {QStringLiteral("  "), false, {}},
        {QStringLiteral(""), false, {}},
        {QStringLiteral("/"), false, {}},
        {QStringLiteral("tab\there"), false, {}},
        {QStringLiteral("Plain"), true, QStringLiteral("Plain")},
    };
    for (const Case &c : cases) {
        // Opened again for every case, since this is what sets the collection being edited. The
        // key stays Mine through all renames and therefore still finds the row.
        openPopoverOn(QStringLiteral("Mine"));
        CharacterThemeEntry *entry = m_controller->editingCollection();
        ASSERT_NE(entry, nullptr);
        // Path and title are kept before the call, because a successful rename changes the entry
        // in place.
        const QString from = entry->path();
        const QString titleBefore = entry->storedTitle();
        m_sync.calls.clear();
        m_alerts.clear();
        EXPECT_EQ(m_controller->performRename(c.typed), c.renamed) << c.typed.toStdString();
        if (!c.renamed) {
            EXPECT_EQ(entry->path(), from);
            EXPECT_EQ(entry->storedTitle(), titleBefore);
            EXPECT_TRUE(m_sync.calls.isEmpty());
            // Typing the current name is no error and stays silent, although performRename returns
            // false for it too. A name that cannot be used gives exactly one alert.
            EXPECT_EQ(m_alerts.size(), c.typed == titleBefore ? 0 : 1) << c.typed.toStdString();
            continue;
        }
        EXPECT_EQ(entry->title(), c.title);
        EXPECT_EQ(entry->key(), QStringLiteral("Mine"));
        EXPECT_EQ(entry->path(), m_custom + QLatin1Char('/') + c.title + QStringLiteral(".notesthemebundle"));
        EXPECT_TRUE(QFileInfo(entry->path()).isDir());
        // The folder is moved, not copied: nothing may remain under the old name.
        EXPECT_FALSE(QFileInfo::exists(from));
        EXPECT_EQ(m_sync.calls, QStringList{QStringLiteral("rename ") + from + QStringLiteral(" -> ") + entry->path()});
        EXPECT_EQ(m_controller->model().index(rowOf(QStringLiteral("Mine")), 0).data().toString(), c.title);
    }
}

TEST_F(ManagerWindowTest, RenamePopoverStaysOpenUntilDoneAndAReloadClosesIt)
{
    controller().showWindow();
    openPopoverOn(QStringLiteral("Mine"));
    Popover &popover = m_controller->popover();
    ASSERT_TRUE(popover.isShown());
    EXPECT_EQ(popover.behavior(), Popover::Behavior::Transient);
    // Starting the rename changes the popover's behaviour, so that it no longer closes by itself
    // while the name is being typed.
    m_controller->rename();
    EXPECT_TRUE(popover.isShown());
    EXPECT_EQ(popover.behavior(), Popover::Behavior::ApplicationDefined);
    auto *field = popover.findChild<QLineEdit *>(QStringLiteral("renameField"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("Mine"));
    field->setText(QStringLiteral("Renamed"));
    // Return in the field both carries out the rename and closes the popover.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(m_manager->collections().constLast()->title(), QStringLiteral("Renamed"));

    // A sync's reload replaces the collections: the popover closes and acts on nothing.
    openPopoverOn(QStringLiteral("Mine"));
    ASSERT_TRUE(popover.isShown());
    // Calling syncDidEnd directly brings on the reload without a synced folder. The entry being
    // edited is replaced by it, so the controller must forget its pointer, and a delete after that
    // has to return false.
    m_manager->syncDidEnd({});
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(m_controller->editingCollection(), nullptr);
    EXPECT_FALSE(m_controller->deleteCollection());
}

// Drops of files from outside are judged by whether a bundle is among them.
TEST_F(ManagerWindowTest, BundlesDroppedOnTheTableAreImported)
{
    controller();
    auto *table = m_controller->window()->findChild<ThemeManagerScrollView *>();
    ASSERT_NE(table, nullptr);
    const QString bundle = source(QStringLiteral("Dropped.notesthemebundle"), QStringLiteral("Dropped"));
    skptest::writeFile(skptest::homePath() + QStringLiteral("/notes.txt"), "text");
    const QUrl text = QUrl::fromLocalFile(skptest::homePath() + QStringLiteral("/notes.txt"));
    struct Case {
        QList<QUrl> urls;
        bool accepted;
    };
    // A text file alone is refused. Together with a bundle the drop is accepted, and the text file
    // is passed over.
    const Case cases[] = {{{text}, false}, {{text, QUrl::fromLocalFile(bundle)}, true}};
    for (const Case &c : cases) {
        QMimeData data;
        data.setUrls(c.urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        // Sent even when the enter event was refused, so the drop handler has to judge the data by
        // itself.
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(table->viewport(), &drop);
        EXPECT_EQ(drop.isAccepted(), c.accepted);
    }
    EXPECT_EQ(keys().constLast(), QStringLiteral("Dropped"));
    // One bundle must be listed once, even though enter and drop both looked at the same data.
    EXPECT_EQ(keys().count(QStringLiteral("Dropped")), 1);
}

TEST_F(ManagerWindowTest, DeleteMovesTheBundleToTheTrashAndReloads)
{
    controller();
    ASSERT_TRUE(m_controller->importFileAtPath(source(QStringLiteral("Gone.notesthemebundle"), QStringLiteral("Gone"))));
    // GoneA is the character of the bundle about to go and PinsA that of a built-in one, so the
    // recents must shrink from two to one.
    m_manager->addToRecents(QStringLiteral("GoneA"));
    m_manager->addToRecents(QStringLiteral("PinsA"));
    const QString path = m_custom + QStringLiteral("/Gone.notesthemebundle");

    m_trashFails = true;
    openPopoverOn(QStringLiteral("Gone"));
    // With the trash failing, folder and list entry both have to stay. The collection also remains
    // the one being edited, since the second delete below works without opening the popover again.
    EXPECT_FALSE(m_controller->deleteCollection());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(keys().contains(QStringLiteral("Gone")));

    m_trashFails = false;
    m_sync.calls.clear();
    EXPECT_TRUE(m_controller->deleteCollection());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo(skptest::dataHome() + QStringLiteral("/Trash/files/Gone.notesthemebundle")).isDir());
    EXPECT_FALSE(keys().contains(QStringLiteral("Gone")));
    EXPECT_EQ(m_controller->model().rowCount(), 4);
    EXPECT_EQ(m_sync.calls, QStringList{QStringLiteral("delete ") + path});
    ASSERT_EQ(m_manager->recentEntry().characters().size(), 1);
    EXPECT_EQ(m_manager->recentEntry().characters().at(0).value(QStringLiteral("ID")).toString(), QStringLiteral("PinsA"));

    // Built-in collections are never deleted.
    openPopoverOn(QStringLiteral("Nubbleton"));
    // No popover opens for Nubbleton, so there is no collection being edited and the delete has
    // nothing to act on.
    EXPECT_FALSE(m_controller->deleteCollection());
}

// Calls the static panel function directly, without a controller or a parent window.
TEST_F(ManagerWindowTest, OpenPanelChoosesBundlesAsItems)
{
    const QString root = skptest::homePath() + QStringLiteral("/choose");
    for (const char *name : {"A.notesthemebundle", "B.NotesThemeBundle", "Plain"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(name));
    // Stays without a value until the callback runs, which tells a panel that never answered from
    // one that answered with an empty list.
    std::optional<QStringList> chosen;
    // The panel function returns while the dialog is still open, so the dialog is looked up among
    // the visible top-level widgets. One that has been closed is passed over, which lets the
    // lambda serve twice.
    const auto openPanel = [&] {
        ThemeManagerWindowController::runBundlePanel(nullptr, QStringLiteral("Choose"),
                                                     [&](const QStringList &paths) { chosen = paths; });
        QFileDialog *shown = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<QFileDialog *>(w); d && d->isVisible())
                shown = d;
        }
        return shown;
    };
    QFileDialog *dialog = openPanel();
    ASSERT_NE(dialog, nullptr);
    // The first panel opens in the home folder, not where the program was started.
    ASSERT_NE(QDir::currentPath(), skptest::homePath());
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(skptest::homePath()).absolutePath());
    dialog->setDirectory(root);
    // These children belong to Qt's own dialog; a native one would have neither the list view nor
    // the folder model.
    auto *list = dialog->findChild<QListView *>(QStringLiteral("listView"));
    auto *files = dialog->findChild<QFileSystemModel *>();
    ASSERT_TRUE(list && files);
    // The folder model fills in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return files->index(root + QStringLiteral("/Plain")).isValid(); }));
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    // The folder Plain is selected too, so the result shows that folders without the extension are
    // dropped and that its case does not matter.
    for (const char *name : {"A.notesthemebundle", "B.NotesThemeBundle", "Plain"})
        list->selectionModel()->select(files->index(root + QLatin1Char('/') + QLatin1String(name)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // QFileDialog declares accept() protected, so it is called by name through the meta-object. On
    // the same thread this runs at once, and the callback has been called when it returns.
    QMetaObject::invokeMethod(dialog, "accept");
    ASSERT_TRUE(chosen.has_value());
    QStringList names;
    for (const QString &path : *chosen)
        names << QFileInfo(path).fileName();
    names.sort();
    EXPECT_EQ(names, (QStringList{"A.notesthemebundle", "B.NotesThemeBundle"}));

    // The next one opens where the last one was.
    dialog = openPanel();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), root);
    dialog->reject();
}

// Here services.sync stays unset, so changes made in the window have to reach the manager's own
// sync and, through it, a real folder.
TEST_F(ManagerWindowTest, WithoutAnotherSyncTheLibrarysSyncHearsOfEveryChange)
{
    const QString synced = skptest::homePath() + QStringLiteral("/Sync");
    QDir().mkpath(synced);
    // The folder has to be known before the manager is made and its sync started.
    platform::CloudContainer::defaultContainer().setFolderPath(synced);
    manager();
    // The sync starts in its own time, and the import below must not come before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_manager->fileSync().isStarted(); }, 5000));
    ThemeManagerServices services;
    services.showError = [this](QWidget *, const QString &message, const QString &) { m_alerts << message; };
    m_controller = std::make_unique<ThemeManagerWindowController>(*m_manager, services, m_custom);
    const QString remote = synced + QStringLiteral("/Mobile Themes/Shared.notesthemebundle");

    // Set up before the import, so that an upload ending early is still counted.
    QSignalSpy uploads(&m_manager->fileSync(), &KTFileSync::uploadDidEnd);
    ASSERT_TRUE(m_controller->importFileAtPath(source(QStringLiteral("Shared.notesthemebundle"), QStringLiteral("Shared"))));
    // wait() returns false when the signal came before it was called, so the count is looked at as
    // well.
    ASSERT_TRUE(uploads.wait(5000) || uploads.size() == 1);
    EXPECT_TRUE(QFileInfo(remote + QStringLiteral("/Shared.plist")).isFile());

    openPopoverOn(QStringLiteral("Shared"));
    ASSERT_TRUE(m_controller->deleteCollection());
    // The remote copy goes some time after deleteCollection() returns, hence the polling.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(remote); }, 5000));
    EXPECT_TRUE(m_alerts.isEmpty());
    // The default container is shared by the whole process, so the folder set above must not stay
    // for the next test.
    platform::CloudContainer::defaultContainer().setFolderPath({});
}
