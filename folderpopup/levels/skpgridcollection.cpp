// SPDX-License-Identifier: GPL-3.0-or-later
#include "folderpopup/levels/skpgridcollection.h"

#include "folderpopup/grid/gridcollectionviewcell.h"
#include "folderpopup/views/skpimages.h"
#include "folderpopup/views/skpscrollview.h"
#include "themes/titletheme.h"

#include <QScrollBar>

// Connects one folder level to the grid that shows it. The constructor builds a scroll view
// holding the grid and makes this object the grid's data source and delegate. The grid then asks
// here for counts, entries and cells; the answers come from the level, and cellForIndex() turns an
// entry into a filled cell. Calls in the other direction, from the level's side, are passed on to
// the grid if it still exists.
SKPGridCollection::SKPGridCollection(SKPViewController &level)
    : m_level(level)
{
    m_scroll = new SKPScrollView(level.view());
    m_grid = new SKPCollectionView;
    // The grid marks entries with its own highlight; the base's selection stays off.
    m_grid->setAllowsSelection(false);
    m_grid->setDataSource(this);
    m_grid->setDelegate(this);
    m_scroll->setCollectionView(m_grid);
    // The scroll area fills its widget's background; the popup's background must show through.
    m_grid->setAutoFillBackground(false);
}

SKPGridCollection::~SKPGridCollection()
{
    // The grid lives in the widget tree and can outlast this object, so it must stop calling back
    // here first.
    if (m_grid) {
        m_grid->setDataSource(nullptr);
        m_grid->setDelegate(nullptr);
    }
}

QString SKPGridCollection::cellIdentifier()
{
    // The theme tag is part of the name, as in "Cell-1". After a change of theme the old cells no
    // longer match, and new ones are made with the right title colour.
    return QStringLiteral("Cell-%1").arg(TitleTheme::skpThemeSelectedTag());
}

QWidget *SKPGridCollection::widget()
{
    return m_scroll;
}

void SKPGridCollection::reloadData()
{
    if (m_grid)
        m_grid->reloadData();
}

void SKPGridCollection::setListMode(bool listMode)
{
    if (m_grid)
        m_grid->setListMode(listMode);
}

void SKPGridCollection::setCellSize(QSizeF size)
{
    if (!m_grid)
        return;
    // The size passed in is replaced. A list row is as wide as the grid; a grid cell comes from
    // the settings, so icon size 60 with spacing 20 gives 80 by 60.
    if (m_grid->listMode())
        size = QSizeF(m_grid->width(), SKPCollectionView::kListRowHeight);
    else
        size = QSizeF(GridCollectionViewCell::viewWidth(), GridCollectionViewCell::viewHeight());
    m_grid->setCellSize(size);
}

void SKPGridCollection::hideHighlightFrame()
{
    if (m_grid)
        m_grid->hideHighlightFrame();
}

void SKPGridCollection::sendHighlightFrameToBack()
{
    if (m_grid)
        m_grid->sendHighlightFrameToBack();
}

void SKPGridCollection::hideTooltip()
{
    if (m_grid)
        m_grid->hideTooltip();
}

void SKPGridCollection::hideTooltipWithoutAnimation()
{
    if (m_grid)
        m_grid->hideTooltipWithoutAnimation();
}

QRectF SKPGridCollection::frameForItemAtIndex(int index) const
{
    return m_grid ? m_grid->frameForItemAtIndex(index) : QRectF();
}

void SKPGridCollection::scrollRectToVisible(const QRectF &rect)
{
    // ensureVisible() takes a point and margins, so the rectangle is given as its centre and half
    // its size. From x 100 with width 60 that is 130 with margin 30, which covers 100 to 160.
    if (m_scroll)
        m_scroll->ensureVisible(int(rect.center().x()), int(rect.center().y()), int(rect.width() / 2), int(rect.height() / 2));
}

void SKPGridCollection::justPushed()
{
    if (m_grid)
        m_grid->justPushed();
}

qsizetype SKPGridCollection::numberOfCellsInCollectionView(GridCollectionView &)
{
    return m_level.numberOfCells();
}

SKPItemEntryPtr SKPGridCollection::itemForIndex(GridCollectionView &, qsizetype index)
{
    return m_level.itemForIndex(int(index));
}

GridCollectionViewCell *SKPGridCollection::cellForIndex(GridCollectionView &view, qsizetype index)
{
    const QString identifier = cellIdentifier();
    GridCollectionViewCell *cell = view.dequeueReusableCellWithIdentifier(identifier);
    if (!cell) {
        cell = new GridCollectionViewCell(identifier);
        // Set only on creation, which is enough because the identifier keeps cells of different
        // themes apart.
        cell->setYosemiteMode(TitleTheme::skpThemeSelectedTag() == 1);
    }
    const SKPItemEntryPtr entry = m_level.cellForIndex(int(index));
    const bool smart = m_level.isSmartFolder();
    // A reused cell keeps its old mode and title, so both are set again on every path.
    cell->setListMode(m_level.listMode());
    if (!entry) {
        // With a null title the placeholder icon takes the whole cell.
        cell->setText({});
        cell->setImage(SKPImages::named(QStringLiteral("LoadingIcon")));
        return cell;
    }
    cell->setText(smart && !entry->hasURL() ? QString() : SKPViewController::cellTitle(*entry, smart));
    // "Show in Folder" reads better shortened at a word than cut inside one.
    cell->setShortensAtWords(entry->isRevealInFinder());
    cell->setLabelColors(entry->colors);
    // Only entries of a smart folder are ever dimmed.
    cell->setInaccessible(smart && entry->inaccessible);
    cell->setImage(entry->icon.isNull() ? SKPImages::named(QStringLiteral("LoadingIcon")) : entry->icon);
    return cell;
}

bool SKPGridCollection::dropFiles(const QStringList &paths, const std::optional<QString> &target, int operation)
{
    // A level that takes no drops itself still lets through one aimed at a given target.
    if (!m_level.canAcceptDroppingFile() && !target)
        return false;
    // Without a target the level gets a null string. The drop counts as taken once at least one
    // file went through.
    return m_level.dropFiles(paths, target.value_or(QString()), operation) > 0;
}
