// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/themes/themetestbase.h"
#include "themes/ui/themepickermenu.h"
#include "themes/ui/themepickerviews.h"

#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include <memory>

using themetest::character;

namespace {

// Checks the grids of theme characters that hang in a note's menu, and the menu that is put
// together from them. A test writes collections to disk, has manager() load them, and then builds
// the views, reading the grid's cells or clicking one in a menu that is really shown. A pick goes
// from the grid to the view and on to its delegate, here a fake note that records each identifier.
// Order matters: bundles are written before the manager loads them, while recents are set
// afterwards, through the loaded manager.
class FakeNote : public QObject, public ThemePickerDelegate
{
    Q_OBJECT
    Q_INTERFACES(ThemePickerDelegate)
public:
    QString themeIdentifier() const override { return current; }
    void setThemeIdentifier(const QString &identifier) override
    {
        current = identifier;
        picks.append(identifier);
    }
    QString current;
    QStringList picks;
};

// Keeps one small collection whose size each test picks, with helpers to set the recents, open a
// view in a menu and click a cell.
class PickersTest : public ThemeTestBase
{
protected:
    // Collection "Test": characters C0 ... C<n-1> with a picture, then "Bare" whose picture is missing.
    void writeCollection(int n)
    {
        QVariantList chars;
        for (int i = 0; i < n; ++i)
            chars.append(character(QStringLiteral("C%1").arg(i), {{"imageBottom", "pic"}}));
        // No picture called gone is ever written, so this character loads without an image. It
        // also makes the collection one larger than n: writeCollection(6) gives seven characters.
        chars.append(character(QStringLiteral("Bare"), {{"imageBottom", "gone"}}));
        themetest::writeDescription(m_bundle, QStringLiteral("Test"), chars);
        QImage pic(40, 40, QImage::Format_ARGB32_Premultiplied);
        pic.fill(Qt::red);
        themetest::writeZlibPNG(m_bundle, QStringLiteral("pic"), pic);
    }
    // Stores the list and has the manager read it back, which gives exactly these recents in this
    // order. manager() must have run before.
    void setRecents(const QStringList &ids)
    {
        platform::UserDefaults::standard().setObject(ids, QStringLiteral("ThemeManagerRecents"));
        m_manager->loadRecents();
    }
    // Gives C0, C1 and so on without Bare, so n must not exceed the number passed to
    // writeCollection.
    static QStringList ids(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out.append(QStringLiteral("C%1").arg(i));
        return out;
    }
    // A menu holding `view` as its one item, shown.
    std::unique_ptr<QMenu> menuWith(QWidget *view)
    {
        auto menu = std::make_unique<QMenu>();
        // The action takes ownership of its default widget, so the view must come from new and is
        // deleted with the menu; one on the stack would be deleted twice.
        auto *action = new QWidgetAction(menu.get());
        action->setDefaultWidget(view);
        menu->addAction(action);
        menu->popup(QPoint(100, 100));
        // The stricter ASSERT macros return without a value and cannot be used in a function that
        // returns one.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(menu.get()));
        return menu;
    }
    // rectForCell is in the grid's own coordinates, so the click goes to the grid and not to the
    // view around it.
    static void clickCell(ThemePickerView &view, int index)
    {
        QTest::mouseClick(view.grid(), Qt::LeftButton, {}, view.grid()->rectForCell(index).center());
    }
};

} // namespace

TEST_F(PickersTest, RecentsViewHeightFollowsTheNumberOfRecents)
{
    writeCollection(10);
    manager();
    struct Case {
        int recents;
        int viewHeight;
        int gridHeight;
    };
    // Five cells of 40 pixels fill the 200 pixel wide grid. Five recents fit in one row, 40 high;
    // a sixth starts a second row, 80 high. The view adds 20 pixels above the grid, giving 60 and
    // 100, and the height of 64 passed in is replaced.
    for (const Case &c : {Case{1, 60, 40}, Case{5, 60, 40}, Case{6, 100, 80}, Case{10, 100, 80}}) {
        setRecents(ids(c.recents));
        RecentThemeMenuItemView view(QRect(0, 0, 220, 64), *m_manager);
        EXPECT_EQ(view.size(), QSize(220, c.viewHeight)) << c.recents;
        EXPECT_EQ(view.grid()->geometry(), QRect(10, c.viewHeight - c.gridHeight, 200, c.gridHeight)) << c.recents;
        EXPECT_EQ(view.grid()->numberOfColumns(), 5);
        EXPECT_EQ(view.grid()->cellCount(), c.recents);
    }
}

TEST_F(PickersTest, CollectionViewTakesTheHeightOfItsRows)
{
    writeCollection(6);
    manager();
    struct Case {
        QString key;
        int cells;
        QSize size;
    };
    // Six characters and Bare make seven cells, so two rows of 40 pixels and no strip above them.
    // An unknown key is no error: the grid is empty and the view has no height.
    for (const Case &c : {Case{QStringLiteral("Test"), 7, QSize(220, 80)}, Case{QStringLiteral("Nope"), 0, QSize(220, 0)}}) {
        ThemeCollectionSubMenuItemView view(QRect(0, 0, 220, 200), *m_manager);
        view.setCollectionKey(c.key);
        EXPECT_EQ(view.grid()->cellCount(), c.cells);
        EXPECT_EQ(view.size(), c.size);
        EXPECT_EQ(view.grid()->numberOfColumns(), 5);
    }
}

TEST_F(PickersTest, TheNotesCharacterIsSelectedInEveryGrid)
{
    writeCollection(6);
    manager();
    // Ordered so that C1 is at index 1 here as well as in the collection, and Bare is at index 2
    // for the check on its empty cell.
    setRecents({QStringLiteral("C4"), QStringLiteral("C1"), QStringLiteral("Bare")});
    FakeNote note;
    note.current = QStringLiteral("C1");
    RecentThemeMenuItemView recents(QRect(0, 0, 220, 64), *m_manager);
    recents.setDelegate(&note);
    ThemeCollectionSubMenuItemView collection(QRect(0, 0, 220, 200), *m_manager);
    // The delegate is set before the collection key here, while the recents view has its content
    // before it gets a delegate. The selection has to be right either way.
    collection.setDelegate(&note);
    collection.setCollectionKey(QStringLiteral("Test"));
    // Collects all selected cells and not just the first, so a second selected cell would show up.
    auto selected = [](const ThemeGrid &grid) {
        QList<int> out;
        for (int i = 0; i < grid.cellCount(); ++i) {
            if (grid.cellAt(i).selected)
                out.append(i);
        }
        return out;
    };
    EXPECT_EQ(selected(*recents.grid()), QList<int>{1});
    EXPECT_EQ(selected(*collection.grid()), QList<int>{1});
    // The recent without a picture has an empty cell.
    EXPECT_TRUE(recents.grid()->cellAt(2).image.isNull());
    EXPECT_FALSE(recents.grid()->cellAt(0).image.isNull());
}

// The picker sits two menus deep, because a click has to close the parent menu along with the
// submenu.
TEST_F(PickersTest, APickClosesTheWholeMenuAndGivesTheNoteTheCharacter)
{
    writeCollection(6);
    manager();
    FakeNote note;
    // A collection picker in a submenu of the note menu.
    QMenu top;
    QMenu *sub = top.addMenu(QStringLiteral("Test"));
    auto *view = new ThemeCollectionSubMenuItemView(QRect(0, 0, 220, 200), *m_manager);
    view->setDelegate(&note);
    view->setCollectionKey(QStringLiteral("Test"));
    auto *action = new QWidgetAction(sub);
    action->setDefaultWidget(view);
    sub->addAction(action);
    top.popup(QPoint(50, 50));
    // The submenu is opened by hand rather than by hovering, so that both menus are known to be
    // open at the click.
    sub->popup(QPoint(200, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sub));
    // Cells follow the order of the collection, so cell 3 is C3.
    clickCell(*view, 3);
    EXPECT_EQ(note.picks, QStringList{QStringLiteral("C3")});
    EXPECT_FALSE(sub->isVisible());
    EXPECT_FALSE(top.isVisible());
}

TEST_F(PickersTest, PicksThatCannotChangeTheNoteOnlyCloseTheMenu)
{
    writeCollection(3);
    manager();
    setRecents({QStringLiteral("C0"), QStringLiteral("Bare")});

    // A recent whose picture is missing.
    FakeNote note;
    auto *recents = new RecentThemeMenuItemView(QRect(0, 0, 220, 64), *m_manager);
    recents->setDelegate(&note);
    auto menu = menuWith(recents);
    // Cell 1 is Bare. The click still closes the menu, but a character without a picture is not
    // given to the note.
    clickCell(*recents, 1);
    EXPECT_FALSE(menu->isVisible());
    EXPECT_TRUE(note.picks.isEmpty());

    // The note went away while its menu was open.
    auto gone = std::make_unique<FakeNote>();
    auto *collection = new ThemeCollectionSubMenuItemView(QRect(0, 0, 220, 200), *m_manager);
    collection->setDelegate(gone.get());
    collection->setCollectionKey(QStringLiteral("Test"));
    auto second = menuWith(collection);
    // The note is destroyed between opening the menu and the click. The view must notice this by
    // itself and then report no delegate, or the click would call into a deleted object.
    gone.reset();
    clickCell(*collection, 0);
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(collection->delegate(), nullptr);
}

TEST_F(PickersTest, CollectionsPastTheLimitGoUnderMoreThemes)
{
    // Limits by collection count: eight collections give six items of their own, any other count seven.
    for (const auto &[count, limit] : {std::pair{7, 7}, std::pair{8, 6}, std::pair{9, 7}})
        EXPECT_EQ(ThemePickerMenu::topLevelLimit(count), limit) << count;

    QImage pic(40, 40, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::blue);
    // Title, key and identifier get different letters, B0, K0 and X0 for the first bundle, so a
    // mix-up between them cannot pass.
    for (int i = 0; i < 9; ++i) {
        const QString bundle = m_custom + QStringLiteral("/B%1.notesthemebundle").arg(i);
        themetest::writeDescription(bundle, QStringLiteral("K%1").arg(i),
                                    {character(QStringLiteral("X%1").arg(i), {{"imageBottom", "pic"}})});
        themetest::writeZlibPNG(bundle, QStringLiteral("pic"), pic);
    }
    // Without the base fixture's bundle the library holds exactly the nine written above.
    QDir(m_bundle).removeRecursively();
    manager();
    m_manager->addToRecents(QStringLiteral("X2"));
    FakeNote note;
    QMenu menu;
    ThemePickerMenu::addThemeItems(menu, *m_manager, &note);
    QStringList titles;
    QMenu *more = nullptr;
    for (QAction *a : menu.actions()) {
        if (a->isSeparator())
            continue;
        titles.append(a->text());
        if (a->menu() && a->text() == QStringLiteral("More Themes…"))
            more = a->menu();
    }
    // Nine collections have a limit of seven, so B0 to B6 get items of their own and B7 and B8 are
    // left for the submenu.
    EXPECT_EQ(titles, (QStringList{"Collection", "B0", "B1", "B2", "B3", "B4", "B5", "B6", "More Themes…"}));
    ASSERT_NE(more, nullptr);
    QStringList moreTitles;
    for (QAction *a : more->actions())
        moreTitles.append(a->text());
    EXPECT_EQ(moreTitles, (QStringList{"B7", "B8"}));
    // Every collection item holds the picker of its collection.
    auto *picker = qobject_cast<QWidgetAction *>(menu.actions().at(2)->menu()->actions().at(0));
    // The lookup above uses index 2 in the full list of actions, separators included, whereas
    // titles leaves them out: B0 is the second title but the third action.
    ASSERT_NE(picker, nullptr);
    auto *view = qobject_cast<ThemeCollectionSubMenuItemView *>(picker->defaultWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->collectionKey(), QStringLiteral("K0"));
    EXPECT_EQ(view->delegate(), &note);
}

TEST_F(PickersTest, MoreThemesStartsAfterTheLastCollectionShown)
{
    // Collections without an icon are skipped at the top level; "More Themes…" picks up after the
    // last one shown there, so none is listed twice, and it is left out when nothing with an icon
    // remains for it.
    struct Case {
        QList<int> withoutIcon;
        QStringList top;
        QStringList more;
    };
    // In the first case eight collections have icons, a count that would allow six items, yet
    // seven are shown: the limit goes by all nine. B1 is passed over without using up a place, so
    // the top level reaches B7 and leaves B8. In the second case B8 has no icon either, and the
    // submenu is left out.
    const QList<Case> cases{
        {{1}, {"B0", "B2", "B3", "B4", "B5", "B6", "B7"}, {"B8"}},
        {{1, 8}, {"B0", "B2", "B3", "B4", "B5", "B6", "B7"}, {}},
        {{8}, {"B0", "B1", "B2", "B3", "B4", "B5", "B6"}, {"B7"}},
    };
    QImage pic(40, 40, QImage::Format_ARGB32_Premultiplied);
    pic.fill(Qt::blue);
    for (const Case &c : cases) {
        QDir(m_custom).removeRecursively();
        // This identifier is static and outlives the manager, so it has to be reset for the next
        // load to start afresh.
        CharacterThemeEntry::resetFirstLoadedCharacterIdentifier();
        for (int i = 0; i < 9; ++i) {
            const QString bundle = m_custom + QStringLiteral("/B%1.notesthemebundle").arg(i);
            themetest::writeDescription(bundle, QStringLiteral("K%1").arg(i),
                                        {character(QStringLiteral("X%1").arg(i), {{"imageBottom", "pic"}})});
            // A bundle without its picture is still a loaded collection and still counts; it just
            // has no icon.
            if (!c.withoutIcon.contains(i))
                themetest::writeZlibPNG(bundle, QStringLiteral("pic"), pic);
        }
        QDir(m_bundle).removeRecursively();
        // The library pointer is cleared before the manager goes, so that it does not point at a
        // deleted object until manager() makes a new one.
        Theme::setLibrary(nullptr);
        m_manager.reset();
        manager();
        FakeNote note;
        QMenu menu;
        ThemePickerMenu::addThemeItems(menu, *m_manager, &note);
        QStringList top;
        QStringList more;
        for (QAction *a : menu.actions()) {
            if (a->isSeparator())
                continue;
            if (a->text() == QStringLiteral("More Themes…")) {
                for (QAction *m : a->menu()->actions())
                    more.append(m->text());
                continue;
            }
            top.append(a->text());
        }
        EXPECT_EQ(top, c.top) << c.withoutIcon.size() << " without an icon, first " << c.withoutIcon.first();
        EXPECT_EQ(more, c.more) << c.withoutIcon.size() << " without an icon, first " << c.withoutIcon.first();
    }
}

#include "pickers_test.moc"

// An icon in the menu must have as many pixels as the screen's scale calls for.
TEST_F(PickersTest, CollectionIconsKeepTheScreensRatio)
{
    writeCollection(2);
    for (const double scale : {1.0, 2.0}) {
        // The override stands in for the screen, so both ratios are tried whatever display the
        // tests run on. It is set before the menu items and their icons are made.
        BrinkersExtension::setMaximumScaleFactorOverride(scale);
        manager();
        FakeNote note;
        QMenu menu;
        ThemePickerMenu::addThemeItems(menu, *m_manager, &note);
        QAction *item = nullptr;
        for (QAction *a : menu.actions())
            if (a->text() == QStringLiteral("Test"))
                item = a;
        ASSERT_NE(item, nullptr) << scale;
        // One pixel a point would be blown up, blurred, on a scaled screen.
        const QList<QSize> sizes = item->icon().availableSizes();
        // Exactly one size may be offered, or the menu could pick a coarser one.
        ASSERT_EQ(sizes.size(), 1) << scale;
        // The picture on disk has 40 by 40 pixels in both passes. At scale 1.0 the icon has 40 by
        // 40, at 2.0 it must have 80 by 80.
        EXPECT_EQ(sizes.first(), QSize(40, 40) * scale) << scale;
    }
}
