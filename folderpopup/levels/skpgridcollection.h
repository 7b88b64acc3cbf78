// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The grid of a folder level: the folder grid (SKPCollectionView) in its scroll view, served by the
// level as its data source and delegate. What the grid asks goes to the level; the cells are
// configured here from the level's entries.

#include "folderpopup/levels/skpviewcontroller.h"
#include "folderpopup/views/skpcollectionview.h"

#include <QPointer>

class SKPScrollView;

class SKPGridCollection : public SKPLevelCollection, public SKPCollectionViewDataSource, public SKPCollectionViewDelegate
{
public:
    /// The grid and its scroll view, made as children of the level's view.
    explicit SKPGridCollection(SKPViewController &level);
    ~SKPGridCollection() override;

    [[nodiscard]] SKPCollectionView *collectionView() const { return m_grid; }
    /// The reuse identifier of cells made under the current colour theme.
    [[nodiscard]] static QString cellIdentifier();

    // SKPLevelCollection
    [[nodiscard]] QWidget *widget() override;
    void reloadData() override;
    void setListMode(bool listMode) override;
    void setCellSize(QSizeF size) override;
    void hideHighlightFrame() override;
    void sendHighlightFrameToBack() override;
    void hideTooltip() override;
    void hideTooltipWithoutAnimation() override;
    [[nodiscard]] QRectF frameForItemAtIndex(int index) const override;
    void scrollRectToVisible(const QRectF &rect) override;
    void justPushed() override;

    // SKPCollectionViewDataSource
    [[nodiscard]] qsizetype numberOfCellsInCollectionView(GridCollectionView &view) override;
    [[nodiscard]] GridCollectionViewCell *cellForIndex(GridCollectionView &view, qsizetype index) override;
    [[nodiscard]] SKPItemEntryPtr itemForIndex(GridCollectionView &view, qsizetype index) override;

    // SKPCollectionViewDelegate
    void checkContentsValidity() override { m_level.checkContentsValidity(); }
    void openFile(const QString &path, const SKPItemInfo &itemInfo) override { m_level.openFile(path, itemInfo); }
    void openFolder(const QString &path, const SKPItemInfo &itemInfo) override { m_level.openFolder(path, itemInfo); }
    [[nodiscard]] std::optional<QString> folderPath() const override { return m_level.folderPath(); }
    void closeViewControllers(int count) override { m_level.closeViewControllers(count); }
    void fileModifiedAtPath(const QUrl &url) override { m_level.fileModifiedAtPath(url.toLocalFile()); }
    bool dropFiles(const QStringList &paths, const std::optional<QString> &target, int operation) override;
    [[nodiscard]] bool canAcceptDroppingFile() const override { return m_level.canAcceptDroppingFile(); }

private:
    SKPViewController &m_level;
    QPointer<SKPScrollView> m_scroll;
    QPointer<SKPCollectionView> m_grid;
};
