// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder grid over a temporary folder: a fake level serves one entry per file and records what
// the grid asks of it; the grid sits in a scroll view on screen (offscreen), on a virtual clock.

#include "folderpopup/grid/gridcollectionviewcell.h"
#include "folderpopup/views/skpcollectionview.h"
#include "folderpopup/views/skpscrollview.h"
#include "platform/base/clock.h"
#include "platform/windows/previewpanel.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Puts a real folder grid in front of a scripted level and feeds it synthetic input. The level
// serves entries from a list and writes each request it receives as a short line of text, which
// tests take and compare. A test adds entries, calls show() to build the scroll view and grid,
// then sends mouse or key events straight to the grid. Clock, modifier keys and cursor position
// come from fixture members through process-wide hooks, so they are installed before a grid exists
// and removed after it is gone.
class FakeLevel : public SKPCollectionViewDataSource, public SKPCollectionViewDelegate
{
public:
    QList<SKPItemEntryPtr> entries;
    QStringList calls;
    // No value means the level has no folder; the fixture sets it to the temporary folder.
    std::optional<QString> folder;
    bool acceptsDrops = true;
    // The answer to a drop that was made, while acceptsDrops answers beforehand whether one is
    // welcome.
    bool takesDrops = true;

    qsizetype numberOfCellsInCollectionView(GridCollectionView &) override { return entries.size(); }
    GridCollectionViewCell *cellForIndex(GridCollectionView &view, qsizetype index) override
    {
        // Reuses a cell the grid has finished with and creates one only when none is waiting.
        // Text, image and list mode are set each time, because a reused cell still carries those
        // of its former entry.
        GridCollectionViewCell *cell = view.dequeueReusableCellWithIdentifier(QStringLiteral("Cell-0"));
        if (!cell)
            cell = new GridCollectionViewCell(QStringLiteral("Cell-0"));
        cell->setText(entries.at(index)->name);
        cell->setImage(entries.at(index)->icon);
        // The cast holds only while the view asking is an SKPCollectionView, as the fixture's grid
        // is.
        cell->setListMode(static_cast<SKPCollectionView &>(view).listMode());
        return cell;
    }
    // Gives a null entry for an index outside the list, whereas cellForIndex requires a valid one.
    SKPItemEntryPtr itemForIndex(GridCollectionView &, qsizetype index) override { return entries.value(index); }

    void checkContentsValidity() override { calls << QStringLiteral("check"); }
    void openFile(const QString &path, const SKPItemInfo &info) override
    {
        // Only the file name is recorded, because the temporary folder's path differs from run to
        // run.
        calls << QStringLiteral("openFile %1").arg(QFileInfo(path).fileName());
        lastInfo = info;
    }
    void openFolder(const QString &path, const SKPItemInfo &info) override
    {
        calls << QStringLiteral("openFolder %1").arg(QFileInfo(path).fileName());
        lastInfo = info;
    }
    std::optional<QString> folderPath() const override { return folder; }
    void closeViewControllers(int count) override { calls << QStringLiteral("close %1").arg(count); }
    void fileModifiedAtPath(const QUrl &url) override { calls << QStringLiteral("modified %1").arg(url.toLocalFile()); }
    bool dropFiles(const QStringList &paths, const std::optional<QString> &target, int operation) override
    {
        QStringList names;
        for (const QString &p : paths)
            names << QFileInfo(p).fileName();
        // Two files dropped on a folder read "drop a.txt,b.txt onto Sub op 1"; a dash stands for
        // no target.
        calls << QStringLiteral("drop %1 onto %2 op %3")
                     .arg(names.join(QLatin1Char(',')), target ? QFileInfo(*target).fileName() : QStringLiteral("-"))
                     .arg(operation);
        return takesDrops;
    }
    bool canAcceptDroppingFile() const override { return acceptsDrops; }

    /// The calls other than the validity checks, taken.
    QStringList take()
    {
        // Validity checks are left out of the result but cleared along with the rest, so a test
        // about them must read calls directly.
        QStringList taken;
        for (const QString &c : calls)
            if (c != QLatin1String("check"))
                taken << c;
        calls.clear();
        return taken;
    }

    // Holds the info of the latest openFile or openFolder; take() does not reset it.
    SKPItemInfo lastInfo;
};

class FolderGridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::Clock::setCurrent(&clock);
        ASSERT_TRUE(dir.isValid());
        // The hooks are static and capture this fixture, so TearDown has to clear them before the
        // fixture is destroyed.
        SKPCollectionView::setKeyboardModifiersForTesting([this] { return modifiers; });
        SKPCollectionView::setCursorPositionForTesting([this] { return cursor; });
        level.folder = dir.path();
    }
    void TearDown() override
    {
        // The views go first, while the clock, the hooks and the level they may use are still in
        // place. From here on grid no longer points to a usable view.
        scrollView.reset();
        platform::PreviewPanel::orderOut();
        SKPCollectionView::setKeyboardModifiersForTesting({});
        SKPCollectionView::setCursorPositionForTesting({});
        SKPCollectionView::setMenuPresenterForTesting({});
        SKPCollectionView::setDragExecutorForTesting({});
        SKPCollectionView::setSpringOpenedLevelCount(0);
        platform::Clock::setCurrent(nullptr);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    QString addFile(const QString &name, const QByteArray &data = "text")
    {
        QFile file(path(name));
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path(name);
    }
    QString addFolder(const QString &name)
    {
        QDir().mkpath(path(name));
        return path(name);
    }
    SKPItemEntryPtr addEntry(const QString &name, const QUrl &url)
    {
        auto entry = std::make_shared<SKPItemEntry>();
        entry->name = name;
        entry->url = url;
        // The list shares the returned entry, so a test can still change it. A grid already shown
        // needs reloadData() to lay the new entry out.
        level.entries.append(entry);
        return entry;
    }
    SKPItemEntryPtr addEntry(const QString &filePath)
    {
        return addEntry(QFileInfo(filePath).fileName(), QUrl::fromLocalFile(filePath));
    }

    /// Shows the grid `width` x `height` in a scroll view, in grid or list mode, with 60-point cells.
    SKPCollectionView &show(int width = 240, int height = 200, bool listMode = false)
    {
        // Replaces a view from an earlier call, so references to the former grid must not be kept
        // across show().
        scrollView = std::make_unique<SKPScrollView>();
        grid = new SKPCollectionView;
        grid->setListMode(listMode);
        grid->setAllowsSelection(false);
        grid->setDataSource(&level);
        grid->setDelegate(&level);
        scrollView->setCollectionView(grid);
        scrollView->resize(width, height);
        scrollView->show();
        // In list mode the cell is as wide as the grid, so this has to follow the resize and show
        // that give the grid its width.
        grid->setCellSize(listMode ? QSizeF(grid->width(), SKPCollectionView::kListRowHeight) : QSizeF(60, 60));
        grid->reloadData();
        return *grid;
    }

    void press(QPointF at, Qt::KeyboardModifiers mods = {})
    {
        // The position is in the grid's own coordinates, and delivery is synchronous: the effects
        // are there when the call returns. The modifiers travel in the event only; the `modifiers`
        // member is left alone.
        QMouseEvent event(QEvent::MouseButtonPress, at, grid->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, mods);
        QCoreApplication::sendEvent(grid, &event);
    }
    void drag(QPointF at)
    {
        // A move has no button of its own; the left button appears only among those held, which
        // makes it a drag.
        QMouseEvent event(QEvent::MouseMove, at, grid->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid, &event);
    }
    void release(QPointF at, Qt::KeyboardModifiers mods = {})
    {
        // The released button is no longer among those held, hence NoButton.
        QMouseEvent event(QEvent::MouseButtonRelease, at, grid->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, mods);
        QCoreApplication::sendEvent(grid, &event);
    }
    void click(QPointF at, Qt::KeyboardModifiers mods = {})
    {
        press(at, mods);
        release(at, mods);
    }
    void key(int code, Qt::KeyboardModifiers mods = {}, const QString &text = {})
    {
        // The hook and the event must agree while the key is handled. Both start from mods, and
        // the member is emptied afterwards, which also discards a value the test had set.
        modifiers = mods;
        QKeyEvent event(QEvent::KeyPress, code, mods, text);
        QCoreApplication::sendEvent(grid, &event);
        modifiers = {};
    }
    /// The centre of entry `index`.
    QPointF centre(qsizetype index) const { return grid->frameForItemAtIndex(index).center(); }

    platform::VirtualClock clock;
    QTemporaryDir dir;
    FakeLevel level;
    Qt::KeyboardModifiers modifiers;
    QPoint cursor;
    std::unique_ptr<SKPScrollView> scrollView;
    SKPCollectionView *grid = nullptr;
};
