// SPDX-License-Identifier: GPL-3.0-or-later
// A level with its real folder grid: the cells show the entries, take the theme's identifier, and
// follow the view style.

#include "folderfixture.h"

#include "folderpopup/grid/gridcollectionviewcell.h"
#include "folderpopup/levels/skpgridcollection.h"
#include "themes/titletheme.h"

// Puts a level on screen with its real grid and compares the visible cells with the level's
// entries. The entries are read on a worker and their icons follow later, so each stage is waited
// for before the next is checked. The theme tag is static and goes into the cells' identifier, so
// it is put back to 0 after each test.
class LevelGridTest : public FolderItemTest
{
protected:
    void SetUp() override
    {
        FolderItemTest::SetUp();
        // An empty factory makes the level build its own SKPGridCollection, which is what grid()
        // expects to find.
        SKPViewController::setCollectionFactory({});
    }
    void TearDown() override
    {
        TitleTheme::setSkpThemeSelectedTag(0);
        FolderItemTest::TearDown();
    }
    static SKPCollectionView &grid(SKPViewController &level)
    {
        auto *collection = dynamic_cast<SKPGridCollection *>(level.collectionView());
        EXPECT_NE(collection, nullptr);
        return *collection->collectionView();
    }
    static QStringList cellTexts(SKPCollectionView &view)
    {
        QStringList texts;
        for (GridCollectionViewCell *cell : view.visibleCells())
            texts << cell->text();
        // Sorted, so that a comparison does not depend on the order in which the view returns its
        // cells.
        texts.sort();
        return texts;
    }
};

TEST_F(LevelGridTest, CellsShowTheEntriesNamesAndIconsOnceLoaded)
{
    makeFile(QStringLiteral("one.txt"));
    makeFile(QStringLiteral("two.txt"));
    SKPViewController level(QUrl::fromLocalFile(folder()), &document(), std::make_shared<SKPIconCache>());
    // Only visible cells are compared, so the level needs a size with room for both entries, and
    // it must be shown.
    level.view()->resize(400, 300);
    level.view()->show();
    QCoreApplication::processEvents();
    SKPCollectionView &view = grid(level);
    // The folder is read on a worker: its entries arrive after the level shows.
    ASSERT_TRUE(waitFor([&] { return view.numberOfItems() == 2; })) << view.numberOfItems();
    ASSERT_TRUE(waitFor([&] { return cellTexts(view) == QStringList{"one.txt", "two.txt"}; })) << qPrintable(cellTexts(view).join(u','));
    // Loaded icons reach the cells after one coalesced reload.
    ASSERT_TRUE(waitFor([&] {
        const QList<GridCollectionViewCell *> cells = view.visibleCells();
        return !cells.isEmpty() && std::all_of(cells.begin(), cells.end(), [&level](GridCollectionViewCell *cell) {
            // The cell's index leads back to its entry, so an icon in the wrong cell fails. The
            // null check matters, because before loading two null images would compare equal.
            return cell->image() == listedImages(level).at(cell->index())->icon && !cell->image().isNull();
        });
    }));
    EXPECT_EQ(SKPGridCollection::cellIdentifier(), QStringLiteral("Cell-0"));
    TitleTheme::setSkpThemeSelectedTag(1);
    EXPECT_EQ(SKPGridCollection::cellIdentifier(), QStringLiteral("Cell-1")) << "cells of the other look are not reused";
    level.view()->hide();
}

TEST_F(LevelGridTest, ListStyleGivesRowsTheGridsWidth)
{
    makeFile(QStringLiteral("one.txt"));
    KTDocument &doc = document();
    // Set before the level is built, so the level starts in list mode and is not switched to it.
    model().setFolderStackType(1);
    SKPViewController level(QUrl::fromLocalFile(folder()), &doc, {});
    level.view()->resize(400, 300);
    level.view()->show();
    QCoreApplication::processEvents();
    SKPCollectionView &view = grid(level);
    EXPECT_TRUE(view.listMode());
    ASSERT_TRUE(waitFor([&] { return view.numberOfItems() == 1; })) << view.numberOfItems();
    // Works out the cell size for the list once the view has its real width; the frames are read
    // only after this.
    level.updateCellSize();
    EXPECT_EQ(view.frameForItemAtIndex(0).height(), SKPCollectionView::kListRowHeight);
    EXPECT_EQ(view.frameForItemAtIndex(0).width(), view.width());
    level.view()->hide();
}
